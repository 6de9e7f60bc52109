// The companion PDF printer through the real queue: what a job gives, where it goes, how it fails. The test runs as
// root where it must (a small file system is mounted) and prints as an ordinary user: the printer takes no jobs of
// root.

#include "PrinterE2E.h"
#include "convert/PrinterSteering.h"
#include "platform/AppError.h"
#include "platform/linux/cups/CupsPrinters.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSizeF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <cups/cups.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PrinterE2E;

namespace {

// A sample document of our own in RTF: `text` on pages of `width` x `height` twips.
QByteArray rtf(const QString& text, int width, int height)
{
    QByteArray body;
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c != QLatin1Char('\\') && c != QLatin1Char('{') && c != QLatin1Char('}'))
            body += char(c.unicode());
        else
            body += "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
    }
    // Margins are 1440 twips (one inch) on each side, and \fs24 sets a 12-point font, counted in
    // half-points.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\paperw" + QByteArray::number(width) + "\\paperh" +
           QByteArray::number(height) + "\\margl1440\\margr1440\\margt1440\\margb1440\\f0\\fs24 " + body + "\\par}";
}

// The first page's size in points, as pdfinfo reports it ("595.304 x 841.89 pts (A4)").
QSizeF pageSize(const QString& fileName)
{
    // Splits pdfinfo's value on spaces: "595.304 x 841.89 pts (A4)" gives 595.304, x and 841.89,
    // so the width is parts[0] and the height parts[2]. With fewer than three parts, or no value
    // at all, the size is invalid.
    const QStringList parts = pdfInfo(fileName, QStringLiteral("Page size")).split(QLatin1Char(' '));
    return parts.size() >= 3 ? QSizeF(parts[0].toDouble(), parts[2].toDouble()) : QSizeF();
}

QString withoutWhitespace(QString text)
{
    // Lets the text of two PDFs be compared even where their line breaks and spacing differ.
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The whole of a file, to see that something was left as it was.
QByteArray digest(const QString& fileName)
{
    // SHA-256 of the file's bytes; comparing two digests shows whether the file changed.
    return QCryptographicHash::hash(readFile(fileName), QCryptographicHash::Sha256);
}

// Asks the scheduler for one attribute of the queue by IPP Get-Printer-Attributes and joins its
// values with commas. A failed request, or an attribute the queue lacks, gives an empty string.
QString printerAttribute(const char* name)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/printers/" + Queue.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
    QStringList values;
    // cupsDoRequest frees the request itself, so only the response is deleted here.
    if (ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {
        if (ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
            // Each value of a multi-valued attribute such as printer-state-reasons is read in
            // turn.
            for (int i = 0; i < ippGetCount(attr); ++i)
                values << QString::fromUtf8(ippGetString(attr, i, nullptr));
        }
        ippDelete(response);
    }
    return values.join(QLatin1Char(','));
}

// /proc/<pid>/stat's field 22 of a process: what a run's marker names.
QString startTimeOf(qint64 pid)
{
    const QString text = QString::fromLatin1(readFile(QStringLiteral("/proc/%1/stat").arg(pid)));
    // Index 19 after the command's closing parenthesis is field 22, the start time, which markRun
    // writes into the run marker.
    return text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).value(19);
}

// An RTF document whose three sections have other paper: A4, A5 and Letter.
QByteArray threePapers()
{
    // Widths and heights are in twips. Each \sect\sectd starts a section with default properties
    // and its own \pgwsxn/\pghsxn paper size.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\f0\\fs24 On A4 paper.\\par"
           "\\sect\\sectd\\pgwsxn8391\\pghsxn11906 On A5 paper.\\par"
           "\\sect\\sectd\\pgwsxn12240\\pghsxn15840 On Letter paper.\\par}";
}

} // namespace

class TestPdfPrinterE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void printersListHoldsThePdfWriter();
    void defaultPrinterSwitchesAndComesBack();
    void jobLandsAtOutputFileOwnedByTheSubmitter_data();
    void jobLandsAtOutputFileOwnedByTheSubmitter();
    void pdfJobIsKeptAsItIs_data();
    void pdfJobIsKeptAsItIs();
    void otherFormatsStillGiveAPdf_data();
    void otherFormatsStillGiveAPdf();
    void jobsInARowLandAtTheirOwnPaths();
    void unusableJobFailsWithAReasonAndTheNextJobWorks_data();
    void unusableJobFailsWithAReasonAndTheNextJobWorks();
    void cancelledJobLeavesNothingBehind();
    void withoutBypassSaveAsThePdfGoesToThePdfFolder();
    void fullDiskFailsTheJobWithoutAPartialPdf_data();
    void fullDiskFailsTheJobWithoutAPartialPdf();
    void pdfIsItsOwnersAlone_data();
    void pdfIsItsOwnersAlone();
    void statusLinesFromTheJobNeverReachTheScheduler_data();
    void statusLinesFromTheJobNeverReachTheScheduler();
    void officePrintKeepsTheTextOfEveryScript_data();
    void officePrintKeepsTheTextOfEveryScript();
    void jobsOfRootAreRefused();
    void aClientConfInTheBackendsHomeIsNeverRead();
    void ghostscriptCannotWritePastItsCap();
    void jobsOfALiveRunGoWhereItsValuesSay();
    void aRunThatWasKilledSteersNothing();
    void officePartsOfADocumentGoBesideIt();

private:
    /** Sends the file to the queue as the printing user and waits until the job has ended and the queue is idle;
        `jobId` stays 0 when that fails. */
    void printAndWait(const QString& file, int* jobId, const QString& title = QString(),
                      const QStringList& options = QStringList());
    void steer(const QString& outputFile);
    void setBypassSaveAs(const QString& value);
    QString write(const QString& name, const QByteArray& data);
    /** Marks a run of a live process of the printing user (m_run), with "Jobs" values. */
    bool markRun(const QMap<QString, QString>& jobs);
    /** Takes the marker and the values away, and ends the process. */
    void unmarkRun();

    // Reads and sets the printer list and the default printer under test.
    CupsPrinters m_printers;
    // A fresh folder for each test row, made in init() and handed to the printing user.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The LibreOffice profile for the whole test case. initTestCase gives it to the printing user,
    // so soffice run as that user can write it.
    QTemporaryDir m_profile;
    // The user whose jobs are printed.
    QString m_user;
    // That user's home, taken from the password database.
    QString m_home;
    // The process whose id and start time the run marker names; null while no run is marked.
    std::unique_ptr<QProcess> m_run;
};

