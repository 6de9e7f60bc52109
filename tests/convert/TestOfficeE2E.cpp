/*
 * End-to-end tests that print through a real office, the CUPS queues and the PDF printer. They go
 * through the Word automation wrapper, the WordPad program and the full form run, and they check
 * each PDF's text with pdftotext. initTestCase saves the default destination, the user's lpoptions
 * file and the jobs already open, then makes the PDF queue the default. Each test gets a fresh
 * temporary folder from init. createWord records every office's process group and profile, and
 * cleanupTestCase cancels the jobs the tests left, removes throwaway queues, restores the saved
 * printer settings and checks that no office process, group or profile remains. Other tests kill,
 * freeze or starve the office, or refuse its print, and check both the reported failure and what
 * is left on the machine afterwards.
 */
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
#include "platform/linux/cups/UserDefault.h"
#include "platform/linux/office/WordApplication.h"
#include "registry/FileRegistryStore.h"
#include "util/ErrorTrap.h"
#include "util/Settings.h"

#include "OfficeProbes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <future>

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Upper bound, 90 seconds, for polls that wait for the office or the PDF queue to finish.
constexpr int PdfTimeoutMs = 90000;
const QString Location = QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click ");
// The folder of test documents, fixed at build time.
const QString Data = QStringLiteral(VELMORIN_TEST_DATA "/office");

// Returns an empty string while the PDF is missing or pdftotext fails or runs past 30 seconds.
// Polls that look for a word in the text therefore simply keep retrying until the file is
// complete.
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

// The process groups of the offices (not of their guards, which lead sessions of their own) started by `pid`.
QList<pid_t> officeGroupsStartedBy(qint64 pid)
{
    // Offices started by `pid` carry this pipe name on their command line, so it tells them apart
    // from offices other processes run.
    const QByteArray mark = "pipe,name=velmorin_" + QByteArray::number(pid) + '_';
    QList<pid_t> groups;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll();
        // Command-line arguments are NUL-separated, so the text before the first NUL is the
        // program path; guard processes are skipped by it.
        if (!text.contains(mark) || text.left(text.indexOf('\0')).endsWith("velmorin-office-guard"))
            continue;
        // pid (comm) state ppid pgrp ...
        const QByteArray fields = stat.readAll();
        // The name in parentheses may itself hold spaces or ')', so parsing starts after the last
        // ')'. Example: "123 (soffice.bin) S 100 130 ..." gives after = ["S", "100", "130", ...],
        // and index 2 is the group 130.
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        const pid_t group = after.value(2).toInt();
        // The caller's own group is left out, so only groups the offices lead are returned, and
        // each appears once.
        if (group > 0 && group != ::getpgid(pid) && !groups.contains(group))
            groups << group;
    }
    return groups;
}

// Our office pipe files of process `pid` (a killed office leaves them behind).
QStringList officePipesOf(qint64 pid)
{
    // QDir::System is needed because the pipes are sockets, not regular files. The name pattern
    // holds the user id and the starting pid.
    return QDir(QStringLiteral("/tmp"))
        .entryList({QStringLiteral("OSL_PIPE_%1_velmorin_%2_*").arg(::getuid()).arg(pid)}, QDir::System);
}

// Print jobs not yet ended, as "queue-id". An office killed while it hands a job over leaves one that CUPS keeps
// waiting for its data.
QSet<QString> unfinishedJobs()
{
    // lpstat -o prints one job per line with its "queue-id" as the first space-separated field.
    // Blank lines are skipped.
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
    // Writes 300 RTF pages that each end in a page break. It returns an empty string if the file
    // cannot be created.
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
    // Signal 0 only tests the group. Only ESRCH counts as gone, so a failure for any other reason
    // keeps the answer false. A group of 0 or less is rejected before kill, which would otherwise
    // address the caller's own group.
    return group > 0 && ::kill(-group, 0) != 0 && errno == ESRCH;
}

