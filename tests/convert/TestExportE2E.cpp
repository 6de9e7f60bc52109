// The whole road, with the real parts: the window's buttons, LibreOffice, cupsd, the companion printer and
// Ghostscript. Only the message boxes and the settings are the test's own.
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "convert/ExportRun.h"
#include "fakes/FakeDialogs.h"
#include "filelist/FileListView.h"
#include "platform/Printers.h"
#include "platform/RegistryStore.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"
#include "platform/linux/cups/WScriptNetwork.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

namespace {

// A throwaway queue that stands for the user's own printer while the tests run, so that a PDF printer left as
// the default shows.
const QString PaperQueue = QStringLiteral("Velmorin_Test_Paper");

// Runs a program and returns only its standard output, with standard error dropped. A program that
// overruns `timeoutMs` (default three minutes) is killed. The second unbounded wait then reaps it,
// so no process is left behind. A program that cannot start gives an empty string.
QString run(const QString& program, const QStringList& args, int timeoutMs = 180000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        p.kill();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line of pdfinfo's report. A missing file or an unreadable PDF yields no
// match, and the empty capture turns into 0.
int pageCount(const QString& pdf)
{
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// Splits pdftotext's output on runs of non-word characters into a set. Comparisons therefore
// ignore order, repeats and layout, and look only at which words appear.
QSet<QString> words(const QString& pdf)
{
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QSet<QString> out;
    for (const QString& w : text.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts))
        out.insert(w);
    return out;
}

// Returns an empty array when the file cannot be opened. Two missing files therefore compare
// equal, and a missing file never equals a real digest.
QByteArray checksum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

/** Makes a folder refuse new files even to root (immutable), or lets it take them again. */
bool lockFolder(const QString& folder, bool locked)
{
    // Permission bits do not stop root, so as root the immutable attribute is set or cleared with
    // chattr. The result is true only on a normal exit with code 0.
    if (::geteuid() == 0) {
        QProcess p;
        p.start(QStringLiteral("chattr"), {locked ? QStringLiteral("+i") : QStringLiteral("-i"), folder});
        return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // For other users, locking leaves the owner read and search rights but no write right.
    // Unlocking gives the owner write back. Either way the group and other bits end up cleared.
    return QFile::setPermissions(folder, locked ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
}

/** Keeps a folder from taking new files for as long as it lives. */
class FolderLock final
{
public:
    // `m_locked` is initialised after `m_folder` because it is declared after it, so `lockFolder`
    // already sees the moved-in path.
    explicit FolderLock(QString folder) : m_folder(std::move(folder)), m_locked(lockFolder(m_folder, true)) {}
    ~FolderLock()
    {
        // Unlocks only what this object managed to lock, so a failed lock is never "undone" on a
        // folder the test did not touch.
        if (m_locked)
            lockFolder(m_folder, false);
    }
    // Copies are deleted so that exactly one object unlocks the folder, once.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return m_locked; }

private:
    QString m_folder;
    bool m_locked;
};

/** A one-line RTF document whose text is `word`. */
void writeRtf(const QString& path, const QString& word)
{
    // Creates the parent folders first, so nested paths like "locked/a.rtf" work. A failed open is
    // silent and leaves no file.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + word.toUtf8() + " is this document.\\par}");
}

/** The real registry, except that WordPad is this build's stand-in (the machine may register another build's). */
class ThisBuildsWordPad final : public RegistryStore
{
public:
    explicit ThisBuildsWordPad(RegistryStore& real) : m_real(real) {}
    long createKey(Hive hive, const QString& subKey, RegKey* key) override { return m_real.createKey(hive, subKey, key); }
    long openKey(Hive hive, const QString& subKey, RegKey* key) override
    {
        // Only this one WordPad server key is faked. It hands back a sentinel key instead of
        // opening anything real, and every other key goes to the real store.
        if (hive == Hive::ClassesRoot && subKey == QLatin1String("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server")) {
            *key = WordPadKey;
            return RegOk;
        }
        return m_real.openKey(hive, subKey, key);
    }
    long setStringValue(RegKey key, const QString& name, const QString& data) override
    {
        return m_real.setStringValue(key, name, data);
    }
    long queryValue(RegKey key, const QString& subKey, QString* data) override
    {
        if (key != WordPadKey)
            return m_real.queryValue(key, subKey, data);
        *data = QStringLiteral(VELMORIN_BIN_DIR "/velmorin-wordpad");
        return RegOk;
    }
    long deleteValue(RegKey key, const QString& name) override { return m_real.deleteValue(key, name); }
    long deleteKey(Hive hive, const QString& subKey) override { return m_real.deleteKey(hive, subKey); }
    // The sentinel was never opened in the real store, so closing it must not be forwarded there.
    long closeKey(RegKey key) override { return key == WordPadKey ? RegOk : m_real.closeKey(key); }

private:
    // All bits set, a value taken here to be one the real store does not hand out for an open key.
    static constexpr RegKey WordPadKey = ~RegKey(0);
    RegistryStore& m_real;
};

// Counts processes named exactly soffice.bin. No match gives empty output, which becomes 0.
int officeProcesses()
{
    return run(QStringLiteral("pgrep"), {QStringLiteral("-c"), QStringLiteral("-x"), QStringLiteral("soffice.bin")})
        .trimmed()
        .toInt();
}

} // namespace

// QtTest runs the slots in declared order: `initTestCase` once, then `init` and `cleanup` around
// each test, and `cleanupTestCase` last. State such as the printer default and `m_work` carries
// across tests.
class TestExportE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void samplesIntoChosenFolder();
    void samplesNextToTheirSources();
    void badEntriesAreNamedAndGoodOnesConverted();
    void unwritableFolderFailsInSecondsAndTheNextConverts();
    void stalePdfOfAFailedJobIsNotCounted();
    void sameNamesIntoOneFolderEachCount();
    void standInJobsEachReadTheirOwnValues();
    void closingDuringARunLeavesNoOffice();
    void cleanupTestCase();

private:
    void startWindow();
    void pressStart();
    QString failureLine(const QString& source) const;
    QStringList copySamples(const QString& folder) const;

    QString m_samples = QStringLiteral(VELMORIN_BIN_DIR "/Samples");
    QTemporaryDir m_reference;
    QTemporaryDir m_work;
    // The machine's default destination, read before the test changes it.
    QString m_machineDefault;
    // Set only once `m_machineDefault` is read, so `cleanupTestCase` restores the default only if
    // it has a real value to restore.
    bool m_recorded = false;
    QTemporaryDir m_state;
    // Office processes present before any run; every test expects the count to return to this.
    int m_officesBefore = 0;
    std::unique_ptr<LinuxServices> m_linux;
    std::unique_ptr<QSettingsStore> m_settings;
    FakeDialogs m_dialogs;
    std::unique_ptr<Form1> m_form;
    QTemporaryDir m_settingsDir;
};

void TestExportE2E::initTestCase()
{
    // The default is recorded before anything is changed, and the flag is set straight after, so
    // later failures still lead to a restore.
    m_linux = std::make_unique<LinuxServices>(QStringLiteral(VELMORIN_BIN_DIR));
    Printers& printers = *m_linux->services().printers;
    m_machineDefault = printers.defaultDestination();
    m_recorded = true;
    if (!printers.deviceNames().contains(QStringLiteral("Tamberlyn PDF Writer")))
        QFAIL("The queue \"Tamberlyn PDF Writer\" is missing: run the README's set-up first");
    QProcess lpadmin;
    lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-p"), PaperQueue, QStringLiteral("-D"),
                                              QStringLiteral("Velmorin Test Paper"), QStringLiteral("-v"),
                                              QStringLiteral("socket://127.0.0.1:9"), QStringLiteral("-E")});
    QVERIFY2(lpadmin.waitForFinished() && lpadmin.exitCode() == 0, "lpadmin cannot add a throwaway queue");
    printers.setDefaultPrinter(PaperQueue);
    // The run's report goes to a state folder of the test's own.
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    // Taken after the services start but before the reference conversion, which exits once it has
    // finished.
    m_officesBefore = officeProcesses();
    // LibreOffice's own export of the same files, for the page counts and the words.
    QTemporaryDir profile;
    // A private, temporary user profile keeps this conversion apart from any other office
    // instance. The samples are first copied into `m_reference`, and the PDFs are written beside
    // them as base name plus ".pdf". The limit is ten minutes.
    run(QStringLiteral("soffice"),
        QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                    QStringLiteral("--outdir"), m_reference.path()}
            + copySamples(m_reference.path()),
        600000);
}

