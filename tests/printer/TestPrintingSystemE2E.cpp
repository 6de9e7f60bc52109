// The printing system failing under a run, with the real scheduler: stopped (SIGSTOP), as a hung cupsd is, and
// restarted. Whatever happens, cupsd runs again when a test ends; a detached watchdog wakes a stopped one even should
// this test die.
#include "convert/PrinterSteering.h"
#include "platform/AppError.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/cups/UserDefault.h"

#include "PrinterE2E.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Data = QStringLiteral(VELMORIN_TEST_DATA "/office");
const QString NoAnswer = QStringLiteral("the printing system does not answer");

pid_t cupsdPid()
{
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("cupsd")});
    pgrep.waitForFinished(10000);
    return pid_t(QString::fromLatin1(pgrep.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).toInt());
}

bool schedulerRunning()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    return lpstat.waitForFinished(10000) && lpstat.readAllStandardOutput().contains("is running");
}

// Starts cupsd (it detaches by itself) and waits until it answers.
bool startScheduler()
{
    if (!cupsdPid())
        QProcess::execute(QStringLiteral("cupsd"), {});
    QElapsedTimer waited;
    waited.start();
    while (!schedulerRunning()) {
        if (waited.elapsed() > 20000)
            return false;
        QTest::qWait(200);
    }
    return true;
}

// Ends cupsd and waits until it has gone.
bool stopScheduler()
{
    const pid_t pid = cupsdPid();
    if (pid)
        ::kill(pid, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (cupsdPid()) {
        if (waited.elapsed() > 20000)
            return false;
        QTest::qWait(50);
    }
    return true;
}

/** The longest time the window's thread went without delivering its events, while it runs. */
class FreezeMeter final : public QObject
{
public:
    FreezeMeter()
    {
        m_since.start();
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_since.restart());
            ++ticks;
        });
        m_tick.start(20);
    }
    qint64 longestMs() const { return m_longest; }
    int ticks = 0;

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

using PrintersCall = std::function<void(CupsPrinters&)>;

} // namespace

Q_DECLARE_METATYPE(PrintersCall)

class TestPrintingSystemE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void stoppedSchedulerFailsTheCallWhileTheWindowGoesOn_data();
    void stoppedSchedulerFailsTheCallWhileTheWindowGoesOn();
    void restartingSchedulerIsWaitedFor();
    void stoppedSchedulerMidRunFailsItsDocumentsWithinSeconds();
    void runGoesOnWhenTheSchedulerIsRestarted();

private:
    /** Stops cupsd; a detached watchdog wakes it after a minute should nothing else. */
    void freezeScheduler();
    void wakeScheduler();
    /** `count` copies of a document in the folder `folder` of the test's own. */
    QStringList documents(const QString& folder, int count);
    /** The command line converting `files` into `out`. */
    QProcess* startExport(const QStringList& files, const QString& out);

    pid_t m_cupsd = 0;
    bool m_frozen = false;
    qint64 m_watchdog = 0;
    std::optional<QByteArray> m_userLpoptions;
    QTemporaryDir m_dir;
    QTemporaryDir m_state;
};

void TestPrintingSystemE2E::initTestCase()
{
    m_cupsd = cupsdPid();
    if (!m_cupsd || !schedulerRunning())
        QFAIL("cupsd is not running: run 'sudo bash printer/setup.sh <builddir>' first");
    CupsPrinters printers;
    if (!printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    if (::getuid() != 0)
        QFAIL("This test stops and restarts cupsd: run it as root");
    if (QFile lpoptions(UserLpoptionsPath()); lpoptions.open(QIODevice::ReadOnly))
        m_userLpoptions = lpoptions.readAll();
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
}

void TestPrintingSystemE2E::cleanup()
{
    wakeScheduler();
    QVERIFY2(startScheduler(), "cupsd could not be started again");
    m_cupsd = cupsdPid();
}

void TestPrintingSystemE2E::cleanupTestCase()
{
    cleanup();
    // Byte for byte, and not there when it was not.
    if (m_userLpoptions) {
        QSaveFile lpoptions(UserLpoptionsPath());
        QVERIFY(lpoptions.open(QIODevice::WriteOnly) && lpoptions.write(*m_userLpoptions) >= 0 && lpoptions.commit());
    } else {
        QFile::remove(UserLpoptionsPath());
    }
}

void TestPrintingSystemE2E::freezeScheduler()
{
    m_cupsd = cupsdPid();
    QVERIFY(m_cupsd);
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("sleep 240 && kill -CONT %1").arg(m_cupsd)},
                            QString(), &m_watchdog);
    m_frozen = true;
    QCOMPARE(::kill(m_cupsd, SIGSTOP), 0);
}