// Ends the office the moment the document has been handed to the printer, before the first status read.
class KillingStatus final : public StatusDisplay
{
public:
    // `group` is the office's process group, whose leader's pid equals the group id; launcherEnded
    // reads that pid.
    explicit KillingStatus(pid_t group) : m_group(group) {}
    void setStatusText(const QString& text) override
    {
        texts << text;
        // The first status text that does not end in ')' triggers the kill, once. Later texts are
        // only recorded.
        if (!killed && !text.endsWith(QLatin1Char(')'))) {
            killed = true;
            ::kill(-m_group, SIGKILL);
            // Waits up to ten seconds for the group leader to become a zombie or disappear before
            // the print goes on, so the print sees a dead office.
            QTRY_VERIFY_WITH_TIMEOUT(launcherEnded(), 10000);
        }
    }
    void refresh() override {}
    QStringList texts;
    bool killed = false;

private:
    bool launcherEnded() const
    {
        // A missing /proc entry means the process has been reaped, which counts as ended too.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_group));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray s = stat.readAll();
        // The state letter follows ") ". "Z" means the process has exited but has not yet been
        // reaped.
        return s.mid(s.lastIndexOf(')') + 2, 1) == "Z";
    }
    pid_t m_group;
};

// Discards status output for prints that need no watching.
class NullStatus final : public StatusDisplay
{
public:
    void setStatusText(const QString&) override {}
    void refresh() override {}
};

/** Prints documents through PrintWithWord as a run does, keeping its boxes in `dialogs`. */
struct WordPrint
{
    // Uses `shown` when given, otherwise the silent NullStatus. Boxes raised by the trap land in
    // `dialogs`.
    PrintOutcome operator()(const AutomationObjectPtr& word, const QString& source, StatusDisplay* shown = nullptr)
    {
        return PrintWithWord(word, source, trap, 142, shown ? *shown : status, counter, clock, 90.0);
    }

    FakeDialogs dialogs;
    MemorySettings settings;
    // Must be declared after dialogs and settings, since it is built from them in member order.
    ErrorTrap trap{dialogs, &settings, nullptr, Location};
    NullStatus status;
    SystemClock clock;
    std::int32_t counter = 0;
};

// A throwaway queue that prints nowhere: disabled, so that its jobs only wait until they are cancelled.
bool addThrowawayQueue(const QString& queue)
{
    // -E enables the new queue and cupsdisable then stops it, so jobs stay queued. True only if
    // both commands exit with 0.
    return QProcess::execute(QStringLiteral("lpadmin"),
                             {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("socket://127.0.0.1:9"),
                              QStringLiteral("-E")}) == 0 &&
           QProcess::execute(QStringLiteral("cupsdisable"), {queue}) == 0;
}

void removeThrowawayQueue(const QString& queue)
{
    // Cancels the queue's jobs before deleting it. Exit codes are ignored, so removing a queue
    // that is already gone is harmless.
    QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
    QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
}

// The jobs on `queue` that have not ended.
QStringList jobsOn(const QString& queue)
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
    lpstat.waitForFinished(30000);
    // SkipEmptyParts makes empty output give an empty list rather than one blank entry.
    return QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

quint32 crc32(const QByteArray& data)
{
    // The bitwise CRC-32 that zip headers carry, starting from all ones and inverted at the end.
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of stored (uncompressed) entries, in order.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    // Writes every number little-endian, as the zip format requires. u32 is built from two u16
    // writes, low half first.
    const auto u16 = [](QByteArray& out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray& out, quint32 v) {
        u16(out, quint16(v & 0xffff));
        u16(out, quint16(v >> 16));
    };
    QByteArray archive;
    QByteArray directory;
    for (const auto& [name, data] : entries) {
        // Where this entry's local header starts; the central directory record points back to it.
        const quint32 offset = quint32(archive.size());
        const quint32 crc = crc32(data);
        // The local header and the central directory record share most fields, so both are written
        // in one loop. Only the central one gets the extra "made by" field, the trailing fields
        // and the offset.
        for (QByteArray* out : {&archive, &directory}) {
            const bool central = out == &directory;
            u32(*out, central ? 0x02014b50 : 0x04034b50);
            if (central)
                u16(*out, 20); // made by
            u16(*out, 20);     // needed to extract
            u16(*out, 0);      // flags
            u16(*out, 0);      // stored
            u16(*out, 0);      // time
            u16(*out, 0x21);   // date
            u32(*out, crc);
            // Compressed and uncompressed sizes are equal because entries are stored.
            u32(*out, quint32(data.size()));
            u32(*out, quint32(data.size()));
            u16(*out, quint16(name.size()));
            u16(*out, 0); // extra
            if (central) {
                u16(*out, 0); // comment
                u16(*out, 0); // disk
                u16(*out, 0); // internal attributes
                u32(*out, 0); // external attributes
                u32(*out, offset);
            }
            out->append(name);
        }
        archive.append(data);
    }
    // The central directory follows the last entry's data, and the end record gives its size and
    // start.
    const quint32 directoryOffset = quint32(archive.size());
    archive.append(directory);
    // End of central directory: disk numbers 0, the entry count twice (this disk and all disks),
    // the directory's size and offset, and an empty comment.
    u32(archive, 0x06054b50);
    u16(archive, 0);
    u16(archive, 0);
    u16(archive, quint16(entries.size()));
    u16(archive, quint16(entries.size()));
    u32(archive, quint32(directory.size()));
    u32(archive, directoryOffset);
    u16(archive, 0);
    return archive;
}

