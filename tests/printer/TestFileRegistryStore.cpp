/*
 * Exercises FileRegistryStore, which keeps each hive as a text file in a user folder and a machine
 * folder, through its handle calls, and checks the files with RegistryFile, the parser the
 * companion printer reads with. init gives each test a fresh temporary directory, so no hive file
 * outlives a test. The tests cover names matched regardless of case, handle lifetime, ClassesRoot
 * falling back from the user file to the machine file, damaged files reading as empty, and the
 * call order of WriteJobSettings through MemoryRegistry. Two outside programs are run too:
 * REGISTRY_WRITER, racing a reader in this process, and velmorin-reg.
 */
#include "registry/FileRegistryStore.h"

#include "convert/PrinterSteering.h"
#include "fakes/FakeServices.h"
#include "registry/RegistryFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The key the printer reads its job settings from; printerReads names the same key.
const QString JobKey = QStringLiteral("Software\\Tamberlyn PDF Writer");

// Parent folders are made first because the temporary directory starts empty; a failing QVERIFY
// here returns only from this helper, not from the test.
void writeFile(const QString& fileName, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// What the companion printer reads.
QString printerReads(const QString& userFolder, const char* valueName)
{
    RegistryFile hive;
    hive.load((userFolder + QStringLiteral("/HKEY_CURRENT_USER.reg")).toStdString());
    const std::string* value = hive.value("Software\\Tamberlyn PDF Writer", valueName);
    return value ? QString::fromStdString(*value) : QStringLiteral("<none>");
}

} // namespace

class TestFileRegistryStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void setValueReadsBack();
    void createKeyCreatesMissingKeyAndOpenFindsIt();
    void openKeyOfMissingKeyFails();
    void closedOrUnknownHandlesAreRejected();
    void deletedValuesAndKeysAreGoneForThePrinterToo();
    void classesRootPrefersUserFileOverMachineFile_data();
    void classesRootPrefersUserFileOverMachineFile();
    void damagedHiveReadsAsEmptyAndIsRewrittenOnSet();
    void writeJobSettingsWritesBothValuesForEveryJob();
    void writeJobSettingsCallsInOrder();
    void readerInAnotherProcessNeverSeesAHalfWrittenFile();
    void velmorinRegSetsWhatTheStoreReads();
    void velmorinRegKeepsADamagedFile();

private:
    // Held by pointer so that init can replace the directory for each test, which removes the
    // previous one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_user;
    QString m_machine;
};

void TestFileRegistryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Neither folder exists yet; the store creates them when it first writes.
    m_user = m_dir->filePath(QStringLiteral("home/.config/Tamberlyn/registry"));
    m_machine = m_dir->filePath(QStringLiteral("etc/Tamberlyn/registry"));
}

void TestFileRegistryStore::setValueReadsBack()
{
    FileRegistryStore store(m_user, m_machine);
    RegKey key = 0;
    QCOMPARE(store.createKey(Hive::CurrentUser, QStringLiteral("Software\\App"), &key), RegOk);
    // A null name writes the key's default value.
    QCOMPARE(store.setStringValue(key, QString(), QStringLiteral("/opt/app")), RegOk);
    // Umlauts and quotes check that the value is stored so that RegistryFile reads back exactly
    // the same text.
    QCOMPARE(store.setStringValue(key, QStringLiteral("Size"), QStringLiteral("äöü \"1\"")), RegOk);
    QCOMPARE(store.closeKey(key), RegOk);

    // A second store on the same folders proves the values reached the file and not only the first
    // store's memory.
    FileRegistryStore other(m_user, m_machine);
    RegKey root = 0;
    // Names match regardless of case; "APP" here names the subkey App, and queryValue returns that
    // subkey's default value.
    QCOMPARE(other.openKey(Hive::CurrentUser, QStringLiteral("software"), &root), RegOk);
    QString data;
    QCOMPARE(other.queryValue(root, QStringLiteral("APP"), &data), RegOk);
    QCOMPARE(data, QStringLiteral("/opt/app"));
    RegistryFile file;
    QVERIFY(file.load(store.userFile(Hive::CurrentUser).toStdString()));
    QCOMPARE(QString::fromStdString(*file.value("Software\\App", "size")), QStringLiteral("äöü \"1\""));
}

