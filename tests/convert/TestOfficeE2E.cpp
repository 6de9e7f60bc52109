#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "convert/PrinterSteering.h"
#include "convert/Renderers.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeServices.h"
#include "filelist/FileListView.h"
#include "platform/AppError.h"
#include "platform/linux/DesktopShell.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/office/WordApplication.h"
#include "registry/FileRegistryStore.h"
#include "util/ErrorTrap.h"
#include "util/Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int PdfTimeoutMs = 90000;
const QString Location = QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click ");
const QString Data = QStringLiteral(VELMORIN_TEST_DATA "/office");

QString pdfText(const QString& pdf)
{
    if (!QFileInfo::exists(pdf))
        return {};
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The command lines of running offices that were started by process `pid`.
QStringList officesStartedBy(qint64 pid)
{
    const QByteArray mark = "pipe,name=velmorin_" + QByteArray::number(pid) + '_';
    QStringList found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray text = cmdline.readAll();
            if (text.contains(mark))
                found << QString::fromLocal8Bit(text).replace(QChar(u'\0'), QChar(u' '));
        }
    }
    return found;
}

// The process groups of the offices (not their guards, which stay in the starter's group) started by `pid`.
QList<pid_t> officeGroupsStartedBy(qint64 pid)
{
    const QByteArray mark = "pipe,name=velmorin_" + QByteArray::number(pid) + '_';
    QList<pid_t> groups;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(mark) || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        const pid_t group = after.value(2).toInt();
        if (group > 0 && group != ::getpgid(pid) && !groups.contains(group))
            groups << group;
    }
    return groups;
}

// Our office pipe files of process `pid` (a killed office leaves them behind).
QStringList officePipesOf(qint64 pid)
{
    return QDir(QStringLiteral("/tmp"))
        .entryList({QStringLiteral("OSL_PIPE_%1_velmorin_%2_*").arg(::getuid()).arg(pid)}, QDir::System);
}

// Print jobs not yet ended, as "queue-id". An office killed while it hands a job over leaves one that CUPS keeps
// waiting for its data.
QSet<QString> unfinishedJobs()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    lpstat.waitForFinished(30000);
    QSet<QString> jobs;
    for (const QString& line : QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            jobs.insert(line.section(QLatin1Char(' '), 0, 0));
    return jobs;
}

// A document that keeps the office busy laying it out for a few seconds.
QString writeLongDocument(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs22\n");
    for (int page = 0; page < 300; ++page)
        f.write("Lanternwick ledgers, reconciled against the manifests of the northern warehouses, page by page."
                "\\par\\page\n");
    f.write("}\n");
    return path;
}

bool processGroupGone(pid_t group)
{
    return group > 0 && ::kill(-group, 0) != 0 && errno == ESRCH;
}

QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const AppError& e) {
        return e.description();
    }
    return {};
}

// Ends the office the moment the document has been handed to the printer, before the first status read.
class KillingStatus final : public StatusDisplay
{
public:
    explicit KillingStatus(pid_t group) : m_group(group) {}
    void setStatusText(const QString& text) override
    {
        texts << text;
        if (!killed && !text.endsWith(QLatin1Char(')'))) {
            killed = true;
            ::kill(-m_group, SIGKILL);
            QTRY_VERIFY_WITH_TIMEOUT(launcherEnded(), 10000);
        }
    }
    void refresh() override {}
    QStringList texts;
    bool killed = false;

private:
    bool launcherEnded() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_group));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray s = stat.readAll();
        return s.mid(s.lastIndexOf(')') + 2, 1) == "Z";
    }
    pid_t m_group;
};

class NullStatus final : public StatusDisplay
{
public:
    void setStatusText(const QString&) override {}
    void refresh() override {}
};

} // namespace