// A text document that names the printer it is to be printed on, as the office saves one (its LoadPrinter setting
// is on: such a document prints there unless the print names another).
bool writeDocumentWithPrinter(const QString& path, const QString& text, const QString& printer)
{
    // Namespace declarations shared by content.xml and settings.xml.
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" "
                          "xmlns:ooo=\"http://openoffice.org/2004/office\" office:version=\"1.3\"";
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content " + ns +
                               "><office:body><office:text><text:p>" + text.toUtf8() +
                               "</text:p></office:text></office:body></office:document-content>\n";
    // The PrinterName configuration item is where the printer is stored, so opening the file
    // offers that queue to the office.
    const QByteArray settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings " + ns +
        "><office:settings><config:config-item-set config:name=\"ooo:configuration-settings\">"
        "<config:config-item config:name=\"PrinterName\" config:type=\"string\">" +
        printer.toUtf8() +
        "</config:config-item></config:config-item-set></office:settings></office:document-settings>\n";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>\n";
    QFile file(path);
    // The mimetype entry comes first and stored, as OpenDocument packages expect. False if the
    // file cannot be opened or nothing is written.
    return file.open(QIODevice::WriteOnly) &&
           file.write(storedZip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                 {"META-INF/manifest.xml", manifest},
                                 {"content.xml", content},
                                 {"settings.xml", settings}})) > 0;
}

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
    void hungOfficeStartIsEndedAtItsLimit();
    void refusedPrintFailsWithThePrintersReasonAndKeepsTheOffice_data();
    void refusedPrintFailsWithThePrintersReasonAndKeepsTheOffice();
    void printerStoredInTheDocumentIsNeverPrintedOn();

private:
    std::shared_ptr<WordApplication> createWord();
    QString writeJob(const QString& pdfName);

    // Reads and changes the CUPS default and lists queues for setup, cleanup and checks.
    CupsPrinters m_printers;
    // Receives each job's PDF path through writeJob.
    FileRegistryStore m_registry;
    QString m_savedDefault;
    // Set only once the default has been read, so cleanup does not overwrite settings it never
    // saved.
    bool m_recordedDefault = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every office's process group and profile from createWord, checked as gone at cleanup.
    QList<pid_t> m_groups;
    QStringList m_profiles;
    // Jobs open before the tests ran, which cleanup must not cancel.
    QSet<QString> m_jobsBefore;
    QTemporaryDir m_state;                     // the run's report goes here, not into the user's own state folder
    std::optional<QByteArray> m_userLpoptions; // the user's own lpoptions as it was, when there was one
    // Queues that cleanup removes even when a test failed halfway.
    QStringList m_throwawayQueues;
};