void TestPdfPrinterE2E::initTestCase()
{
    // Every test needs the queue installed.
    if (!m_printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    // The backend looks the owner up in the password database, not in $HOME.
    m_user = printingUser();
    m_home = homeOf(m_user);
    if (m_home.isEmpty())
        QFAIL(qPrintable(QStringLiteral("The user %1 is missing: run the test through ctest, or make it with "
                                        "'bash %2 add'")
                             .arg(m_user, QStringLiteral(E2E_USER_SCRIPT))));
    QVERIFY(giveTo(m_user, m_profile.path()));
}

void TestPdfPrinterE2E::cleanupTestCase()
{
    // m_home is set only when initTestCase got past its checks, so printer values are touched only
    // then. BypassSaveAs goes back to "1", the value the other tests rely on.
    if (!m_home.isEmpty()) {
        unmarkRun();
        setBypassSaveAs(QStringLiteral("1"));
    }
}

void TestPdfPrinterE2E::init()
{
    // QTest calls init() before every row, so each row starts with an empty folder; replacing the
    // unique_ptr removes the previous one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Jobs run as the printing user, who must be able to write the PDF into this folder.
    QVERIFY(giveTo(m_user, m_dir->path()));
}

// jobId is cleared first because the QVERIFY2 checks return from this helper only; callers check
// jobId > 0 to stop the test. Each option becomes its own -o, and the file goes last.
void TestPdfPrinterE2E::printAndWait(const QString& file, int* jobId, const QString& title, const QStringList& options)
{
    *jobId = 0;
    QStringList args{QStringLiteral("lp"), QStringLiteral("-d"), Queue};
    if (!title.isEmpty())
        args << QStringLiteral("-t") << title;
    for (const QString& option : options)
        args << QStringLiteral("-o") << option;
    args << file;
    int exitCode = 0;
    const QString output = runAs(m_user, args, &exitCode);
    // lp prints the new job's id and jobIdIn reads it from the output; a non-positive id means the
    // submission failed.
    const int id = jobIdIn(output);
    QVERIFY2(exitCode == 0 && id > 0, qPrintable(output));
    // Waits until the job has ended and the queue is idle, so the next job or check sees the job's
    // final state.
    QVERIFY2(waitForJob(id), "the job did not end");
    *jobId = id;
}

void TestPdfPrinterE2E::steer(const QString& outputFile)
{
    // As in printAndWait, a failed QVERIFY here only leaves this helper; the failure is still
    // recorded for the test.
    QVERIFY(PrinterE2E::steer(m_user, outputFile));
}

void TestPdfPrinterE2E::setBypassSaveAs(const QString& value)
{
    QVERIFY(setPrinterValue(m_user, QStringLiteral("BypassSaveAs"), value));
}

QString TestPdfPrinterE2E::write(const QString& name, const QByteArray& data)
{
    const QString fileName = m_dir->filePath(name);
    // The file is written as the printing user; an empty name comes back when that fails.
    return writeAs(m_user, fileName, data) ? fileName : QString();
}

bool TestPdfPrinterE2E::markRun(const QMap<QString, QString>& jobs)
{
    // A process of the user's own stands for the run.
    m_run = std::make_unique<QProcess>();
    // When the test already runs as the printing user, a plain sleep is enough.
    if (uidOf(m_user) == ::getuid()) {
        m_run->start(QStringLiteral("sleep"), {QStringLiteral("600")});
    } else {
        // setpriv becomes the sleep in place: the process id stays.
        m_run->start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=") + m_user, QStringLiteral("--regid=") + m_user,
                      QStringLiteral("--clear-groups"), QStringLiteral("sleep"), QStringLiteral("600")});
    }
    if (!m_run->waitForStarted())
        return false;
    const qint64 pid = m_run->processId();
    // Polls /proc every 20 ms, for up to 5 s, until the process's command is sleep. That is, it
    // waits until setpriv has executed it, so the process runs with the user's ids before the
    // marker names it.
    for (int waited = 0; readFile(QStringLiteral("/proc/%1/comm").arg(pid)) != "sleep\n"; waited += 20) {
        if (waited > 5000)
            return false;
        QTest::qWait(20);
    }
    // Old Jobs values are removed first, so only the given map is in force.
    deletePrinterValue(m_user, QStringLiteral("Jobs"));
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        // Each map entry becomes a value under Jobs, with the job name as key and the PDF path as
        // data; any failure stops the marking and returns false.
        if (!setPrinterValue(m_user, it.key(), it.value(), QStringLiteral("Jobs")))
            return false;
    }
    // The marker is written last, as "pid starttime", and only once the process and the Jobs
    // values are in place.
    return setPrinterValue(m_user, QStringLiteral("Run"), QStringLiteral("%1 %2").arg(pid).arg(startTimeOf(pid)));
}

void TestPdfPrinterE2E::unmarkRun()
{
    // Removes the marker and the Jobs values. Then the process, if any, is killed and awaited, so
    // a later test starts with no run.
    deletePrinterValue(m_user, QString(), QStringLiteral("Run"));
    deletePrinterValue(m_user, QStringLiteral("Jobs"));
    if (m_run) {
        m_run->kill();
        m_run->waitForFinished();
        m_run.reset();
    }
}

void TestPdfPrinterE2E::printersListHoldsThePdfWriter()
{
    // The PDF writer is listed under its device name and maps to the queue the tests print to.
    const QStringList names = m_printers.deviceNames();
    QVERIFY2(names.contains(QStringLiteral("Tamberlyn PDF Writer")), qPrintable(names.join(QLatin1Char(','))));
    QCOMPARE(m_printers.queueName(PdfPrinterName), Queue);
}