void TestExportE2E::init()
{
    // Clears the previous test's messages and gives every test a fresh settings store over the
    // same folder.
    m_dialogs.reset();
    m_settings = std::make_unique<QSettingsStore>(m_settingsDir.path());
}

void TestExportE2E::cleanup()
{
    // Destroys the window, so each test's `startWindow` builds a new one.
    m_form.reset();
}

void TestExportE2E::cleanupTestCase()
{
    // The window goes first, so nothing can run while the default is being restored.
    m_form.reset();
    if (m_recorded) {
        // The machine's own default, exactly as it was, and no throwaway queue left.
        m_linux->services().printers->setDefaultPrinter(m_machineDefault);
        // Deletes the throwaway queue; the compare below checks that the default is back to the
        // recorded one.
        run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), PaperQueue});
        QCOMPARE(m_linux->services().printers->defaultDestination(), m_machineDefault);
    }
    m_linux.reset();
    // Allows up to 20 s for office processes to exit once the services are gone.
    QTRY_COMPARE_WITH_TIMEOUT(officeProcesses(), m_officesBefore, 20000);
}

QStringList TestExportE2E::copySamples(const QString& folder) const
{
    QStringList copies;
    // Only .rtf files, sorted by name. `QFile::copy` does not overwrite, so a copy already in the
    // folder is kept, and its path is still returned.
    for (const QString& name : QDir(m_samples).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        const QString copy = folder + QLatin1Char('/') + name;
        QFile::copy(m_samples + QLatin1Char('/') + name, copy);
        copies << copy;
    }
    return copies;
}