void TestOfficeE2E::initTestCase()
{
    // QFAIL in initTestCase stops the whole run, so no test starts without the queue or the
    // office.
    if (!m_printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QFAIL("LibreOffice (soffice) is not installed: install libreoffice-writer");
    // Exactly (queue or queue/instance), so that the machine gets back just what it had.
    m_savedDefault = m_printers.defaultDestination();
    m_recordedDefault = true;
    // Kept only when the file exists, so cleanup can tell "restore these bytes" from "remove the
    // file".
    if (QFile lpoptions(UserLpoptionsPath()); lpoptions.open(QIODevice::ReadOnly))
        m_userLpoptions = lpoptions.readAll();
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
    for (const QString& queue : std::as_const(m_throwawayQueues))
        removeThrowawayQueue(queue);
    if (m_recordedDefault) // an empty one gives back "no default printer"
        m_printers.setDefaultPrinter(m_savedDefault);
    // Byte for byte, and not there when it was not.
    if (m_userLpoptions) {
        // QSaveFile replaces the file atomically, so a failed write does not leave it truncated.
        QSaveFile lpoptions(UserLpoptionsPath());
        QVERIFY(lpoptions.open(QIODevice::WriteOnly) && lpoptions.write(*m_userLpoptions) >= 0 && lpoptions.commit());
    } else if (m_recordedDefault) {
        QFile::remove(UserLpoptionsPath());
    }
    // Checked last, after every test has quit or dropped its office.
    QCOMPARE(officesStartedBy(QCoreApplication::applicationPid()), QStringList());
    for (pid_t group : std::as_const(m_groups))
        QVERIFY2(processGroupGone(group), qPrintable(QString::number(group)));
    for (const QString& profile : std::as_const(m_profiles))
        QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
}

void TestOfficeE2E::init()
{
    // A fresh folder for every test, so output files from one test never satisfy another test's
    // poll.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::shared_ptr<WordApplication> TestOfficeE2E::createWord()
{
    AutomationFactory factory;
    registerWordAutomation(factory);
    // Null if the factory fails or returns another type; callers check with QVERIFY.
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
    // The PDF path is stored before the print. The tests then poll this path for the written file.
    WriteJobSettings(m_registry, pdf);
    return pdf;
}

void TestOfficeE2E::printsDocumentToThePdfPrinter_data()
{
    QTest::addColumn<QString>("sourceName");

    QTest::newRow("plain name") << QStringLiteral("plain.rtf");
    // Exercises quoting and encoding of the path on its way to the office.
    QTest::newRow("spaces, quotes and non-Latin letters")
        << QStringLiteral("Bericht \"Größe\" 'q' Ωmega #1 文書 %20.rtf");
}

void TestOfficeE2E::printsDocumentToThePdfPrinter()
{
    QFETCH(QString, sourceName);
    const QString source = m_dir->filePath(sourceName);
    QVERIFY(QFile::copy(Data + QStringLiteral("/plain.rtf"), source));
    // The source bytes, read before the print, so the test can show that printing left the
    // document unchanged.
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto word = createWord();
    QVERIFY(word);
    const QString pdf = writeJob(QStringLiteral("out.pdf"));

    WordPrint print;
    const PrintOutcome outcome = print(word, source);
    // Any dialog at all counts as a failure, and its messages become the failure text.
    QVERIFY2(print.dialogs.shown.isEmpty(), qPrintable(print.dialogs.messages().join(QLatin1Char('\n'))));
    QVERIFY(!outcome.stepFailed);
    QuitWordApp(word, print.clock);

    // The office quits first, and the PDF is then polled for a word from the test document.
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
    // A throwaway profile, so this conversion does not share a profile with any office under test.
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
    // Half the bytes of the real .docx, so the zip's central directory at the end is missing.
    docx.write(whole.read(whole.size() / 2));
    docx.close();
    const QString missing = m_dir->filePath(QStringLiteral("not there.rtf"));
    auto word = createWord();
    QVERIFY(word);
    // Opens through Documents.Open on the same office. Opening failures surface as exceptions that
    // failureOf turns into text.
    const auto open = [&](const QString& path) {
        variantToObject(word->get(QStringLiteral("Documents")))->call(QStringLiteral("Open"), {path, Variant(), true});
    };

    const QString missingFailure = failureOf([&] { open(missing); });
    QVERIFY2(missingFailure.contains(missing) && missingFailure.contains(QStringLiteral("does not exist")),
             qPrintable(missingFailure));
    const QString truncatedFailure = failureOf([&] { open(truncated); });
    QVERIFY2(truncatedFailure.contains(truncated) && truncatedFailure.contains(QStringLiteral("could not")),
             qPrintable(truncatedFailure));
    // PrintOut is expected to fail after two failed opens, with no document to print.
    QVERIFY(!failureOf([&] { word->call(QStringLiteral("PrintOut"), {true}); }).isEmpty());

    const QString pdf = writeJob(QStringLiteral("next.pdf"));
    open(Data + QStringLiteral("/second.rtf"));
    word->call(QStringLiteral("PrintOut"), {true});
    // Background printing must reach 0 before the document is closed, or the job could be cut
    // short.
    QTRY_COMPARE_WITH_TIMEOUT(variantToInt(word->get(QStringLiteral("BackgroundPrintingStatus"))), 0, PdfTimeoutMs);
    variantToObject(word->get(QStringLiteral("ActiveDocument")))->call(QStringLiteral("Close"), {std::int32_t(0)});
    QCOMPARE(variantToInt(word->get(QStringLiteral("BackgroundSavingStatus"))), 0);
    word->call(QStringLiteral("quit"), {});

    // Proves the same office instance still prints after its earlier failures.
    QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Lanternwick")), PdfTimeoutMs);
}

void TestOfficeE2E::killedOfficeEndsPollingAndLeavesNothingBehind()
{
    auto word = createWord();
    QVERIFY(word);
    const pid_t group = word->officeProcessGroup();
    const QString profile = word->officeProfile();
    writeJob(QStringLiteral("killed.pdf"));

    WordPrint print;
    KillingStatus status(group);
    // The print must notice the office's death and report it, not hang waiting on it.
    const PrintOutcome outcome = print(word, Data + QStringLiteral("/plain.rtf"), &status);

    QVERIFY(status.killed);
    QVERIFY(outcome.rendererLost);
    // The death may reach us only at the close (the job had spooled): one box for the document all the same.
    const auto boxes = print.dialogs.errorBoxes();
    // Exactly one error box is expected for the document, whichever step hits the death first.
    QVERIFY2(boxes.size() == 1, qPrintable(print.dialogs.messages().join(QStringLiteral("\n---\n"))));
    QVERIFY2(boxes.last().text.contains(QStringLiteral("ended unexpectedly")), qPrintable(boxes.last().text));
    // QuitWordApp on a dead office is expected to clean up its group and profile all the same.
    QuitWordApp(word, print.clock);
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

    // Dropping the last reference must end the office. The next checks use no retry, so the group
    // and profile are expected to be gone as soon as reset returns.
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
    // Checked after the process has exited, so anything listed would be an office it left running.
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
    // A nonzero exit, and the missing path on standard error.
    QVERIFY(pad.exitCode() != 0);
    QVERIFY(QString::fromLocal8Bit(pad.readAllStandardError()).contains(missing));
}

void TestOfficeE2E::registeredWordPadPrintsThroughPrintWithWordPad()
{
    const QString location = FindWordPadPath(m_registry);
    // QFAIL here explains the setup step that is missing instead of letting the print fail
    // obscurely.
    if (!location.endsWith(QStringLiteral("/velmorin-wordpad")))
        QFAIL("The WordPad stand-in is not registered: run 'bash scripts/register-wordpad.sh <builddir>' first");
    const QString source = m_dir->filePath(QStringLiteral("via shell \"x\" y.rtf"));
    QVERIFY(QFile::copy(Data + QStringLiteral("/second.rtf"), source));
    const QString pdf = writeJob(QStringLiteral("shell.pdf"));
    DesktopShell shell;
    SystemClock clock;
    bool started = false;

    // The callback only records that the print was started; the PDF poll checks the result.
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

    // DocumentTimeLimit is set to 20 in the test, which is why the expected text names 20 seconds.
    QTest::newRow("frozen (SIGSTOP)") << int(SIGSTOP) << "\"b.rtf\" was not printed within 20 seconds"
                                      << "not printed within 20 seconds" << false;
    QTest::newRow("killed (SIGKILL)") << int(SIGKILL) << "The word processor has ended unexpectedly"
                                      << "the word processor ended unexpectedly" << false;
    // With no box expected, the failure shows only in the final summary.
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
    // Written before Form_Load so the form picks these values up at start.
    settings.write(SettingsApp, SettingsSection, QStringLiteral("Snapshot"), QStringLiteral("x"));
    settings.write(SettingsApp, SettingsSection, QStringLiteral("DocumentTimeLimit"), QStringLiteral("20"));
    Services services = platform.services();
    services.dialogs = &dialogs;
    services.settings = &settings;
    Form1 form(services);
    // A no-op, so the form cannot end the test process.
    form.setEndProcess([] {});
    QVERIFY(form.Form_Load());
    // Boxes raised while loading are cleared, so only the run's boxes are counted.
    dialogs.reset();
    form.Text1->setText(out);
    form.setOptionValue(form.Option1, true);
    for (const QString& name : names)
        form.ListView1->append(m_dir->filePath(name));
    // Adds a missing file and ticks the checkbox, so the run is expected to finish with one
    // summary box and no stop.
    if (unattended) {
        form.ListView1->append(m_dir->filePath(QStringLiteral("gone.rtf")));
        QTest::mouseClick(form.Check1, Qt::LeftButton);
    }
    // The fault strikes once b is open, before it is printed.
    QList<pid_t> struck;
    QStringList profiles;
    // Fires on the progress text of the second document. The office groups are read and struck
    // once, and the profile paths are taken from the -env:UserInstallation= URL on each office's
    // command line.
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
    // Counts progress updates after the fault, to prove the run carried on to the later documents.
    connect(form.ProgressBar1, &ProgressBar::barTextSet, this, [&] {
        if (!struck.isEmpty())
            ++beatsAfterFault;
    });

    QTest::mouseClick(form.PushButton2, Qt::LeftButton);

    // Exactly one office group is expected, so the fault hit the only office running.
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
        // One error box for the fault, then a final summary naming only b.
        QVERIFY2(boxes.size() == 1 && boxes.first().text.startsWith(box),
                 qPrintable(dialogs.messages().join(QStringLiteral("\n---\n"))));
        QCOMPARE(dialogs.messages().last(),
                 QStringLiteral("Done.\r\n\r\n1 of 4 documents did not give a PDF file:\r\n") +
                     m_dir->filePath(QStringLiteral("b.rtf")) + QStringLiteral(": ") + reason + reportLine);
    }
    // The documents before and after the fault must still give PDFs.
    for (const char* name : {"a.pdf", "c.pdf", "d.pdf"})
        QVERIFY2(pdfText(out + QLatin1Char('/') + QLatin1String(name)).contains(QStringLiteral("Lanternwick")), name);
    QVERIFY(beatsAfterFault > 0);
    QVERIFY(processGroupGone(struck.first()));
    QCOMPARE(officesStartedBy(QCoreApplication::applicationPid()), QStringList());
    QCOMPARE(officePipesOf(QCoreApplication::applicationPid()), QStringList());
    QVERIFY(!profiles.isEmpty());
    for (const QString& profile : std::as_const(profiles))
        QVERIFY2(!QFileInfo::exists(profile), qPrintable(profile));
    // Compared with the list taken before the run, so only folders this run added or left behind
    // show up.
    QCOMPARE(officeTemps(), tempsBefore);
    // Because the run gave back the default it found, which the earlier tests may have changed.
    m_printers.setDefaultPrinter(PdfPrinterName); // the run gave back the default it found: ours, for the next tests
}

void TestOfficeE2E::endedVelmorinLeavesNoOffice_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("wholeGroup"); // to Velmorin's whole process group, as a terminal or `kill -PGID` sends it

    QTest::newRow("SIGKILL") << int(SIGKILL) << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT) << false;
    QTest::newRow("SIGKILL to its process group") << int(SIGKILL) << true;
    QTest::newRow("SIGQUIT to its process group (Ctrl+\\)") << int(SIGQUIT) << true;
    QTest::newRow("SIGTERM to its process group") << int(SIGTERM) << true;
}