void TestFileRegistryStore::createKeyCreatesMissingKeyAndOpenFindsIt()
{
    FileRegistryStore store(m_user, m_machine);
    RegKey key = 0;
    // openKey never creates: a missing key gives RegFileNotFound, while createKey makes it and
    // writes the hive file at once.
    QCOMPARE(store.openKey(Hive::CurrentUser, JobKey, &key), RegFileNotFound);
    QCOMPARE(store.createKey(Hive::CurrentUser, JobKey, &key), RegOk);
    QVERIFY(QFile::exists(store.userFile(Hive::CurrentUser)));
    QCOMPARE(store.closeKey(key), RegOk);
    QCOMPARE(store.openKey(Hive::CurrentUser, JobKey, &key), RegOk);
    QString data = QStringLiteral("unchanged");
    // data starts non-empty, so the comparison proves that queryValue cleared it.
    QCOMPARE(store.queryValue(key, QString(), &data), RegOk);
    QCOMPARE(data, QString()); // a key without a default value reads as empty
}

void TestFileRegistryStore::openKeyOfMissingKeyFails()
{
    FileRegistryStore store(m_user, m_machine);
    RegKey key = 0;
    QCOMPARE(store.createKey(Hive::CurrentUser, QStringLiteral("A"), &key), RegOk);
    QString data;
    // A missing value gives the same RegFileNotFound as a missing key.
    QCOMPARE(store.queryValue(key, QStringLiteral("Missing"), &data), RegFileNotFound);
    RegKey other = 0;
    // Hives are separate: a key made under CurrentUser is not found under ClassesRoot.
    QCOMPARE(store.openKey(Hive::ClassesRoot, QStringLiteral("A"), &other), RegFileNotFound);
}

void TestFileRegistryStore::closedOrUnknownHandlesAreRejected()
{
    FileRegistryStore store(m_user, m_machine);
    RegKey key = 0;
    QCOMPARE(store.createKey(Hive::CurrentUser, QStringLiteral("A"), &key), RegOk);
    QCOMPARE(store.closeKey(key), RegOk);
    QString data;
    // After closeKey the number is stale: every call on it, a second close included, gives
    // RegInvalidHandle, and so does the handle 0.
    QCOMPARE(store.setStringValue(key, QStringLiteral("v"), QStringLiteral("x")), RegInvalidHandle);
    QCOMPARE(store.queryValue(key, QString(), &data), RegInvalidHandle);
    QCOMPARE(store.closeKey(key), RegInvalidHandle);
    QCOMPARE(store.setStringValue(0, QStringLiteral("v"), QStringLiteral("x")), RegInvalidHandle);
}