void TestExportE2E::startWindow()
{
    // Swaps in the fake dialogs and this test's settings while keeping the real printers, registry
    // and office.
    Services services = m_linux->services();
    services.dialogs = &m_dialogs;
    services.settings = m_settings.get();
    // Static so the services outlive every window; each call overwrites it only after the previous
    // window was destroyed in `cleanup`.
    static Services kept; // Form1 keeps a reference for its whole life
    kept = services;
    m_form = std::make_unique<Form1>(kept);
    // The end action is replaced by a no-op; `closingDuringARunLeavesNoOffice` installs a recorder
    // instead.
    m_form->setEndProcess([] {});
    QVERIFY(m_form->Form_Load());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Drops any messages from loading, so a test's `messages().last()` is the run's own report.
    m_dialogs.reset();
}

void TestExportE2E::pressStart()
{
    // The export runs inside the click, so by the time it returns the run must be over. The checks
    // then demand the throwaway default back and no extra office process.
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QVERIFY(!m_form->IsExporting);
    QCOMPARE(m_linux->services().printers->defaultDestination(), PaperQueue);
    QCOMPARE(officeProcesses(), m_officesBefore);
}

QString TestExportE2E::failureLine(const QString& source) const
{
    // Reads the last message, which must exist, as CRLF-separated lines and returns the text after
    // "source: ". For example, "/x/a.rtf: the printer stopped the job: ..." gives "the printer
    // stopped the job: ...". Without a matching line the result is empty.
    const QStringList lines = m_dialogs.messages().last().split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.startsWith(source + QStringLiteral(": ")))
            return line.mid(source.size() + 2);
    }
    return {};
}