void TestOfficeE2E::endedVelmorinLeavesNoOffice()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, wholeGroup);
    QTemporaryDir tmp; // the program's temporary folder: its offices' profiles go there
    QTemporaryDir settings;
    const QStringList files{writeLongDocument(m_dir->filePath(QStringLiteral("long.rtf"))),
                            Data + QStringLiteral("/plain.rtf")};
    // The user's default is an instance of a printer: however the run ends, it comes back exactly.
    const QString instance = QStringLiteral("Tamberlyn_PDF_Writer/velmorin-e2e");
    // Creates a printer instance with its own option, which then becomes the default the run must
    // leave untouched.
    QCOMPARE(QProcess::execute(QStringLiteral("lpoptions"),
                               {QStringLiteral("-p"), instance, QStringLiteral("-o"), QStringLiteral("media=A5")}),
             0);
    // Removes the instance and puts the PDF queue back as default, even when a check below fails.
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
    // A process group of its own, as a shell gives a program it starts.
    velmorin.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Arguments are the settings folder, the output folder and the documents, in that order.
    velmorin.start(QStringLiteral(VELMORIN_RUNNER), QStringList{settings.path(), m_dir->path()} + files);
    QVERIFY(velmorin.waitForStarted());
    const qint64 pid = velmorin.processId();
    // Until the run, its office started, turns to the long document (which takes it a while to open).
    QByteArray said;
    // Output is collected as it arrives, since the marker may span several reads.
    QTRY_VERIFY_WITH_TIMEOUT((said += velmorin.readAllStandardOutput()).contains("Processing: long.rtf"), 120000);
    // Exactly one office group and one profile folder must exist before the signal, or the checks
    // after it would prove nothing.
    const QList<pid_t> groups = officeGroupsStartedBy(pid);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(QDir(tmp.path()).entryList({QStringLiteral("velmorin-office-*")}, QDir::Dirs).size(), 1);

    ::kill(wholeGroup ? -pid_t(pid) : pid_t(pid), signalNumber);

    QVERIFY(velmorin.waitForFinished(5000));
    // For a handled signal, a normal exit with 128 plus the signal number is expected; SIGTERM,
    // for example, gives 143.
    if (signalNumber == SIGTERM || signalNumber == SIGINT) { // the ones it handles
        QCOMPARE(velmorin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmorin.exitCode(), 128 + signalNumber);
    }
    // The office and its guard (whose command line names the pipe too) have gone, with everything they left.
    QTRY_VERIFY_WITH_TIMEOUT(
        officesStartedBy(pid).isEmpty() && processGroupGone(groups.first()) &&
            QDir(tmp.path()).entryList({QStringLiteral("velmorin-office-*")}, QDir::Dirs).isEmpty() &&
            officePipesOf(pid).isEmpty(),
        15000);
    // The default is expected back as the instance exactly, including after SIGKILL, when the
    // program itself could restore nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_printers.defaultDestination(), instance, 15000);
}