class TestOfficeE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void printsDocumentToThePdfPrinter_data();
    void printsDocumentToThePdfPrinter();
    void unreadableFilesFailClearlyAndTheInstanceKeepsWorking();
    void killedOfficeEndsPollingAndLeavesNothingBehind();
    void droppingTheObjectWithoutQuitEndsTheOffice();
    void wordPadStandInPrintsTheFileGivenSlashP();
    void wordPadStandInFailsLoudlyOnAMissingFile();
    void registeredWordPadPrintsThroughPrintWithWordPad();
    void faultyOfficeMidBatchFailsOnlyItsDocument_data();
    void faultyOfficeMidBatchFailsOnlyItsDocument();
    void endedVelmorinLeavesNoOffice_data();
    void endedVelmorinLeavesNoOffice();

private:
    std::shared_ptr<WordApplication> createWord();
    QString writeJob(const QString& pdfName);

    CupsPrinters m_printers;
    FileRegistryStore m_registry;
    QString m_savedDefault;
    bool m_recordedDefault = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<pid_t> m_groups;
    QStringList m_profiles;
    QSet<QString> m_jobsBefore;
    QTemporaryDir m_state; // the run's report goes here, not into the user's own state folder
};

void TestOfficeE2E::initTestCase()
{
    if (!m_printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QFAIL("LibreOffice (soffice) is not installed: install libreoffice-writer");
    // Exactly (queue or queue/instance), so that the machine gets back just what it had.
    m_savedDefault = m_printers.defaultDestination();
    m_recordedDefault = true;
    m_jobsBefore = unfinishedJobs();
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    // The office takes the default printer it finds at start-up.
    m_printers.setDefaultPrinter(PdfPrinterName);
}

void TestOfficeE2E::cleanupTestCase()
{
    // The jobs our killed offices left half handed over would hold up the shared queue for a quarter of an hour.
    for (const QString& job : unfinishedJobs() - m_jobsBefore)
        QProcess::execute(QStringLiteral("cancel"), {job});
    if (m_recordedDefault) // an empty one gives back "no default printer"
        m_printers.setDefaultPrinter(m_savedDefault);
    QCOMPARE(officesStartedBy(QCoreApplication::applicationPid()), QStringList());
    for (pid_t group : std::as_const(m_groups))
        QVERIFY2(processGroupGone(group), qPrintable(QString::number(group)));
    for (const QString& profile : std::as_const(m_profiles))
        QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
}

void TestOfficeE2E::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::shared_ptr<WordApplication> TestOfficeE2E::createWord()
{
    AutomationFactory factory;
    registerWordAutomation(factory);
    auto word = std::dynamic_pointer_cast<WordApplication>(factory.create(QStringLiteral("Word.Application")));
    if (word) {
        m_groups << word->officeProcessGroup();
        m_profiles << word->officeProfile();
    }
    return word;
}

QString TestOfficeE2E::writeJob(const QString& pdfName)
{
    const QString pdf = m_dir->filePath(pdfName);
    WriteJobSettings(m_registry, pdf);
    return pdf;
}

void TestOfficeE2E::printsDocumentToThePdfPrinter_data()
{
    QTest::addColumn<QString>("sourceName");

    QTest::newRow("plain name") << QStringLiteral("plain.rtf");
    QTest::newRow("spaces, quotes and non-Latin letters")
        << QStringLiteral("Bericht \"Größe\" 'q' Ωmega #1 文書 %20.rtf");
}

void TestOfficeE2E::printsDocumentToThePdfPrinter()
{
    QFETCH(QString, sourceName);
    const QString source = m_dir->filePath(sourceName);
    QVERIFY(QFile::copy(Data + QStringLiteral("/plain.rtf"), source));
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto word = createWord();
    QVERIFY(word);
    const QString pdf = writeJob(QStringLiteral("out.pdf"));

    FakeDialogs dialogs;
    MemorySettings settings;
    ErrorTrap trap(dialogs, &settings, nullptr, Location);
    NullStatus status;
    SystemClock clock;
    std::int32_t counter = 0;
    const PrintOutcome outcome = PrintWithWord(word, source, trap, 142, status, counter, clock, 90.0);
    QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('\n'))));
    QVERIFY(!outcome.stepFailed);
    QuitWordApp(word, clock);

    QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Quillfeather")), PdfTimeoutMs);
    QFile after(source);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestOfficeE2E::unreadableFilesFailClearlyAndTheInstanceKeepsWorking()
{
    // A real .docx cut in half: its zip directory is gone. (A bare zip header is not enough: the office may
    // take so few bytes for plain text.)
    QTemporaryDir profile;
    QProcess convert;
    convert.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                   QStringLiteral("--outdir"), m_dir->path(), Data + QStringLiteral("/second.rtf")});
    QVERIFY(convert.waitForFinished(120000));
    QFile whole(m_dir->filePath(QStringLiteral("second.docx")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QString truncated = m_dir->filePath(QStringLiteral("cut short.docx"));
    QFile docx(truncated);
    QVERIFY(docx.open(QIODevice::WriteOnly));
    docx.write(whole.read(whole.size() / 2));
    docx.close();
    const QString missing = m_dir->filePath(QStringLiteral("not there.rtf"));
    auto word = createWord();
    QVERIFY(word);
    const auto open = [&](const QString& path) {
        variantToObject(word->get(QStringLiteral("Documents")))->call(QStringLiteral("Open"), {path, Variant(), true});
    };

    const QString missingFailure = failureOf([&] { open(missing); });
    QVERIFY2(missingFailure.contains(missing) && missingFailure.contains(QStringLiteral("does not exist")),
             qPrintable(missingFailure));
    const QString truncatedFailure = failureOf([&] { open(truncated); });
    QVERIFY2(truncatedFailure.contains(truncated) && truncatedFailure.contains(QStringLiteral("could not")),
             qPrintable(truncatedFailure));
    QVERIFY(!failureOf([&] { word->call(QStringLiteral("PrintOut"), {true}); }).isEmpty());

    const QString pdf = writeJob(QStringLiteral("next.pdf"));
    open(Data + QStringLiteral("/second.rtf"));
    word->call(QStringLiteral("PrintOut"), {true});
    QTRY_COMPARE_WITH_TIMEOUT(variantToInt(word->get(QStringLiteral("BackgroundPrintingStatus"))), 0, PdfTimeoutMs);
    variantToObject(word->get(QStringLiteral("ActiveDocument")))->call(QStringLiteral("Close"), {std::int32_t(0)});
    QCOMPARE(variantToInt(word->get(QStringLiteral("BackgroundSavingStatus"))), 0);
    word->call(QStringLiteral("quit"), {});

    QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Lanternwick")), PdfTimeoutMs);
}

void TestOfficeE2E::killedOfficeEndsPollingAndLeavesNothingBehind()
{
    auto word = createWord();
    QVERIFY(word);
    const pid_t group = word->officeProcessGroup();
    const QString profile = word->officeProfile();
    writeJob(QStringLiteral("killed.pdf"));

    FakeDialogs dialogs;
    MemorySettings settings;
    ErrorTrap trap(dialogs, &settings, nullptr, Location);
    KillingStatus status(group);
    SystemClock clock;
    std::int32_t counter = 0;
    const PrintOutcome outcome =
        PrintWithWord(word, Data + QStringLiteral("/plain.rtf"), trap, 142, status, counter, clock, 90.0);

    QVERIFY(status.killed);
    QVERIFY(outcome.rendererLost);
    // The death may reach us only at the close (the job had spooled): one box for the document all the same.
    const auto boxes = dialogs.errorBoxes();
    QVERIFY2(boxes.size() == 1, qPrintable(dialogs.messages().join(QStringLiteral("\n---\n"))));
    QVERIFY2(boxes.last().text.contains(QStringLiteral("ended unexpectedly")), qPrintable(boxes.last().text));
    QuitWordApp(word, clock);
    QVERIFY(processGroupGone(group));
    QVERIFY(!QFileInfo::exists(profile));
}

void TestOfficeE2E::droppingTheObjectWithoutQuitEndsTheOffice()
{
    auto word = createWord();
    QVERIFY(word);
    const pid_t group = word->officeProcessGroup();
    const QString profile = word->officeProfile();
    QVERIFY(!processGroupGone(group));
    QVERIFY(QFileInfo::exists(profile));
    variantToObject(word->get(QStringLiteral("Documents")))
        ->call(QStringLiteral("Open"), {Data + QStringLiteral("/plain.rtf"), Variant(), true});

    word.reset();

    QVERIFY(processGroupGone(group));
    QVERIFY(!QFileInfo::exists(profile));
}

void TestOfficeE2E::wordPadStandInPrintsTheFileGivenSlashP()
{
    const QString source = m_dir->filePath(QStringLiteral("pad \"copy\" Ünï.rtf"));
    QVERIFY(QFile::copy(Data + QStringLiteral("/second.rtf"), source));
    const QString pdf = writeJob(QStringLiteral("pad.pdf"));

    QProcess pad;
    pad.start(QStringLiteral(VELMORIN_BIN_DIR "/velmorin-wordpad"), {QStringLiteral("/p"), source});
    QVERIFY(pad.waitForFinished(PdfTimeoutMs));
    QVERIFY2(pad.exitStatus() == QProcess::NormalExit && pad.exitCode() == 0, pad.readAllStandardError().constData());
    QCOMPARE(officesStartedBy(pad.processId()), QStringList());

    QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Lanternwick")), PdfTimeoutMs);
}

void TestOfficeE2E::wordPadStandInFailsLoudlyOnAMissingFile()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone.rtf"));
    QProcess pad;
    pad.start(QStringLiteral(VELMORIN_BIN_DIR "/velmorin-wordpad"), {QStringLiteral("/p"), missing});
    QVERIFY(pad.waitForFinished(PdfTimeoutMs));
    QCOMPARE(pad.exitStatus(), QProcess::NormalExit);
    QVERIFY(pad.exitCode() != 0);
    QVERIFY(QString::fromLocal8Bit(pad.readAllStandardError()).contains(missing));
}