void TestExportE2E::samplesIntoChosenFolder()
{
    startWindow();
    QTest::mouseClick(m_form->PushButton6, Qt::LeftButton); // the samples, and "No" to opening their folder
    const int count = m_form->ListView1->count();
    // The list view is indexed from 1 to `count` in the loops below, and at least six samples are
    // expected.
    QVERIFY(count >= 6);
    QTemporaryDir out;
    m_form->Text1->clear();
    // Typed key by key with a trailing slash, so the folder reaches the form the way a user's
    // typing would.
    QTest::keyClicks(m_form->Text1, out.path() + QLatin1Char('/'));
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);

    QHash<QString, QByteArray> before;
    // Digests are taken before the run, so the loop below can prove the export left every source
    // byte-for-byte unchanged.
    for (int i = 1; i <= count; ++i)
        before.insert(m_form->ListView1->text(i), checksum(m_form->ListView1->text(i)));
    pressStart();
    QCOMPARE(m_dialogs.messages().last(), QStringLiteral("Done."));
    QVERIFY(m_dialogs.errorBoxes().isEmpty());

    for (int i = 1; i <= count; ++i) {
        const QString source = m_form->ListView1->text(i);
        QCOMPARE(checksum(source), before.value(source)); // no source file changes
        const QString base = QFileInfo(source).completeBaseName();
        const QString pdf = out.filePath(base + QStringLiteral(".pdf"));
        const QString reference = m_reference.filePath(base + QStringLiteral(".pdf"));
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        // Each PDF must match the reference conversion in page count and in its set of words.
        QCOMPARE(pageCount(pdf), pageCount(reference));
        QCOMPARE(words(pdf), words(reference));
    }
}

void TestExportE2E::samplesNextToTheirSources()
{
    startWindow();
    const QStringList copies = copySamples(m_work.path());
    for (const QString& copy : copies)
        m_form->ListView1->append(copy);
    // Writes each PDF beside its source; only existence and a non-zero page count are checked
    // here.
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    pressStart();
    QCOMPARE(m_dialogs.messages().last(), QStringLiteral("Done."));
    for (const QString& copy : copies) {
        const QString pdf = QFileInfo(copy).path() + QLatin1Char('/') + QFileInfo(copy).completeBaseName()
            + QStringLiteral(".pdf");
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        QVERIFY(pageCount(pdf) >= 1);
    }
}