void TestOfficeE2E::hungOfficeStartIsEndedAtItsLimit()
{
    // "soffice" is a stand-in that takes the connection and never answers on it.
    QTemporaryDir bin;
    // A link named soffice placed first on PATH makes the factory start it instead of the real
    // office.
    QVERIFY(QFile::link(QStringLiteral(MUTE_OFFICE), bin.filePath(QStringLiteral("soffice"))));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    const auto profiles = [] {
        return QDir::temp().entryList({QStringLiteral("velmorin-office-*")}, QDir::Dirs | QDir::Hidden);
    };
    const QStringList profilesBefore = profiles();
    AutomationFactory factory;
    // 5.0 is the start limit that the expected message names.
    registerWordAutomation(factory, 5.0);
    QElapsedTimer clock;
    clock.start();

    // Runs on another thread so that a start that never returns cannot block the test.
    std::future<QString> start = std::async(std::launch::async, [&factory] {
        return failureOf([&] { factory.create(QStringLiteral("Word.Application")); });
    });

    if (start.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Release the hung start, so that the test can end.
        QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-f"), bin.path()});
        start.wait();
        QFAIL("the hung start was not ended within a minute");
    }
    const QString failure = start.get();
    QVERIFY2(failure.contains(QStringLiteral("did not start within 5 seconds")), qPrintable(failure));
    // The 5-second limit, plus time for clean-up, must fit well inside 20 seconds.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // Neither the stand-in nor its guard is left, nor its private profile.
    QCOMPARE(officesStartedBy(QCoreApplication::applicationPid()), QStringList());
    QCOMPARE(profiles(), profilesBefore);
    QCOMPARE(officePipesOf(QCoreApplication::applicationPid()), QStringList());
}