void TestOfficeE2E::registeredWordPadPrintsThroughPrintWithWordPad()
{
    const QString location = FindWordPadPath(m_registry);
    if (!location.endsWith(QStringLiteral("/velmorin-wordpad")))
        QFAIL("The WordPad stand-in is not registered: run 'bash scripts/register-wordpad.sh <builddir>' first");
    const QString source = m_dir->filePath(QStringLiteral("via shell \"x\" y.rtf"));
    QVERIFY(QFile::copy(Data + QStringLiteral("/second.rtf"), source));
    const QString pdf = writeJob(QStringLiteral("shell.pdf"));
    DesktopShell shell;
    SystemClock clock;
    bool started = false;

    PrintWithWordPad(
        m_registry, shell, clock, source, [&] { started = true; }, 90.0);

    QVERIFY(started);
    QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Lanternwick")), PdfTimeoutMs);
}

void TestOfficeE2E::faultyOfficeMidBatchFailsOnlyItsDocument_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("reason");  // in the final box
    QTest::addColumn<bool>("unattended"); // "Don't stop for errors", with a document that is not there as well

    QTest::newRow("frozen (SIGSTOP)") << int(SIGSTOP) << "\"b.rtf\" was not printed within 20 seconds"
                                      << "not printed within 20 seconds" << false;
    QTest::newRow("killed (SIGKILL)") << int(SIGKILL) << "The word processor has ended unexpectedly"
                                      << "the word processor ended unexpectedly" << false;
    QTest::newRow("killed, nobody watching")
        << int(SIGKILL) << QString() << "the word processor ended unexpectedly" << true;
}