void TestExportE2E::badEntriesAreNamedAndGoodOnesConverted()
{
    startWindow();
    QTemporaryDir in;
    QTemporaryDir out;
    // The first two samples serve as the good entries.
    const QStringList good = copySamples(in.path()).mid(0, 2);
    // A .docx cut in half, a file that is not there, and a folder as a drop adds one.
    QTemporaryDir profile;
    // Makes a real .docx of the first good sample, so cutting it in half gives a damaged file of a
    // known type.
    run(QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"), QStringLiteral("--outdir"),
         in.path(), good.first()});
    const QString docx = in.filePath(QFileInfo(good.first()).completeBaseName() + QStringLiteral(".docx"));
    const QString truncated = in.filePath(QStringLiteral("truncated.docx"));
    QFile whole(docx);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    const QString missing = in.filePath(QStringLiteral("missing.rtf"));
    const QString folder = in.filePath(QStringLiteral("a folder"));
    QDir().mkpath(folder);

    // Bad entries sit between the good ones, so each later good document shows that a failure does
    // not stop the run.
    for (const QString& entry : {good[0], missing, truncated, folder, good[1]})
        m_form->ListView1->append(entry);
    m_form->Text1->setText(out.path());
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);
    pressStart();

    const QString done = m_dialogs.messages().last();
    // Three of five failed: the missing file, the half .docx and the folder.
    QVERIFY2(done.startsWith(QStringLiteral("Done.\r\n\r\n3 of 5 documents did not give a PDF file:")), qPrintable(done));
    for (const QString& bad : {missing, truncated, folder})
        QVERIFY2(done.contains(bad), qPrintable(bad));
    for (const QString& source : good)
        QVERIFY(QFile::exists(out.filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"))));
    QVERIFY(!m_dialogs.errorBoxes().isEmpty()); // the failed opens were reported as they happened
}

void TestExportE2E::unwritableFolderFailsInSecondsAndTheNextConverts()
{
    startWindow();
    QTemporaryDir in;
    const QString locked = in.filePath(QStringLiteral("locked/a.rtf"));
    const QString open = in.filePath(QStringLiteral("open/b.rtf"));
    writeRtf(locked, QStringLiteral("Alphaword"));
    writeRtf(open, QStringLiteral("Bravoword"));
    // `in` was declared first, so this lock is destroyed first. The folder is then writable again
    // before the temporary directory tries to remove it.
    const FolderLock lock(QFileInfo(locked).path());
    QVERIFY2(lock.locked(), "the folder cannot be made unwritable");
    m_form->ListView1->append(locked);
    m_form->ListView1->append(open);
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    // How long the first document held the run: from its start to the next one's.
    QElapsedTimer clock;
    qint64 firstTook = -1;
    // The clock starts at the first "Processing: a.rtf". The time is read at the first
    // "Processing: b.rtf", giving how long the locked document held the run.
    connect(m_form->ProgressBar1, &ProgressBar::barTextSet, m_form.get(), [&](const QString& text) {
        if (text == QLatin1String("Processing: a.rtf") && !clock.isValid())
            clock.start();
        if (text == QLatin1String("Processing: b.rtf") && firstTook < 0)
            firstTook = clock.elapsed();
    });
    pressStart();

    const QString reason = failureLine(locked);
    QVERIFY2(reason.startsWith(QStringLiteral("the printer stopped the job: ")), qPrintable(m_dialogs.messages().last()));
    QVERIFY(m_dialogs.messages().last().startsWith(QStringLiteral("Done.\r\n\r\n1 of 2 documents")));
    // Seconds, not the per-document limit of 120 s.
    QVERIFY2(firstTook >= 0 && firstTook < 15000, qPrintable(QString::number(firstTook)));
    const QString pdf = in.filePath(QStringLiteral("open/b.pdf"));
    QVERIFY(words(pdf).contains(QStringLiteral("Bravoword")));
}

void TestExportE2E::stalePdfOfAFailedJobIsNotCounted()
{
    startWindow();
    QTemporaryDir in;
    QTemporaryDir out;
    const QString source = in.filePath(QStringLiteral("a.rtf"));
    writeRtf(source, QStringLiteral("Alphaword"));
    m_form->ListView1->append(source);
    m_form->Text1->setText(out.path());
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);
    // Moments before the job, a PDF of the same name appears and the folder stops taking files, so the printer
    // fails the job.
    const QString stale = out.filePath(QStringLiteral("a.pdf"));
    // Empty until the signal fires; declared after `out`, so the lock ends before `out` is
    // removed.
    std::optional<FolderLock> lock;
    connect(m_form->ProgressBar1, &ProgressBar::barTextSet, m_form.get(), [&](const QString& text) {
        // After the first pass the stale file exists, so later signals return here, and the file
        // and the lock are each made once.
        if (text != QLatin1String("Processing: a.rtf") || QFile::exists(stale))
            return;
        QFile f(stale);
        if (f.open(QIODevice::WriteOnly))
            f.write("%PDF-1.4 of another document\n");
        f.close();
        lock.emplace(out.path());
    });
    pressStart();
    QVERIFY2(lock && lock->locked(), "the folder cannot be made unwritable");

    QVERIFY2(failureLine(source).startsWith(QStringLiteral("the printer stopped the job: ")),
             qPrintable(m_dialogs.messages().last()));
    // The planted file must be byte-for-byte unchanged: the failed job neither replaced it nor let
    // it count as output.
    QCOMPARE(checksum(stale), QCryptographicHash::hash("%PDF-1.4 of another document\n", QCryptographicHash::Sha256));
    // The report sits under the XDG_STATE_HOME set in `initTestCase`.
    QFile report(m_state.filePath(QStringLiteral("Velmorin/last-run.txt")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(report.readAll()).contains(source + QStringLiteral(": the printer stopped the job: ")));
}

void TestExportE2E::sameNamesIntoOneFolderEachCount()
{
    startWindow();
    QTemporaryDir in;
    QTemporaryDir out;
    const QString first = in.filePath(QStringLiteral("1/same.rtf"));
    const QString second = in.filePath(QStringLiteral("2/same.rtf"));
    writeRtf(first, QStringLiteral("Alphaword"));
    writeRtf(second, QStringLiteral("Bravoword"));
    m_form->ListView1->append(first);
    m_form->ListView1->append(second);
    m_form->Text1->setText(out.path());
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);
    pressStart();

    // Both sources write "same.pdf" in one folder. The run must report no failure, and the later
    // one, Bravoword, must be what remains.
    QCOMPARE(m_dialogs.messages().last(), QStringLiteral("Done."));
    const QSet<QString> text = words(out.filePath(QStringLiteral("same.pdf")));
    QVERIFY(text.contains(QStringLiteral("Bravoword")));
    QVERIFY(!text.contains(QStringLiteral("Alphaword")));
}