void TestPdfPrinterE2E::defaultPrinterSwitchesAndComesBack()
{
    // The current default is saved so the test can put it back at the end.
    const QString saved = m_printers.defaultPrinter();
    m_printers.setDefaultPrinter(PdfPrinterName);
    QCOMPARE(m_printers.defaultPrinter(), PdfPrinterName);
    // lpoptions shows what the office sees as the default.
    QVERIFY(run(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(Queue));

    // Setting an unknown printer throws AppError and leaves the default as it was.
    QVERIFY_THROWS_EXCEPTION(AppError, m_printers.setDefaultPrinter(QStringLiteral("No Such Printer 42")));
    QCOMPARE(m_printers.defaultPrinter(), PdfPrinterName);

    // Without a default of the user's own, the scheduler's own default (here none) shows through.
    m_printers.setDefaultPrinter(QString());
    QVERIFY(!run(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(Queue));
    m_printers.setDefaultPrinter(saved); // an empty name gives back "no default"
    QCOMPARE(m_printers.defaultPrinter(), saved);
}

void TestPdfPrinterE2E::jobLandsAtOutputFileOwnedByTheSubmitter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pages");

    QTest::newRow("one page") << QStringLiteral("one.pdf") << 1;
    // Spaces, double quotes and a percent sign must reach the file name unchanged.
    QTest::newRow("three pages, spaces and quotes") << QStringLiteral("my \"quoted\" 100% file.pdf") << 3;
}

void TestPdfPrinterE2E::jobLandsAtOutputFileOwnedByTheSubmitter()
{
    QFETCH(QString, name);
    QFETCH(int, pages);

    const QString target = m_dir->filePath(name);
    steer(target);
    int jobId = 0;
    // The PostScript job holds the given number of pages, each with its page number in its text.
    printAndWait(write(QStringLiteral("job.ps"), postScript(QStringLiteral("Velmorin e2e"), pages)), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);

    QVERIFY(QFile::exists(target));
    // The PDF belongs to the submitting user, not to the scheduler's user.
    QCOMPARE(QFileInfo(target).ownerId(), uidOf(m_user));
    QCOMPARE(pdfInfo(target, QStringLiteral("Pages")), QString::number(pages));
    const QString text = pdfText(target);
    for (int n = 1; n <= pages; ++n)
        QVERIFY2(text.contains(QStringLiteral("Velmorin e2e page %1").arg(n)), qPrintable(text));
    // Only the PDF is left in the folder: no temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("job.ps"), name}));
}

void TestPdfPrinterE2E::pdfJobIsKeptAsItIs_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("pageSize");

    // The queue's own paper is A4: other sizes stay what they are all the same, to the fraction of a point.
    QTest::newRow("one A4 page") << 1 << QStringLiteral("595") << QStringLiteral("842")
                                 << QStringLiteral("595 x 842 pts (A4)");
    // The expected strings show pdfinfo naming Letter "(letter)" and giving no name to the odd
    // sizes.
    QTest::newRow("three Letter pages") << 3 << QStringLiteral("612") << QStringLiteral("792")
                                        << QStringLiteral("612 x 792 pts (letter)");
    QTest::newRow("A5 page") << 1 << QStringLiteral("419.53") << QStringLiteral("595.28")
                             << QStringLiteral("419.53 x 595.28 pts");
    QTest::newRow("landscape page of an odd size")
        << 1 << QStringLiteral("700.5") << QStringLiteral("400.25") << QStringLiteral("700.5 x 400.25 pts");
}

void TestPdfPrinterE2E::pdfJobIsKeptAsItIs()
{
    QFETCH(int, pages);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, pageSize);

    const QString target = m_dir->filePath(QStringLiteral("kept.pdf"));
    steer(target);
    // The job is a PDF with the row's page size; it is kept to compare with the output byte for
    // byte.
    const QByteArray document = pdf(QStringLiteral("Velmorin PDF"), pages, width, height);
    int jobId = 0;
    printAndWait(write(QStringLiteral("job.pdf"), document), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);

    // Byte for byte: neither CUPS nor Ghostscript rewrote it on the way.
    QCOMPARE(readFile(target), document);
    QCOMPARE(pdfInfo(target, QStringLiteral("Page size")), pageSize);
    // The folder holds only the job and its output.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("job.pdf"), QStringLiteral("kept.pdf")}));
}

void TestPdfPrinterE2E::otherFormatsStillGiveAPdf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");  // expected in the PDF; empty: none
    QTest::addColumn<QString>("maker"); // expected in its Producer

    QTest::newRow("PostScript through Ghostscript")
        << QStringLiteral("job.ps") << postScript(QStringLiteral("From PostScript"), 1)
        << QStringLiteral("From PostScript page 1") << QStringLiteral("Ghostscript");
    // (CUPS' text filter embeds its font without a character map, so its text cannot be read back.)
    QTest::newRow("plain text") << QStringLiteral("job.txt") << QByteArray("Velmorin plain text job\n") << QString()
                                << QString();
    // A 120 x 80 PNG in one colour, made in memory. With no expected text or producer, only its
    // page count is checked.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QTest::newRow("PNG image") << QStringLiteral("job.png") << png << QString() << QString();
}

void TestPdfPrinterE2E::otherFormatsStillGiveAPdf()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QFETCH(QString, maker);

    const QString target = m_dir->filePath(QStringLiteral("out.pdf"));
    steer(target);
    int jobId = 0;
    printAndWait(write(name, data), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QCOMPARE(pdfInfo(target, QStringLiteral("Pages")), QStringLiteral("1"));
    // An empty text or maker skips its check.
    if (!text.isEmpty())
        QVERIFY2(pdfText(target).contains(text), qPrintable(pdfText(target)));
    if (!maker.isEmpty())
        QVERIFY2(pdfInfo(target, QStringLiteral("Producer")).contains(maker),
                 qPrintable(pdfInfo(target, QStringLiteral("Producer"))));
}