void TestFileRegistryStore::deletedValuesAndKeysAreGoneForThePrinterToo()
{
    // What a run writes for the printer and takes away again when it ends.
    FileRegistryStore store(m_user, m_machine);
    RegKey key = 0;
    QCOMPARE(store.createKey(Hive::CurrentUser, JobKey, &key), RegOk);
    QCOMPARE(store.setStringValue(key, QStringLiteral("Run"), QStringLiteral("4711 123456")), RegOk);
    RegKey jobs = 0;
    QCOMPARE(store.createKey(Hive::CurrentUser, JobKey + QStringLiteral("\\Jobs"), &jobs), RegOk);
    QCOMPARE(store.setStringValue(jobs, QStringLiteral("a.rtf"), QStringLiteral("/out/a.pdf")), RegOk);
    // printerReads checks the file after each step, so sets and deletes must already be on disk.
    QCOMPARE(printerReads(m_user, "Run"), QStringLiteral("4711 123456"));

    // Deleted by its lower-case name; the second delete finds nothing.
    QCOMPARE(store.deleteValue(key, QStringLiteral("run")), RegOk);
    QCOMPARE(printerReads(m_user, "Run"), QStringLiteral("<none>"));
    QCOMPARE(store.deleteValue(key, QStringLiteral("Run")), RegFileNotFound);
    // The jobs handle stays open after its key is deleted, and closing it below still gives RegOk.
    QCOMPARE(store.deleteKey(Hive::CurrentUser, JobKey + QStringLiteral("\\Jobs")), RegOk);
    RegKey gone = 0;
    QCOMPARE(store.openKey(Hive::CurrentUser, JobKey + QStringLiteral("\\Jobs"), &gone), RegFileNotFound);
    QCOMPARE(store.deleteKey(Hive::CurrentUser, JobKey + QStringLiteral("\\Jobs")), RegFileNotFound);
    // The key itself and the handle of the deleted one stay usable.
    QCOMPARE(store.setStringValue(key, QStringLiteral("BypassSaveAs"), QStringLiteral("0")), RegOk);
    QCOMPARE(printerReads(m_user, "BypassSaveAs"), QStringLiteral("0"));
    QCOMPARE(store.closeKey(jobs), RegOk);
    QCOMPARE(store.closeKey(key), RegOk);
    QCOMPARE(store.deleteValue(key, QStringLiteral("BypassSaveAs")), RegInvalidHandle);
    // The hive root, named by an empty path, cannot be deleted.
    QCOMPARE(store.deleteKey(Hive::CurrentUser, QString()), RegAccessDenied);
}

void TestFileRegistryStore::classesRootPrefersUserFileOverMachineFile_data()
{
    QTest::addColumn<QByteArray>("userText");
    QTest::addColumn<QByteArray>("machineText");
    QTest::addColumn<long>("result");
    QTest::addColumn<QString>("data");

    // The first line is the file's header, and the bracketed line names the key; "@" holds the
    // default value that queryValue returns for the key path below.
    const QByteArray header("Tamberlyn Registry 1\n[Wordpad.Document.1\\Protocol\\StdFileEditing\\Server]\n");
    QTest::newRow("machine only") << QByteArray() << header + "@=\"/usr/lib/velmorin/wordpad\"\n"
                                  << RegOk << QStringLiteral("/usr/lib/velmorin/wordpad");
    QTest::newRow("user wins") << header + "@=\"/home/ann/wordpad\"\n"
                               << header + "@=\"/usr/lib/velmorin/wordpad\"\n"
                               << RegOk << QStringLiteral("/home/ann/wordpad");
    // "garbage" lacks the header, so the user file counts as damaged and the machine file answers.
    QTest::newRow("damaged user file falls back") << QByteArray("garbage") << header + "@=\"/m/wordpad\"\n"
                                                  << RegOk << QStringLiteral("/m/wordpad");
    // With neither file the root still opens, but the value is not found and read stays empty.
    QTest::newRow("neither") << QByteArray() << QByteArray() << RegFileNotFound << QString();
}