void TestPrintingSystemE2E::wakeScheduler()
{
    if (m_frozen && m_cupsd)
        ::kill(m_cupsd, SIGCONT);
    m_frozen = false;
    if (m_watchdog > 0)
        ::kill(pid_t(m_watchdog), SIGKILL); // its sleep ends alone, and wakes nothing
    m_watchdog = 0;
}

void TestPrintingSystemE2E::stoppedSchedulerFailsTheCallWhileTheWindowGoesOn_data()
{
    QTest::addColumn<PrintersCall>("call");

    QTest::newRow("deviceNames") << PrintersCall([](CupsPrinters& p) { p.deviceNames(); });
    QTest::newRow("defaultPrinter") << PrintersCall([](CupsPrinters& p) { p.defaultPrinter(); });
    QTest::newRow("defaultDestination") << PrintersCall([](CupsPrinters& p) { p.defaultDestination(); });
    QTest::newRow("setDefaultPrinter") << PrintersCall([](CupsPrinters& p) { p.setDefaultPrinter(PdfPrinterQueue); });
    QTest::newRow("newestJobId") << PrintersCall([](CupsPrinters& p) { p.newestJobId(); });
    QTest::newRow("jobsAfter") << PrintersCall([](CupsPrinters& p) { p.jobsAfter(0); });
    QTest::newRow("cancelJob") << PrintersCall([](CupsPrinters& p) { p.cancelJob(PdfPrinterQueue, 999999); });
    QTest::newRow("refusal") << PrintersCall([](CupsPrinters& p) { p.refusal(PdfPrinterQueue); });
}

void TestPrintingSystemE2E::stoppedSchedulerFailsTheCallWhileTheWindowGoesOn()
{
    QFETCH(PrintersCall, call);
    CupsPrinters printers(2.0);
    freezeScheduler();
    FreezeMeter meter;
    QElapsedTimer took;
    took.start();

    QString failure;
    try {
        call(printers);
    } catch (const AppError& e) {
        failure = e.description();
    }

    QVERIFY2(failure.contains(NoAnswer), qPrintable(failure));
    QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(meter.longestMs() < 500, qPrintable(QString::number(meter.longestMs())));
    QVERIFY(meter.ticks > 20);
}

void TestPrintingSystemE2E::restartingSchedulerIsWaitedFor()
{
    CupsPrinters printers(30.0);
    const int newest = printers.newestJobId(); // it has answered this program before
    QVERIFY(stopScheduler());
    // It comes back while the call waits.
    QTimer::singleShot(2000, this, [] { startScheduler(); });
    FreezeMeter meter;

    QList<PrintJob> jobs;
    try {
        jobs = printers.jobsAfter(newest);
    } catch (const AppError& e) {
        QFAIL(qPrintable(e.description()));
    }

    QVERIFY(schedulerRunning());
    QVERIFY2(meter.longestMs() < 500, qPrintable(QString::number(meter.longestMs())));
}

QProcess* TestPrintingSystemE2E::startExport(const QStringList& files, const QString& out)
{
    // The PDF printer takes no jobs of root: the run is the command line's, as the test's ordinary user.
    QDir().mkpath(out);
    ::chmod(QFile::encodeName(out).constData(), 0777);
    auto* run = new QProcess(this);
    run->start(QStringLiteral("bash"),
               QStringList{QStringLiteral(VELMORIN_SOURCE_DIR "/tests/printer/e2e-user.sh"), QStringLiteral("run"),
                           QStringLiteral(VELMORIN_BIN_DIR "/velmorin"), QStringLiteral("--export"),
                           QStringLiteral("-j"), QStringLiteral("1"), QStringLiteral("--time-limit"),
                           QStringLiteral("30"), QStringLiteral("-o"), out} +
                   files);
    return run;
}