void TestPdfPrinterE2E::jobsInARowLandAtTheirOwnPaths()
{
    const QString first = m_dir->filePath(QStringLiteral("first.pdf"));
    const QString second = m_dir->filePath(QStringLiteral("sub/second.pdf"));
    // The sub folder is made by this process after init() handed the folder over, so giveTo runs
    // again.
    QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));
    QVERIFY(giveTo(m_user, m_dir->path()));

    steer(first);
    int jobId = 0;
    printAndWait(write(QStringLiteral("first.ps"), postScript(QStringLiteral("First"), 1)), &jobId);
    QVERIFY(jobId > 0);
    // Steering changes between the two jobs, and the second PDF must not hold the first's text.
    steer(second);
    printAndWait(write(QStringLiteral("second.pdf"), pdf(QStringLiteral("Second"), 2)), &jobId);
    QVERIFY(jobId > 0);

    QVERIFY(pdfText(first).contains(QStringLiteral("First page 1")));
    const QString text = pdfText(second);
    QVERIFY(text.contains(QStringLiteral("Second page 2")));
    QVERIFY(!text.contains(QStringLiteral("First")));
}

void TestPdfPrinterE2E::unusableJobFailsWithAReasonAndTheNextJobWorks_data()
{
    QTest::addColumn<QString>("outputFile");
    QTest::addColumn<QString>("job"); // file name: .ps or .pdf
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("reason"); // the job's printer-state-message, also in the scheduler's log

    // The %1 in a path is replaced with this row's folder; the relative path has none and stays
    // relative.
    const QByteArray page = postScript(QStringLiteral("Lost"), 1);
    const QByteArray whole = pdf(QStringLiteral("Cut short"), 3);
    QTest::newRow("missing folder") << QStringLiteral("%1/no/such/folder/a.pdf") << QStringLiteral("job.ps") << page
                                    << QStringList() << QStringLiteral("The folder for the PDF does not exist");
    QTest::newRow("relative path") << QStringLiteral("relative/a.pdf") << QStringLiteral("job.ps") << page
                                   << QStringList()
                                   << QStringLiteral("The PDF path set for the printer is not a full path");
    // Valid PostScript up to an operator that does not exist, so Ghostscript stops with an error.
    QTest::newRow("Ghostscript fails") << QStringLiteral("%1/broken.pdf") << QStringLiteral("job.ps")
                                       << QByteArray("%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                                     "72 700 moveto (Broken) show\nnosuchoperator\nshowpage\n")
                                       << QStringList() << QStringLiteral("The document could not be converted");
    // The first two thirds of a three-page PDF.
    QTest::newRow("PDF cut short") << QStringLiteral("%1/cut.pdf") << QStringLiteral("job.pdf")
                                   << whole.left(whole.size() * 2 / 3) << QStringList()
                                   << QStringLiteral("The document is not a complete PDF");
    // An endless loop, with the time-limit job option set to 3, so the job fails long before the
    // test's own wait runs out.
    QTest::newRow("PostScript that never ends")
        << QStringLiteral("%1/endless.pdf") << QStringLiteral("job.ps") << QByteArray("%!PS\n{ 1 pop } loop\n")
        << QStringList{QStringLiteral("tamberlyn-time-limit=3")}
        << QStringLiteral("The document took too long to convert");
}

void TestPdfPrinterE2E::unusableJobFailsWithAReasonAndTheNextJobWorks()
{
    QFETCH(QString, outputFile);
    QFETCH(QString, job);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, options);
    QFETCH(QString, reason);

    // Fills in the folder only for rows whose path holds the placeholder.
    if (outputFile.contains(QStringLiteral("%1")))
        outputFile = outputFile.arg(m_dir->path());
    steer(outputFile);
    int failed = 0;
    printAndWait(write(job, data), &failed, QString(), options);
    QVERIFY(failed > 0);
    // Every row's job must be aborted, not just left unprinted.
    QCOMPARE(jobState(failed), IPP_JSTATE_ABORTED);
    // A plain reason that names no path: other users see it.
    QCOMPARE(jobAttribute(failed, "job-printer-state-message"), reason);
    QFile log(QStringLiteral("/var/log/cups/error_log"));
    // The log is checked only when this process can read it. Some error line (E) must carry this
    // job's "[Job N] " tag and hold the reason.
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray tag = "[Job " + QByteArray::number(failed) + "] ";
        bool found = false;
        for (const QByteArray& line : log.readAll().split('\n'))
            found = found || (line.startsWith("E ") && line.contains(tag) && line.contains(reason.toUtf8()));
        QVERIFY2(found, "the reason is in the CUPS error log");
    }
    // No PDF, not even a partial one, is left at the target.
    QVERIFY(!QFile::exists(outputFile));
    // No temporary file is left behind, nor Ghostscript.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{job});
    // No Ghostscript is left running after the failure.
    QVERIFY(!ghostscriptRuns());

    // A following job to the same queue must still complete: a failed job does not stop the queue.
    const QString next = m_dir->filePath(QStringLiteral("next.pdf"));
    steer(next);
    int jobId = 0;
    // The job file is named next.pdf.job, so it does not take the target's name in the same
    // folder.
    printAndWait(write(QStringLiteral("next.pdf.job"), pdf(QStringLiteral("Next"), 1)), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(QFile::exists(next));
}