void TestFileRegistryStore::classesRootPrefersUserFileOverMachineFile()
{
    QFETCH(QByteArray, userText);
    QFETCH(QByteArray, machineText);
    QFETCH(long, result);
    QFETCH(QString, data);

    FileRegistryStore store(m_user, m_machine);
    // An empty text means that no file is written at all.
    if (!userText.isEmpty())
        writeFile(store.userFile(Hive::ClassesRoot), userText);
    if (!machineText.isEmpty())
        writeFile(store.machineFile(Hive::ClassesRoot), machineText);

    RegKey root = 0;
    // The empty path opens the hive root, even when there is no file behind it.
    QCOMPARE(store.openKey(Hive::ClassesRoot, QString(), &root), RegOk);
    QString read;
    QCOMPARE(store.queryValue(root, QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"), &read),
             result);
    QCOMPARE(read, data);
}

void TestFileRegistryStore::damagedHiveReadsAsEmptyAndIsRewrittenOnSet()
{
    FileRegistryStore store(m_user, m_machine);
    // The value lacks its closing quote and newline, as a write cut short would leave it.
    writeFile(store.userFile(Hive::CurrentUser), QByteArray("Tamberlyn Registry 1\n[Software\\Tamberlyn PDF Writer]\n"
                                                            "\"OutputFile\"=\"/half/writ"));
    RegKey key = 0;
    // The damaged file reads as empty, so even the key is missing.
    QCOMPARE(store.openKey(Hive::CurrentUser, JobKey, &key), RegFileNotFound);

    // The set replaces the damaged file with a whole new one.
    WriteJobSettings(store, QStringLiteral("/out/a.pdf"));
    QCOMPARE(printerReads(m_user, "OutputFile"), QStringLiteral("/out/a.pdf"));
    QCOMPARE(printerReads(m_user, "BypassSaveAs"), QStringLiteral("1"));
}

void TestFileRegistryStore::writeJobSettingsWritesBothValuesForEveryJob()
{
    FileRegistryStore store(m_user, m_machine);
    WriteJobSettings(store, QStringLiteral("/out/a.pdf"));
    QCOMPARE(printerReads(m_user, "OutputFile"), QStringLiteral("/out/a.pdf"));
    QCOMPARE(printerReads(m_user, "BypassSaveAs"), QStringLiteral("1"));

    // Someone changed BypassSaveAs between two jobs: the next job sets it again.
    RegKey key = 0;
    QCOMPARE(store.openKey(Hive::CurrentUser, JobKey, &key), RegOk);
    QCOMPARE(store.setStringValue(key, QStringLiteral("BypassSaveAs"), QStringLiteral("0")), RegOk);
    store.closeKey(key);

    // A path with a space must reach the printer unchanged.
    WriteJobSettings(store, QStringLiteral("/out/b c.pdf"));
    QCOMPARE(printerReads(m_user, "OutputFile"), QStringLiteral("/out/b c.pdf"));
    QCOMPARE(printerReads(m_user, "BypassSaveAs"), QStringLiteral("1"));
}

void TestFileRegistryStore::writeJobSettingsCallsInOrder()
{
    // MemoryRegistry records each call as text in calls, and the values in keys, with no files
    // involved.
    MemoryRegistry registry;
    WriteJobSettings(registry, QStringLiteral("/out/a.pdf"));
    WriteJobSettings(registry, QStringLiteral("/out/b.pdf"));
    // One job is four calls: create the key, set OutputFile, set BypassSaveAs to 1, close.
    const QStringList oneJob{QStringLiteral("create:HKCU\\Software\\Tamberlyn PDF Writer"),
                             QStringLiteral("set:OutputFile=/out/a.pdf"), QStringLiteral("set:BypassSaveAs=1"),
                             QStringLiteral("close")};
    QCOMPARE(registry.calls.mid(0, 4), oneJob);
    // Index 4 is the second job's create; indexes 5 and 6 and the size of 8 show that the second
    // job repeats the same four calls and that nothing else was called.
    QCOMPARE(registry.calls.at(5), QStringLiteral("set:OutputFile=/out/b.pdf"));
    QCOMPARE(registry.calls.at(6), QStringLiteral("set:BypassSaveAs=1"));
    QCOMPARE(registry.calls.size(), 8);
    QCOMPARE(
        registry.keys.value(QStringLiteral("HKCU\\Software\\Tamberlyn PDF Writer")).value(QStringLiteral("OutputFile")),
        QStringLiteral("/out/b.pdf"));
}

void TestFileRegistryStore::readerInAnotherProcessNeverSeesAHalfWrittenFile()
{
    // The same file that printerReads loads.
    const QString fileName = m_user + QStringLiteral("/HKEY_CURRENT_USER.reg");
    QProcess writer;
    // The writer alternates short values with a 20000-character one 200 times, so a file read
    // while a write is under way would show a half-written state if writes were not whole.
    writer.start(QStringLiteral(REGISTRY_WRITER), {m_user, QStringLiteral("200")});
    QVERIFY(writer.waitForStarted());

    // Must equal the writer's long path character for character.
    const QString longPath = QStringLiteral("/long/") + QString(20000, QLatin1Char('x')) + QStringLiteral(".pdf");
    int reads = 0;
    // Reads as often as it can while the writer runs; before the first write there is no file, and
    // the open simply fails.
    while (writer.state() != QProcess::NotRunning) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            RegistryFile hive;
            // Every file read must parse completely, and the value must be one of the two written
            // forms; a cut value fails one of the two checks.
            QVERIFY2(hive.parse(text.toStdString()), "the reader saw a damaged file");
            if (const std::string* value = hive.value("Software\\Tamberlyn PDF Writer", "OutputFile")) {
                const QString path = QString::fromStdString(*value);
                QVERIFY2(path == longPath || (path.startsWith(QStringLiteral("/short/")) && path.endsWith(".pdf")),
                         "the reader saw a cut value");
                ++reads;
            }
        }
        // A zero timeout lets QProcess update its state without blocking, so the loop ends once
        // the writer has exited.
        writer.waitForFinished(0);
    }
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    // At least one read must have found a value, or the two processes never overlapped.
    QVERIFY(reads > 0);
    // With 200 writes the last index is 199, which is odd, so the long path was written last.
    QCOMPARE(printerReads(m_user, "OutputFile"), longPath); // the 200th write
}