void TestOfficeE2E::faultyOfficeMidBatchFailsOnlyItsDocument()
{
    QFETCH(int, fault);
    QFETCH(QString, box);
    QFETCH(QString, reason);
    QFETCH(bool, unattended);
    const QStringList names{"a.rtf", "b.rtf", "c.rtf", "d.rtf"};
    for (const QString& name : names)
        QVERIFY(QFile::copy(Data + QStringLiteral("/second.rtf"), m_dir->filePath(name)));
    // The office's temporary folders (lu*.tmp) go with it too.
    const auto officeTemps = [] { return QDir::temp().entryList({QStringLiteral("lu*.tmp")}, QDir::Dirs); };
    const QStringList tempsBefore = officeTemps();
    const QString out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    LinuxServices platform(QStringLiteral(VELMORIN_BIN_DIR));
    FakeDialogs dialogs;
    QTemporaryDir settingsDir;
    QSettingsStore settings(settingsDir.path());
    settings.write(SettingsApp, SettingsSection, QStringLiteral("Snapshot"), QStringLiteral("x"));
    settings.write(SettingsApp, SettingsSection, QStringLiteral("DocumentTimeLimit"), QStringLiteral("20"));
    Services services = platform.services();
    services.dialogs = &dialogs;
    services.settings = &settings;
    Form1 form(services);
    form.setEndProcess([] {});
    QVERIFY(form.Form_Load());
    dialogs.reset();
    form.Text1->setText(out);
    form.setOptionValue(form.Option1, true);
    for (const QString& name : names)
        form.ListView1->append(m_dir->filePath(name));
    if (unattended) {
        form.ListView1->append(m_dir->filePath(QStringLiteral("gone.rtf")));
        QTest::mouseClick(form.Check1, Qt::LeftButton);
    }
    // The fault strikes once b is open, before it is printed.
    QList<pid_t> struck;
    QStringList profiles;
    connect(form.ProgressBar1, &ProgressBar::barTextSet, this, [&](const QString& text) {
        if (text == QStringLiteral("Processing: b.rtf (10)") && struck.isEmpty()) {
            struck = officeGroupsStartedBy(QCoreApplication::applicationPid());
            for (const QString& office : officesStartedBy(QCoreApplication::applicationPid()))
                profiles << QUrl(office.section(QStringLiteral("-env:UserInstallation="), 1).section(' ', 0, 0))
                                .toLocalFile();
            for (pid_t group : std::as_const(struck))
                ::kill(-group, fault);
        }
    });
    int beatsAfterFault = 0;
    connect(form.ProgressBar1, &ProgressBar::barTextSet, this, [&] {
        if (!struck.isEmpty())
            ++beatsAfterFault;
    });

    QTest::mouseClick(form.PushButton2, Qt::LeftButton);

    QCOMPARE(struck.size(), 1);
    const QString reportLine =
        QStringLiteral("\r\n\r\nThe full list is in ") + m_state.filePath(QStringLiteral("Velmorin/last-run.txt"));
    if (unattended) {
        // Nothing stopped the run: its one box is the final one, and the failures are in it and in its details.
        QVERIFY2(dialogs.shown.size() == 1, qPrintable(dialogs.messages().join(QStringLiteral("\n---\n"))));
        QCOMPARE(dialogs.shown.first().text,
                 QStringLiteral("Done.\r\n\r\n2 of 5 documents did not give a PDF file:\r\n") +
                     m_dir->filePath(QStringLiteral("b.rtf")) + QStringLiteral(": ") + reason + QStringLiteral("\r\n") +
                     m_dir->filePath(QStringLiteral("gone.rtf")) + QStringLiteral(": the office could not read it") +
                     reportLine);
        QVERIFY2(dialogs.shown.first().details.contains(QStringLiteral("Errors during the run:")),
                 qPrintable(dialogs.shown.first().details));
    } else {
        const auto boxes = dialogs.errorBoxes();
        QVERIFY2(boxes.size() == 1 && boxes.first().text.startsWith(box),
                 qPrintable(dialogs.messages().join(QStringLiteral("\n---\n"))));
        QCOMPARE(dialogs.messages().last(),
                 QStringLiteral("Done.\r\n\r\n1 of 4 documents did not give a PDF file:\r\n") +
                     m_dir->filePath(QStringLiteral("b.rtf")) + QStringLiteral(": ") + reason + reportLine);
    }
    for (const char* name : {"a.pdf", "c.pdf", "d.pdf"})
        QVERIFY2(pdfText(out + QLatin1Char('/') + QLatin1String(name)).contains(QStringLiteral("Lanternwick")), name);
    QVERIFY(beatsAfterFault > 0);
    QVERIFY(processGroupGone(struck.first()));
    QCOMPARE(officesStartedBy(QCoreApplication::applicationPid()), QStringList());
    QCOMPARE(officePipesOf(QCoreApplication::applicationPid()), QStringList());
    QVERIFY(!profiles.isEmpty());
    for (const QString& profile : std::as_const(profiles))
        QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
    QCOMPARE(officeTemps(), tempsBefore);
    m_printers.setDefaultPrinter(PdfPrinterName); // the run gave back the default it found: ours, for the next tests
}