void TestPdfPrinterE2E::cancelledJobLeavesNothingBehind()
{
    const QString target = m_dir->filePath(QStringLiteral("cancelled.pdf"));
    steer(target);
    int exitCode = 0;
    // Submitted with lp directly, not through printAndWait, because the job must be cancelled
    // while it runs; the endless PostScript keeps Ghostscript busy.
    const QString output = runAs(
        m_user,
        {QStringLiteral("lp"), QStringLiteral("-d"), Queue, write(QStringLiteral("job.ps"), "%!PS\n{ 1 pop } loop\n")},
        &exitCode);
    const int jobId = jobIdIn(output);
    QVERIFY2(exitCode == 0 && jobId > 0, qPrintable(output));
    // Cancelled by its owner while Ghostscript works.
    QTRY_VERIFY_WITH_TIMEOUT(ghostscriptRuns(), JobTimeoutMs);
    // cancel runs as the job's owner.
    runAs(m_user, {QStringLiteral("cancel"), QString::number(jobId)}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(waitForJob(jobId));
    QCOMPARE(jobState(jobId), IPP_JSTATE_CANCELED);
    // Ghostscript must end with the cancel; QTRY_VERIFY waits up to its default timeout.
    QTRY_VERIFY(!ghostscriptRuns());
    QVERIFY(!QFile::exists(target));
    // Only the job file remains: no PDF and no temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("job.ps")});
}

void TestPdfPrinterE2E::withoutBypassSaveAsThePdfGoesToThePdfFolder()
{
    // The process id makes the name unique, so it cannot clash with a PDF already in the user's
    // PDF folder. With pid 4321, the title /some/dir/…-4321 report.rtf must land as
    // m_home/PDF/…-4321 report.pdf: the title's folder is dropped and .rtf becomes .pdf.
    const QString unique = QStringLiteral("velmorin-e2e-%1").arg(QCoreApplication::applicationPid());
    const QString expected = m_home + QStringLiteral("/PDF/") + unique + QStringLiteral(" report.pdf");
    // A file left by an earlier run would pass the check, so it is removed first.
    QFile::remove(expected);
    const QString notHere = m_dir->filePath(QStringLiteral("not-here.pdf"));
    // OutputFile is set, but with BypassSaveAs "0" the job must leave it alone.
    steer(notHere);
    setBypassSaveAs(QStringLiteral("0"));

    int jobId = 0;
    printAndWait(write(QStringLiteral("job.pdf"), pdf(QStringLiteral("Folder"), 1)), &jobId,
                 QStringLiteral("/some/dir/") + unique + QStringLiteral(" report.rtf"));
    // BypassSaveAs is restored before any check, since a failed check returns from the test at
    // once; cleanupTestCase restores it as well.
    setBypassSaveAs(QStringLiteral("1"));
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(!QFile::exists(notHere));
    QVERIFY2(QFile::exists(expected), qPrintable(expected));
    QVERIFY(pdfText(expected).contains(QStringLiteral("Folder page 1")));
    QFile::remove(expected);
}

void TestPdfPrinterE2E::fullDiskFailsTheJobWithoutAPartialPdf_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QByteArray>("data");

    // Both documents are larger than the 4 KiB file system mounted below.
    QTest::newRow("PostScript") << QStringLiteral("job.ps") << postScript(QStringLiteral("Too big for the disk"), 6);
    QTest::newRow("PDF") << QStringLiteral("job.pdf") << pdf(QStringLiteral("Too big for the disk"), 40);
}