void TestFileRegistryStore::velmorinRegSetsWhatTheStoreReads()
{
    // velmorin-reg writes the ClassesRoot file in the machine folder; the store must read that
    // file back, and the empty value name sets the default value.
    const QString server = QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server");
    QProcess reg;
    reg.start(QStringLiteral(VELMORIN_BIN_DIR "/velmorin-reg"),
              {QStringLiteral("set"), QStringLiteral("--folder"), m_machine, QStringLiteral("HKEY_CLASSES_ROOT"),
               server, QString(), QStringLiteral("/opt/velmorin/bin/velmorin-wordpad")});
    QVERIFY(reg.waitForFinished());
    QCOMPARE(reg.exitCode(), 0);

    FileRegistryStore store(m_user, m_machine);
    RegKey root = 0;
    QCOMPARE(store.openKey(Hive::ClassesRoot, QString(), &root), RegOk);
    QString data;
    QCOMPARE(store.queryValue(root, server, &data), RegOk);
    QCOMPARE(data, QStringLiteral("/opt/velmorin/bin/velmorin-wordpad"));
}

void TestFileRegistryStore::velmorinRegKeepsADamagedFile()
{
    // The unterminated quote makes the file damaged.
    const QByteArray damaged("Tamberlyn Registry 1\n[K]\n\"v\"=\"unterminated\n");
    writeFile(m_machine + QStringLiteral("/HKEY_CLASSES_ROOT.reg"), damaged);
    QProcess reg;
    reg.start(QStringLiteral(VELMORIN_BIN_DIR "/velmorin-reg"),
              {QStringLiteral("set"), QStringLiteral("--folder"), m_machine, QStringLiteral("HKEY_CLASSES_ROOT"),
               QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("x")});
    QVERIFY(reg.waitForFinished());
    // velmorin-reg refuses with exit code 1 and a message containing "damaged", and leaves the
    // file byte for byte as it was, unlike the store, which replaces a damaged user file when it
    // sets a value.
    QCOMPARE(reg.exitCode(), 1);
    QVERIFY(reg.readAllStandardError().contains("damaged"));
    QFile file(m_machine + QStringLiteral("/HKEY_CLASSES_ROOT.reg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);
}

QTEST_GUILESS_MAIN(TestFileRegistryStore)
#include "TestFileRegistryStore.moc"