void TestOfficeE2E::refusedPrintFailsWithThePrintersReasonAndKeepsTheOffice_data()
{
    QTest::addColumn<QString>("refuse"); // what befalls the queue once the office has taken it as its printer
    QTest::addColumn<QString>("reason");

    // The reason holds the queue's name and the text given to cupsreject.
    QTest::newRow("queue rejects jobs") << "reject"
                                        << "The printer refused the job: Velmorin_Test_Refusing is not accepting jobs "
                                           "(Kept back for the test)";
    QTest::newRow("queue deleted") << "delete"
                                   << "The printer refused the job: The printer or class does not exist.";
}

void TestOfficeE2E::refusedPrintFailsWithThePrintersReasonAndKeepsTheOffice()
{
    QFETCH(QString, refuse);
    QFETCH(QString, reason);
    const QString queue = QStringLiteral("Velmorin_Test_Refusing");
    m_throwawayQueues << queue;
    // Recorded before it is added, so cleanup removes it even if creation fails halfway.
    QVERIFY(addThrowawayQueue(queue));
    // The office prints on the default printer it found at its start.
    m_printers.setDefaultPrinter(queue);
    const auto backToOurs = qScopeGuard([&] { m_printers.setDefaultPrinter(PdfPrinterName); });
    auto word = createWord();
    QVERIFY(word);
    const pid_t group = word->officeProcessGroup();
    // The queue is refused only after the office has started and taken it as its printer.
    if (refuse == QLatin1String("reject"))
        QCOMPARE(QProcess::execute(QStringLiteral("cupsreject"),
                                   {QStringLiteral("-r"), QStringLiteral("Kept back for the test"), queue}),
                 0);
    else
        removeThrowawayQueue(queue);

    WordPrint print;
    const PrintOutcome refused = print(word, Data + QStringLiteral("/plain.rtf"));

    QVERIFY(refused.stepFailed);
    QCOMPARE(refused.reason, reason);
    // The office must survive a refused print, not be reported as lost.
    QVERIFY(!refused.rendererLost);
    QCOMPARE(print.dialogs.errorBoxes().size(), 1);
    QVERIFY2(print.dialogs.errorBoxes().first().text.startsWith(reason),
             qPrintable(print.dialogs.errorBoxes().first().text));
    // The same office prints the next document once the queue takes jobs again.
    if (refuse == QLatin1String("reject"))
        QCOMPARE(QProcess::execute(QStringLiteral("cupsaccept"), {queue}), 0);
    else
        QVERIFY(addThrowawayQueue(queue));
    print.dialogs.reset();
    const PrintOutcome next = print(word, Data + QStringLiteral("/second.rtf"));
    QVERIFY2(!next.stepFailed, qPrintable(next.reason + print.dialogs.messages().join(QLatin1Char('\n'))));
    // The same process group proves that no new office was started for the second print.
    QCOMPARE(word->officeProcessGroup(), group);
    QVERIFY(!processGroupGone(group));
    // The queue is disabled, so the second print's job stays there and exactly one job is
    // expected.
    QTRY_COMPARE_WITH_TIMEOUT(jobsOn(queue).size(), 1, 30000);
    QuitWordApp(word, print.clock);
}