QStringList TestPrintingSystemE2E::documents(const QString& folder, int count)
{
    // Enough documents that the scheduler's trouble comes in the middle of the run.
    const QString in = m_dir.filePath(folder);
    QDir().mkpath(in);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << in + QStringLiteral("/doc%1.rtf").arg(i, 2, 10, QLatin1Char('0'));
        QFile::copy(Data + QStringLiteral("/plain.rtf"), files.last());
    }
    return files;
}

void TestPrintingSystemE2E::stoppedSchedulerMidRunFailsItsDocumentsWithinSeconds()
{
    const QStringList files = documents(QStringLiteral("stopped-in"), 10);
    const QString out = m_dir.filePath(QStringLiteral("stopped"));
    QProcess* run = startExport(files, out);
    // The scheduler stops once the first document is done, with the others still to come.
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(run->readAllStandardError())).contains(QStringLiteral("[1/10]")),
                             120000);
    freezeScheduler();
    QElapsedTimer took;
    took.start();
    QTRY_VERIFY_WITH_TIMEOUT(run->state() == QProcess::NotRunning, 240000);
    err += QString::fromUtf8(run->readAllStandardError());
    wakeScheduler();

    // The run ended by itself and named why, long before ten documents' limits (300 s): the document the office was
    // handing over may take its limit (30 s), the job in flight before it as long again, the others seconds each, and
    // once two in a row found no answer the rest fail at once.
    QVERIFY2(took.elapsed() < 150000,
             qPrintable(QString::number(took.elapsed()) + QLatin1Char('\n') + err.right(3000)));
    QVERIFY2(run->exitCode() == 1, qPrintable(err.right(3000)));
    QVERIFY2(err.contains(QStringLiteral("failed: ") + files.last() + QStringLiteral(": ")) && err.contains(NoAnswer),
             qPrintable(err.right(3000)));
    QVERIFY(PrinterE2E::pdfText(out + QStringLiteral("/doc00.pdf")).contains(QStringLiteral("Quillfeather")));
}

void TestPrintingSystemE2E::runGoesOnWhenTheSchedulerIsRestarted()
{
    const QStringList files = documents(QStringLiteral("restarted-in"), 30);
    const QString out = m_dir.filePath(QStringLiteral("restarted"));
    QProcess* run = startExport(files, out);
    // The scheduler goes away once the first document is done, and is back two seconds later.
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(run->readAllStandardError())).contains(QStringLiteral("[1/30]")),
                             120000);
    QVERIFY(stopScheduler());
    QTimer::singleShot(2000, this, [] { startScheduler(); });
    // Events go on being delivered while it runs: the scheduler's start comes through them.
    QTRY_VERIFY_WITH_TIMEOUT(run->state() == QProcess::NotRunning, 240000);
    err += QString::fromUtf8(run->readAllStandardError());

    // The run went on: a document handed over while the scheduler was away may fail, with the printer's reason,
    // and every later one gives its PDF.
    QVERIFY2(run->exitCode() == 0 || run->exitCode() == 1, qPrintable(err.right(3000)));
    for (const QString& line : err.split(QLatin1Char('\n')).filter(QStringLiteral("] failed: ")))
        QVERIFY2(line.contains(QStringLiteral("printer")) || line.contains(NoAnswer), qPrintable(line));
    for (const QString& file : files.mid(files.size() / 2)) {
        const QString pdf = out + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
        QVERIFY2(PrinterE2E::pdfText(pdf).contains(QStringLiteral("Quillfeather")), qPrintable(pdf));
    }
}

QTEST_MAIN(TestPrintingSystemE2E)
#include "TestPrintingSystemE2E.moc"