void TestExportE2E::standInJobsEachReadTheirOwnValues()
{
    startWindow();
    // The run finds no word processor and prints through this build's stand-in, whose own office takes longer
    // to start than the run's fixed 2 s wait.
    AutomationFactory noWord;
    // An empty factory offers no word processor; only the network object, bound to the real
    // printers, is registered.
    registerNetworkAutomation(noWord, *m_linux->services().printers);
    ThisBuildsWordPad registry(*m_linux->services().registry);
    Services& services = m_form->services();
    services.automation = &noWord;
    services.registry = &registry;
    QTemporaryDir in;
    QTemporaryDir out;
    const QStringList names{QStringLiteral("Alphaword"), QStringLiteral("Bravoword"), QStringLiteral("Charlieword")};
    for (const QString& name : names) {
        writeRtf(in.filePath(name + QStringLiteral(".rtf")), name);
        m_form->ListView1->append(in.filePath(name + QStringLiteral(".rtf")));
        // A PDF of an earlier run over the same outputs, moments old.
        QFile old(out.filePath(name + QStringLiteral(".pdf")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("%PDF-1.4 of an earlier run\n");
    }
    m_form->Text1->setText(out.path());
    QTest::mouseClick(m_form->Option1, Qt::LeftButton);
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(m_linux->services().printers->defaultDestination(), PaperQueue);
    // The last stand-in may still be closing its office after its job has ended.
    QTRY_COMPARE_WITH_TIMEOUT(officeProcesses(), m_officesBefore, 30000);

    QCOMPARE(m_dialogs.messages().last(), QStringLiteral("Done."));
    for (const QString& name : names) {
        const QSet<QString> text = words(out.filePath(name + QStringLiteral(".pdf")));
        QVERIFY2(text.contains(name), qPrintable(name));
        // No PDF may hold another document's word, which would show one job reading another's
        // values.
        QCOMPARE(text.intersects(QSet<QString>(names.begin(), names.end()) - QSet<QString>{name}), false);
    }
}

void TestExportE2E::closingDuringARunLeavesNoOffice()
{
    startWindow();
    const QStringList copies = copySamples(m_work.path());
    for (const QString& copy : copies)
        m_form->ListView1->append(copy);
    QTest::mouseClick(m_form->Option2, Qt::LeftButton);
    int officesWhenEnded = -1;
    QString defaultWhenEnded;
    // Records the office count and the default at the moment the run ends, which here is caused by
    // the window closing.
    m_form->setEndProcess([&] {
        officesWhenEnded = officeProcesses();
        defaultWhenEnded = m_linux->services().printers->defaultDestination();
    });
    // Close the window once the run has its office and is working on the second document.
    connect(m_form->ProgressBar1, &ProgressBar::barTextSet, m_form.get(), [&](const QString& text) {
        // Fires only before the end is recorded, on a "Processing: …)" text once progress is past
        // one document's share. With six copies the threshold is 100/6 + 1 ≈ 17.7 %, so the close
        // comes during the second document at the earliest.
        if (officesWhenEnded < 0 && text.startsWith(QStringLiteral("Processing: ")) && text.endsWith(QLatin1Char(')'))
            && m_form->ProgressBar1->percent() > 100.0 / copies.size() + 1)
            m_form->close();
    });
    // Returns once the run has ended because of the close; the recorder has then filled both
    // values.
    QTest::mouseClick(m_form->PushButton2, Qt::LeftButton);
    QCOMPARE(officesWhenEnded, m_officesBefore); // the run's hidden office ended with the window
    QCOMPARE(defaultWhenEnded, PaperQueue);      // and the user's printer is the default again
}

// Creates the application that the window and `QTest` need. The moc include below is required
// because a `Q_OBJECT` class is declared in this .cpp file.
QTEST_MAIN(TestExportE2E)
#include "TestExportE2E.moc"