void TestOfficeE2E::printerStoredInTheDocumentIsNeverPrintedOn()
{
    const QString paper = QStringLiteral("Velmorin_Test_Paper");
    m_throwawayQueues << paper;
    QVERIFY(addThrowawayQueue(paper));
    const QString source = m_dir->filePath(QStringLiteral("names its printer.odt"));
    // The document stores the throwaway queue as its printer, while the office's default stays the
    // PDF queue.
    QVERIFY(writeDocumentWithPrinter(source, QStringLiteral("Quillfeather stored its printer"), paper));
    auto word = createWord(); // the PDF printer is the default
    QVERIFY(word);
    const QString pdf = writeJob(QStringLiteral("stored.pdf"));

    WordPrint print;
    const PrintOutcome outcome = print(word, source);
    QVERIFY2(!outcome.stepFailed, qPrintable(print.dialogs.messages().join(QLatin1Char('\n'))));
    QuitWordApp(word, print.clock);

    QTRY_VERIFY_WITH_TIMEOUT(pdfText(pdf).contains(QStringLiteral("Quillfeather stored its printer")), PdfTimeoutMs);
    // No job may reach the stored printer; the PDF check above shows where the print went.
    QCOMPARE(jobsOn(paper), QStringList());
}

// The form's widgets are created and clicked, so a full application object is needed.
QTEST_MAIN(TestOfficeE2E)
#include "TestOfficeE2E.moc"
