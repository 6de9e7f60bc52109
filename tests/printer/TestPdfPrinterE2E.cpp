#include "convert/PrinterSteering.h"
#include "platform/AppError.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/cups/FileRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int JobTimeoutMs = 60000;
const QString Queue = QStringLiteral("Tamberlyn_PDF_Writer");

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(JobTimeoutMs))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A PostScript file of `pages` pages; page n shows "<text> page n".
QString writePostScript(const QString& folder, const QString& text, int pages)
{
    QByteArray ps = "%!PS-Adobe-3.0\n%%Pages: " + QByteArray::number(pages) + "\n%%EndComments\n";
    for (int n = 1; n <= pages; ++n) {
        ps += "%%Page: " + QByteArray::number(n) + " " + QByteArray::number(n) + "\n";
        ps += "/Helvetica findfont 20 scalefont setfont 72 700 moveto (" + text.toLatin1() + " page " +
              QByteArray::number(n) + ") show showpage\n";
    }
    ps += "%%EOF\n";
    const QString fileName = folder + QStringLiteral("/job.ps");
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ps);
    return fileName;
}

ipp_jstate_t jobState(int jobId)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id == jobId)
            state = jobs[i].state;
    }
    cupsFreeJobs(count < 0 ? 0 : count, jobs);
    return state;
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
    void jobsInARowLandAtTheirOwnPaths();
    void unusableOutputFileFailsTheJobAndTheNextJobWorks_data();
    void unusableOutputFileFailsTheJobAndTheNextJobWorks();
    void withoutBypassSaveAsThePdfGoesToThePdfFolder();
    void fullDiskFailsTheJobWithoutAPartialPdf();

private:
    /** Sends the file to the queue and waits until the job has ended and the queue is idle; `jobId` stays 0 when
        that fails. */
    void printAndWait(const QString& file, int* jobId, const QString& title = QString());
    void setBypassSaveAs(const QString& value);

    CupsPrinters m_printers;
    std::unique_ptr<FileRegistryStore> m_registry;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

void TestPdfPrinterE2E::initTestCase()
{
    if (!m_printers.deviceNames().contains(PdfPrinterName))
        QSKIP("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    // The backend looks the owner up in the password database, not in $HOME.
    const passwd* pw = ::getpwuid(::getuid());
    QVERIFY(pw);
    m_home = QString::fromLocal8Bit(pw->pw_dir);
    m_registry = std::make_unique<FileRegistryStore>(m_home + QStringLiteral("/.config/Tamberlyn/registry"));
}

void TestPdfPrinterE2E::cleanupTestCase()
{
    if (m_registry)
        setBypassSaveAs(QStringLiteral("1"));
}

void TestPdfPrinterE2E::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPdfPrinterE2E::printAndWait(const QString& file, int* jobId, const QString& title)
{
    *jobId = 0;
    QStringList args{QStringLiteral("-d"), Queue};
    if (!title.isEmpty())
        args << QStringLiteral("-t") << title;
    args << file;
    int exitCode = 0;
    const QString output = run(QStringLiteral("lp"), args, &exitCode);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("request id is \\S+-(\\d+)")).match(output);
    QVERIFY2(exitCode == 0 && m.hasMatch(), qPrintable(output));
    const int id = m.captured(1).toInt();
    // Ended: completed, cancelled or aborted (a stopped job would still be pending).
    QTRY_VERIFY_WITH_TIMEOUT(jobState(id) > IPP_JSTATE_STOPPED, JobTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_printers.pendingJobs(PdfPrinterName), 0, JobTimeoutMs);
    *jobId = id;
}

void TestPdfPrinterE2E::setBypassSaveAs(const QString& value)
{
    RegKey key = 0;
    QCOMPARE(m_registry->createKey(Hive::CurrentUser, QStringLiteral("Software\\Tamberlyn PDF Writer"), &key), RegOk);
    QCOMPARE(m_registry->setStringValue(key, QStringLiteral("BypassSaveAs"), value), RegOk);
    m_registry->closeKey(key);
}

void TestPdfPrinterE2E::printersListHoldsThePdfWriter()
{
    const QStringList names = m_printers.deviceNames();
    QVERIFY2(names.contains(QStringLiteral("Tamberlyn PDF Writer")), qPrintable(names.join(QLatin1Char(','))));
    QCOMPARE(m_printers.queueName(PdfPrinterName), Queue);
}

void TestPdfPrinterE2E::defaultPrinterSwitchesAndComesBack()
{
    const QString saved = m_printers.defaultPrinter();
    m_printers.setDefaultPrinter(PdfPrinterName);
    QCOMPARE(m_printers.defaultPrinter(), PdfPrinterName);
    // lpoptions shows what the office sees as the default.
    QVERIFY(run(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(Queue));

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
    QTest::newRow("three pages, spaces and quotes") << QStringLiteral("my \"quoted\" 100% file.pdf") << 3;
}

void TestPdfPrinterE2E::jobLandsAtOutputFileOwnedByTheSubmitter()
{
    QFETCH(QString, name);
    QFETCH(int, pages);

    const QString target = m_dir->filePath(name);
    WriteJobSettings(*m_registry, target);
    int jobId = 0;
    printAndWait(writePostScript(m_dir->path(), QStringLiteral("Velmorin e2e"), pages), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);

    QVERIFY(QFile::exists(target));
    QCOMPARE(QFileInfo(target).ownerId(), ::getuid());
    const QString info = run(QStringLiteral("pdfinfo"), {target});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))), qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {target, QStringLiteral("-")});
    for (int n = 1; n <= pages; ++n)
        QVERIFY2(text.contains(QStringLiteral("Velmorin e2e page %1").arg(n)), qPrintable(text));
    // Only the PDF is left in the folder: no temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("job.ps"), name}));
}