void TestPdfPrinterE2E::fullDiskFailsTheJobWithoutAPartialPdf()
{
    QFETCH(QString, job);
    QFETCH(QByteArray, data);

    // A file system smaller than the PDF.
    const QString tiny = m_dir->filePath(QStringLiteral("tiny"));
    QVERIFY(QDir().mkpath(tiny));
    int exitCode = 0;
    // A 4 KiB tmpfs owned by the printing user, so the job may write there but runs out of room;
    // mounting needs root.
    const QString output =
        run(QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
             QStringLiteral("size=4k,mode=0755,uid=%1").arg(uidOf(m_user)), QStringLiteral("tmpfs"), tiny},
            &exitCode);
    if (exitCode != 0)
        QFAIL(qPrintable(QStringLiteral("a small file system cannot be mounted here (run as root): ") + output));
    // Unmounts on every way out of the test, a failed check included.
    const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {tiny}); });

    const QString target = tiny + QStringLiteral("/big.pdf");
    steer(target);
    int jobId = 0;
    printAndWait(write(job, data), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_ABORTED);
    QCOMPARE(jobAttribute(jobId, "job-printer-state-message"), QStringLiteral("The disk is full"));
    QVERIFY(!QFile::exists(target));
    // No partial PDF and no temporary file is left on the small file system.
    QCOMPARE(QDir(tiny).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestPdfPrinterE2E::pdfIsItsOwnersAlone_data()
{
    QTest::addColumn<int>("folderMode");

    // Whoever may read the folder, the PDF is its owner's alone (Velmorin gives its own PDFs what the umask allows).
    QTest::newRow("shared like /tmp (sticky, everyone writes)") << 01777;
    QTest::newRow("everyone writes") << 0777;
    QTest::newRow("sticky only") << 01755;
    QTest::newRow("the user's own folder, open to all") << 0755;
}

void TestPdfPrinterE2E::pdfIsItsOwnersAlone()
{
    QFETCH(int, folderMode);

    const QString folder = m_dir->filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(giveTo(m_user, folder));
    // The mode is set after giveTo, so the folder has exactly the row's mode.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const QString target = folder + QStringLiteral("/out.pdf");
    steer(target);
    int jobId = 0;
    printAndWait(write(QStringLiteral("job.pdf"), pdf(QStringLiteral("Mode"), 1)), &jobId);
    QVERIFY(jobId > 0);
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits. The PDF must be 0600 whatever
    // the folder's mode.
    QCOMPARE(int(st.st_mode & 07777), 0600);
}

void TestPdfPrinterE2E::statusLinesFromTheJobNeverReachTheScheduler_data()
{
    QTest::addColumn<QString>("outputFileName");
    QTest::addColumn<QByteArray>("postScript");

    // Each of these lines, reaching the scheduler as the backend's own, would change the queue.
    const QByteArray lines = "PPD: TamberlynInjected=yes\nSTATE: +cpw2-injected-report\n"
                             "ATTR: marker-names=Injected\nERROR: Injected\n";
    QByteArray printing = "%!PS\n";
    // Each line becomes a PostScript print to Ghostscript's output, with a newline before and
    // after so it stands on a line of its own. The C++ "\\n" is \n inside the PostScript string.
    for (const QByteArray& line : lines.split('\n')) {
        if (!line.isEmpty())
            printing += "(\\n" + line + "\\n) print flush\n";
    }
    printing += "/Helvetica findfont 20 scalefont setfont 72 700 moveto (Talking) show showpage\n";
    QTest::newRow("PostScript that prints them") << QStringLiteral("talking.pdf") << printing;
    // Here the lines sit in the PDF path itself, after a newline, and the PDF must still be
    // written at that exact name.
    QTest::newRow("OutputFile that holds them")
        << QString::fromLatin1("talking.pdf\n" + lines) << postScript(QStringLiteral("Talking"), 1);
}

void TestPdfPrinterE2E::statusLinesFromTheJobNeverReachTheScheduler()
{
    QFETCH(QString, outputFileName);
    QFETCH(QByteArray, postScript);

    const QString ppd = QStringLiteral("/etc/cups/ppd/%1.ppd").arg(Queue);
    // The PPD's digest and the printer's state reasons are taken before the job, to compare with
    // after it.
    const QByteArray ppdBefore = digest(ppd);
    const QString reasonsBefore = printerAttribute("printer-state-reasons");
    const QString target = m_dir->filePath(outputFileName);
    steer(target);
    int jobId = 0;
    printAndWait(write(QStringLiteral("job.ps"), postScript), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    // The job itself must still print.
    QVERIFY2(pdfText(target).contains(QStringLiteral("Talking")), qPrintable(target));

    QCOMPARE(digest(ppd), ppdBefore);
    QVERIFY(!readFile(ppd).contains("Injected"));
    QCOMPARE(printerAttribute("printer-state-reasons"), reasonsBefore);
    // None of the injected values may show in the printer's marker names or its state message.
    QVERIFY(!printerAttribute("marker-names").contains(QStringLiteral("Injected")));
    QVERIFY(!printerAttribute("printer-state-message").contains(QStringLiteral("Injected")));
}

void TestPdfPrinterE2E::officePrintKeepsTheTextOfEveryScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // twips
    QTest::addColumn<int>("height");

    // Paper sizes in twips: Letter is 8.5 x 11 inches (12240 / 1440 = 8.5), and A4 is 210 x 297
    // mm.
    constexpr int LetterWidth = 12240, LetterHeight = 15840, A4Width = 11906, A4Height = 16838;
    QTest::newRow("Latin with accents, Letter")
        << QStringLiteral("Größere Café-Crème: naïve façade in São Paulo, Ærøskøbing, Łódź; žluťoučký kůň.")
        << LetterWidth << LetterHeight;
    QTest::newRow("Japanese, A4") << QStringLiteral("日本語の文書を印刷します。今日の東京は晴れです。") << A4Width
                                  << A4Height;
    QTest::newRow("Chinese") << QStringLiteral("这是一份中文文件。我们明天去北京看长城。") << A4Width << A4Height;
    QTest::newRow("Korean") << QStringLiteral("한국어 문서를 인쇄합니다. 오늘 서울의 날씨가 좋습니다.") << A4Width
                            << A4Height;
    QTest::newRow("Arabic") << QStringLiteral("هذا مستند قصير باللغة العربية للطباعة.") << A4Width << A4Height;
    QTest::newRow("Hindi") << QStringLiteral("यह हिंदी में एक छोटा दस्तावेज़ है। नमस्ते दुनिया।") << LetterWidth << LetterHeight;
}

void TestPdfPrinterE2E::officePrintKeepsTheTextOfEveryScript()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, height);

    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QFAIL("LibreOffice (soffice) is missing: run the README's set-up first");
    // The RTF is written as the printing user.
    const QString source = write(QStringLiteral("sample.rtf"), rtf(text, width, height));
    // soffice takes its profile as a file URL; the test's own profile keeps it apart from the
    // user's.
    const QString profile = QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile.path()).toString();

    // LibreOffice's own export of the same file is the measure.
    const QString exported = m_dir->filePath(QStringLiteral("export"));
    int exitCode = 0;
    // The PDF export of the same RTF, made with a longer timeout, is what the printed PDF is
    // compared against.
    QString output =
        runAs(m_user,
              {QStringLiteral("soffice"), profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
               QStringLiteral("pdf"), QStringLiteral("--outdir"), exported, source},
              &exitCode, 120000);
    const QString reference = exported + QStringLiteral("/sample.pdf");
    QVERIFY2(exitCode == 0 && QFile::exists(reference), qPrintable(output));

    const QString target = m_dir->filePath(QStringLiteral("printed.pdf"));
    steer(target);
    // --pt prints the document to the queue, and steer() has already set the target.
    output =
        runAs(m_user,
              {QStringLiteral("soffice"), profile, QStringLiteral("--headless"), QStringLiteral("--pt"), Queue, source},
              &exitCode, 120000);
    QVERIFY2(exitCode == 0, qPrintable(output));
    // soffice may return before the job is done, so the test waits for the PDF to appear.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), JobTimeoutMs);

    const QString expected = withoutWhitespace(pdfText(reference));
    // The export must hold the first six non-space characters of the text. Otherwise the
    // comparison below could match two PDFs that had both lost it.
    QVERIFY2(expected.contains(withoutWhitespace(text).left(6)), qPrintable(expected));
    // Whitespace is dropped on both sides, so only the characters themselves must match.
    QCOMPARE(withoutWhitespace(pdfText(target)), expected);
    QCOMPARE(pdfInfo(target, QStringLiteral("Pages")), pdfInfo(reference, QStringLiteral("Pages")));
    // The office prints on the printer's paper of the document's size: A4 is the PPD's 595 x 842 points where the
    // document says 595.3 x 841.9.
    const QSizeF printed = pageSize(target);
    const QSizeF own = pageSize(reference);
    // Sizes must agree within one point: 595 x 842 against 595.3 x 841.9 differs by less than 0.4.
    QVERIFY2(std::abs(printed.width() - own.width()) < 1 && std::abs(printed.height() - own.height()) < 1,
             qPrintable(pdfInfo(target, QStringLiteral("Page size")) + QStringLiteral(" against ") +
                        pdfInfo(reference, QStringLiteral("Page size"))));
}