void TestOfficeE2E::endedVelmorinLeavesNoOffice_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void TestOfficeE2E::endedVelmorinLeavesNoOffice()
{
    QFETCH(int, signalNumber);
    QTemporaryDir tmp; // the program's temporary folder: its offices' profiles go there
    QTemporaryDir settings;
    const QStringList files{writeLongDocument(m_dir->filePath(QStringLiteral("long.rtf"))),
                            Data + QStringLiteral("/plain.rtf")};
    // The user's default is an instance of a printer: however the run ends, it comes back exactly.
    const QString instance = QStringLiteral("Tamberlyn_PDF_Writer/velmorin-e2e");
    QCOMPARE(QProcess::execute(QStringLiteral("lpoptions"),
                               {QStringLiteral("-p"), instance, QStringLiteral("-o"), QStringLiteral("media=A5")}),
             0);
    const auto dropInstance = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("lpoptions"), {QStringLiteral("-x"), instance});
        m_printers.setDefaultPrinter(PdfPrinterName);
    });
    m_printers.setDefaultPrinter(instance);
    QProcess velmorin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    velmorin.setProcessEnvironment(env);
    velmorin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velmorin.start(QStringLiteral(VELMORIN_RUNNER), QStringList{settings.path(), m_dir->path()} + files);
    QVERIFY(velmorin.waitForStarted());
    const qint64 pid = velmorin.processId();
    // Until the run, its office started, turns to the long document (which takes it a while to open).
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += velmorin.readAllStandardOutput()).contains("Processing: long.rtf"), 120000);
    const QList<pid_t> groups = officeGroupsStartedBy(pid);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(QDir(tmp.path()).entryList({QStringLiteral("velmorin-office-*")}, QDir::Dirs).size(), 1);

    ::kill(pid_t(pid), signalNumber);

    QVERIFY(velmorin.waitForFinished(5000));
    if (signalNumber != SIGKILL) {
        QCOMPARE(velmorin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmorin.exitCode(), 128 + signalNumber);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        officesStartedBy(pid).isEmpty() && processGroupGone(groups.first()) &&
            QDir(tmp.path()).entryList({QStringLiteral("velmorin-office-*")}, QDir::Dirs).isEmpty() &&
            officePipesOf(pid).isEmpty(),
        5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_printers.defaultDestination(), instance, 5000);
}

QTEST_MAIN(TestOfficeE2E)
#include "TestOfficeE2E.moc"