void TestPdfPrinterE2E::jobsInARowLandAtTheirOwnPaths()
{
    const QString first = m_dir->filePath(QStringLiteral("first.pdf"));
    const QString second = m_dir->filePath(QStringLiteral("sub/second.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));

    WriteJobSettings(*m_registry, first);
    int jobId = 0;
    printAndWait(writePostScript(m_dir->path(), QStringLiteral("First"), 1), &jobId);
    QVERIFY(jobId > 0);
    WriteJobSettings(*m_registry, second);
    printAndWait(writePostScript(m_dir->path(), QStringLiteral("Second"), 2), &jobId);
    QVERIFY(jobId > 0);

    QVERIFY(run(QStringLiteral("pdftotext"), {first, QStringLiteral("-")}).contains(QStringLiteral("First page 1")));
    const QString text = run(QStringLiteral("pdftotext"), {second, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("Second page 2")));
    QVERIFY(!text.contains(QStringLiteral("First")));
}

void TestPdfPrinterE2E::unusableOutputFileFailsTheJobAndTheNextJobWorks_data()
{
    QTest::addColumn<QString>("outputFile");
    QTest::addColumn<QByteArray>("postScript"); // empty: a good page
    QTest::addColumn<QString>("logged");

    QTest::newRow("missing folder") << QStringLiteral("%1/no/such/folder/a.pdf") << QByteArray()
                                    << QStringLiteral("does not exist");
    QTest::newRow("relative path") << QStringLiteral("relative/a.pdf") << QByteArray()
                                   << QStringLiteral("is not an absolute path");
    QTest::newRow("Ghostscript fails") << QStringLiteral("%1/broken.pdf")
                                       << QByteArray("%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                                     "72 700 moveto (Broken) show\nnosuchoperator\nshowpage\n")
                                       << QStringLiteral("Ghostscript failed");
}

void TestPdfPrinterE2E::unusableOutputFileFailsTheJobAndTheNextJobWorks()
{
    QFETCH(QString, outputFile);
    QFETCH(QByteArray, postScript);
    QFETCH(QString, logged);

    if (outputFile.contains(QStringLiteral("%1")))
        outputFile = outputFile.arg(m_dir->path());
    QString job = writePostScript(m_dir->path(), QStringLiteral("Lost"), 1);
    if (!postScript.isEmpty()) {
        QFile file(job);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(postScript);
    }
    WriteJobSettings(*m_registry, outputFile);
    int failed = 0;
    printAndWait(job, &failed);
    QVERIFY(failed > 0);
    QCOMPARE(jobState(failed), IPP_JSTATE_ABORTED);
    QFile log(QStringLiteral("/var/log/cups/error_log"));
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray tag = "[Job " + QByteArray::number(failed) + "] ";
        bool found = false;
        for (const QByteArray& line : log.readAll().split('\n'))
            found = found || (line.startsWith("E ") && line.contains(tag) && line.contains(logged.toUtf8()));
        QVERIFY2(found, "the reason is in the CUPS error log");
    }
    QVERIFY(!QFile::exists(outputFile));
    // No temporary file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("job.ps")});

    const QString next = m_dir->filePath(QStringLiteral("next.pdf"));
    WriteJobSettings(*m_registry, next);
    int jobId = 0;
    printAndWait(writePostScript(m_dir->path(), QStringLiteral("Next"), 1), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(QFile::exists(next));
}

void TestPdfPrinterE2E::withoutBypassSaveAsThePdfGoesToThePdfFolder()
{
    const QString unique = QStringLiteral("velmorin-e2e-%1").arg(QCoreApplication::applicationPid());
    const QString expected = m_home + QStringLiteral("/PDF/") + unique + QStringLiteral(" report.pdf");
    QFile::remove(expected);
    const QString notHere = m_dir->filePath(QStringLiteral("not-here.pdf"));
    WriteJobSettings(*m_registry, notHere);
    setBypassSaveAs(QStringLiteral("0"));

    int jobId = 0;
    printAndWait(writePostScript(m_dir->path(), QStringLiteral("Folder"), 1), &jobId,
                 QStringLiteral("/some/dir/") + unique + QStringLiteral(" report.rtf"));
    setBypassSaveAs(QStringLiteral("1"));
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(!QFile::exists(notHere));
    QVERIFY2(QFile::exists(expected), qPrintable(expected));
    QVERIFY(
        run(QStringLiteral("pdftotext"), {expected, QStringLiteral("-")}).contains(QStringLiteral("Folder page 1")));
    QFile::remove(expected);
}

void TestPdfPrinterE2E::fullDiskFailsTheJobWithoutAPartialPdf()
{
    // A file system smaller than the PDF.
    const QString tiny = m_dir->filePath(QStringLiteral("tiny"));
    QVERIFY(QDir().mkpath(tiny));
    int exitCode = 0;
    const QString output = run(QStringLiteral("mount"),
                               {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                QStringLiteral("size=4k,mode=1777"), QStringLiteral("tmpfs"), tiny},
                               &exitCode);
    if (exitCode != 0)
        QSKIP(qPrintable(QStringLiteral("a small file system cannot be mounted here: ") + output));
    const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {tiny}); });

    const QString target = tiny + QStringLiteral("/big.pdf");
    WriteJobSettings(*m_registry, target);
    int jobId = 0;
    printAndWait(writePostScript(m_dir->path(), QStringLiteral("Too big for the disk"), 6), &jobId);
    QVERIFY(jobId > 0);
    QCOMPARE(jobState(jobId), IPP_JSTATE_ABORTED);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(tiny).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestPdfPrinterE2E)
#include "TestPdfPrinterE2E.moc"