void TestPdfPrinterE2E::jobsOfRootAreRefused()
{
    // The job must be submitted by root itself.
    if (::getuid() != 0)
        QFAIL("This test prints as root: run it as root");
    // Root's own key names a target; the job must not write it.
    const passwd* pw = ::getpwuid(0);
    QVERIFY(pw);
    // Root's registry files, which FileRegistryStore uses below to point root's OutputFile at the
    // target with BypassSaveAs "1".
    const QString rootHive = QString::fromLocal8Bit(pw->pw_dir) + QStringLiteral("/.config/Tamberlyn/registry");
    FileRegistryStore rootRegistry(rootHive, rootHive + QStringLiteral("/machine"));
    const QString target = m_dir->filePath(QStringLiteral("root.pdf"));
    // Root's values go back as they were.
    const QByteArray hiveBefore = readFile(rootHive + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    const bool hadHive = QFileInfo::exists(rootHive + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    const auto restore = qScopeGuard([&] {
        if (hadHive)
            writeFile(rootHive + QStringLiteral("/HKEY_CURRENT_USER.reg"), hiveBefore);
        else
            QFile::remove(rootHive + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    });
    RegKey key = 0;
    QCOMPARE(rootRegistry.createKey(Hive::CurrentUser, QStringLiteral("Software\\Tamberlyn PDF Writer"), &key), RegOk);
    QCOMPARE(rootRegistry.setStringValue(key, QStringLiteral("OutputFile"), target), RegOk);
    QCOMPARE(rootRegistry.setStringValue(key, QStringLiteral("BypassSaveAs"), QStringLiteral("1")), RegOk);
    rootRegistry.closeKey(key);

    int exitCode = 0;
    // lp runs as this process, root, and not through runAs.
    const QString output =
        run(QStringLiteral("lp"),
            {QStringLiteral("-d"), Queue, write(QStringLiteral("job.pdf"), pdf(QStringLiteral("Root"), 1))}, &exitCode);
    const int jobId = jobIdIn(output);
    QVERIFY2(exitCode == 0 && jobId > 0, qPrintable(output));
    QVERIFY(waitForJob(jobId));
    // The job is aborted with a plain reason, and the target is never written.
    QCOMPARE(jobState(jobId), IPP_JSTATE_ABORTED);
    QCOMPARE(jobAttribute(jobId, "job-printer-state-message"),
             QStringLiteral("The PDF printer does not print jobs of root"));
    QVERIFY(!QFile::exists(target));
}

void TestPdfPrinterE2E::aClientConfInTheBackendsHomeIsNeverRead()
{
    // cupsd gives backends a HOME that the lp user may write. A client.conf there that never gives an answer (a
    // FIFO without a writer) would hold every job of the queue for as long as whoever reads it as root waits.
    const QString dotCups = QStringLiteral("/var/spool/cups/tmp/.cups");
    // The folder is removed at the end, so the test refuses to start while one already exists.
    QVERIFY2(!QFileInfo::exists(dotCups), "a .cups folder is already in cupsd's temporary folder");
    QVERIFY(QDir().mkpath(dotCups));
    const auto removeIt = qScopeGuard([&] { QDir(dotCups).removeRecursively(); });
    // A FIFO with no writer: opening it for reading waits until someone writes, so a backend that
    // read it would never finish.
    QCOMPARE(::mkfifo(QFile::encodeName(dotCups + QStringLiteral("/client.conf")).constData(), 0644), 0);

    const QString target = m_dir->filePath(QStringLiteral("local.pdf"));
    steer(target);
    int jobId = 0;
    printAndWait(write(QStringLiteral("job.pdf"), pdf(QStringLiteral("Local"), 1)), &jobId);
    QVERIFY(jobId > 0);
    // The job completes, so the backend did not read that client.conf.
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(QFile::exists(target));
}

void TestPdfPrinterE2E::ghostscriptCannotWritePastItsCap()
{
    // The job fills a file in its temporary folder 64 KiB at a time until a write fails, makes room again for
    // Ghostscript's own temporary files, and shows how far it got.
    const QByteArray document = "%!PS\n"
                                "/n 0 def /chunk 65535 string def\n"
                                "null (w) .tempfile /f exch def /name exch def\n"
                                "{ { f chunk writestring /n n 1 add def n 20000 ge { exit } if } loop } stopped pop\n"
                                "{ f closefile } stopped pop { name deletefile } stopped pop\n"
                                "/Helvetica findfont 20 scalefont setfont 72 700 moveto\n"
                                "(Wrote ) show n 20 string cvs show ( chunks) show showpage\n";
    const QString target = m_dir->filePath(QStringLiteral("filled.pdf"));
    steer(target);
    int jobId = 0;
    // The job opens a Ghostscript temporary file and writes 65535-byte strings to it, up to 20000
    // times, counting in n only the writes that succeed. stopped catches the failing write, and
    // the file is closed and deleted before the page shows n.
    printAndWait(write(QStringLiteral("fill.ps"), document), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    const QRegularExpressionMatch wrote =
        QRegularExpression(QStringLiteral("Wrote (\\d+) chunks")).match(pdfText(target));
    QVERIFY2(wrote.hasMatch(), qPrintable(pdfText(target)));
    // 20 000 chunks are 1.3 GB; the cap is 256 MiB, and the space vanished with the job.
    const qint64 written = wrote.captured(1).toLongLong() * 65535;
    QVERIFY2(written > 0 && written <= 256LL * 1024 * 1024, qPrintable(wrote.captured(0)));
    // Ghostscript has ended along with the job.
    QVERIFY(!ghostscriptRuns());
}

void TestPdfPrinterE2E::jobsOfALiveRunGoWhereItsValuesSay()
{
    const QString first = m_dir->filePath(QStringLiteral("first.pdf"));
    const QString second = m_dir->filePath(QStringLiteral("sub/second.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));
    QVERIFY(giveTo(m_user, m_dir->path()));
    // The slot is set too, to show that a live run's jobs never go there.
    const QString slot = m_dir->filePath(QStringLiteral("slot.pdf"));
    steer(slot);
    QVERIFY(markRun({{QStringLiteral("my letter 2.rtf"), first}, {QStringLiteral("second.rtf"), second}}));
    const auto unmark = qScopeGuard([&] { unmarkRun(); });
    const QString unique = QStringLiteral("velmorin-e2e-%1 other.rtf").arg(QCoreApplication::applicationPid());
    // QString(unique) copies the title because replace changes its string in place. The unexpected
    // job goes to the PDF folder under its title, with .rtf turned into .pdf.
    const QString unexpected =
        m_home + QStringLiteral("/PDF/") + QString(unique).replace(QStringLiteral(".rtf"), QStringLiteral(".pdf"));
    QFile::remove(unexpected);

    // Two documents in flight at once, a later part of the first, and a job the run does not expect.
    const QList<QPair<QString, QString>> jobs{{QStringLiteral("my letter 2.rtf"), QStringLiteral("First")},
                                              {QStringLiteral("second.rtf"), QStringLiteral("Second")},
                                              {QStringLiteral("my letter 2.rtf 1"), QStringLiteral("Part one")},
                                              {unique, QStringLiteral("Unexpected")}};
    // Each job waits for the one before it to end, so job.pdf can be rewritten for the next.
    for (const auto& [title, text] : jobs) {
        int jobId = 0;
        printAndWait(write(QStringLiteral("job.pdf"), pdf(text, 1)), &jobId, title);
        QVERIFY(jobId > 0);
        QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    }
    QVERIFY(pdfText(first).contains(QStringLiteral("First page 1")));
    QVERIFY(pdfText(second).contains(QStringLiteral("Second page 1")));
    // Part 1 of "my letter 2.rtf" lands beside the first document, with .part1 added.
    QVERIFY(pdfText(first + QStringLiteral(".part1")).contains(QStringLiteral("Part one page 1")));
    QVERIFY2(pdfText(unexpected).contains(QStringLiteral("Unexpected page 1")), qPrintable(unexpected));
    QVERIFY(!QFile::exists(slot));
    QFile::remove(unexpected);
}

void TestPdfPrinterE2E::aRunThatWasKilledSteersNothing()
{
    const QString slot = m_dir->filePath(QStringLiteral("slot.pdf"));
    const QString document = m_dir->filePath(QStringLiteral("report.pdf"));
    steer(slot);
    QVERIFY(markRun({{QStringLiteral("report.rtf"), document}}));
    const auto unmark = qScopeGuard([&] { unmarkRun(); });
    // The run is killed and leaves its marker behind.
    m_run->kill();
    QVERIFY(m_run->waitForFinished());
    const QString title = QStringLiteral("velmorin-e2e-%1 report.rtf").arg(QCoreApplication::applicationPid());
    // The job's title is added to Jobs after the kill; a live run would steer this job to
    // document.
    QVERIFY(setPrinterValue(m_user, title, document, QStringLiteral("Jobs")));
    const QString expected =
        m_home + QStringLiteral("/PDF/") + QString(title).replace(QStringLiteral(".rtf"), QStringLiteral(".pdf"));
    QFile::remove(expected);

    int jobId = 0;
    printAndWait(write(QStringLiteral("job.pdf"), pdf(QStringLiteral("Stale"), 1)), &jobId, title);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    // A stale run steers nothing: neither the slot nor the Jobs path gets the PDF, which goes to
    // the PDF folder instead.
    QVERIFY(!QFile::exists(slot));
    QVERIFY(!QFile::exists(document));
    QVERIFY2(pdfText(expected).contains(QStringLiteral("Stale page 1")), qPrintable(expected));
    QFile::remove(expected);
}

void TestPdfPrinterE2E::officePartsOfADocumentGoBesideIt()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QFAIL("LibreOffice (soffice) is missing: run the README's set-up first");
    // The office splits a document whose paper changes into jobs "papers.rtf", "papers.rtf 1", "papers.rtf 2".
    const QString source = write(QStringLiteral("papers.rtf"), threePapers());
    const QString target = m_dir->filePath(QStringLiteral("out/papers.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QVERIFY(giveTo(m_user, m_dir->path()));
    // The slot is set, so its absence at the end shows the parts passed it by.
    steer(m_dir->filePath(QStringLiteral("slot.pdf")));
    // Jobs names only the whole document; the parts are found from its name.
    QVERIFY(markRun({{QStringLiteral("papers.rtf"), target}}));
    const auto unmark = qScopeGuard([&] { unmarkRun(); });

    const QString profile = QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile.path()).toString();
    int exitCode = 0;
    const QString output =
        runAs(m_user,
              {QStringLiteral("soffice"), profile, QStringLiteral("--headless"), QStringLiteral("--pt"), Queue, source},
              &exitCode, 120000);
    QVERIFY2(exitCode == 0, qPrintable(output));
    // Each part is waited for, since soffice may return before its jobs are done.
    const QStringList parts{target, target + QStringLiteral(".part1"), target + QStringLiteral(".part2")};
    for (const QString& part : parts)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(part), JobTimeoutMs);
    QVERIFY(pdfText(parts[0]).contains(QStringLiteral("On A4 paper.")));
    QVERIFY(pdfText(parts[1]).contains(QStringLiteral("On A5 paper.")));
    QVERIFY(pdfText(parts[2]).contains(QStringLiteral("On Letter paper.")));
    // The Letter section keeps its own paper size.
    QCOMPARE(pdfInfo(parts[2], QStringLiteral("Page size")), QStringLiteral("612 x 792 pts (letter)"));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("slot.pdf"))));
}

QTEST_GUILESS_MAIN(TestPdfPrinterE2E)
#include "TestPdfPrinterE2E.moc"
