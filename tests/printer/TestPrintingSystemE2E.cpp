// The printing system failing under a run, with the real scheduler: stopped (SIGSTOP), as a hung cupsd is, and
// restarted. Whatever happens, cupsd runs again when a test ends; a detached watchdog wakes a stopped one even should
// this test die.
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "convert/PrinterSteering.h"
#include "fakes/FakeDialogs.h"
#include "filelist/FileListView.h"
#include "platform/AppError.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/QSettingsStore.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/cups/FileRegistryStore.h"
#include "platform/linux/cups/UserDefault.h"
#include "util/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>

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
    void stoppedSchedulerMidRunFailsItsDocumentsWithoutFreezingTheWindow();
    void runGoesOnWhenTheSchedulerIsRestarted();

private:
    /** Stops cupsd; a detached watchdog wakes it after a minute should nothing else. */
    void freezeScheduler();
    void wakeScheduler();
    /** The window with its list, ready to run. */
    std::unique_ptr<Form1> makeForm(const QStringList& files, const QString& out);

    pid_t m_cupsd = 0;
    bool m_frozen = false;
    qint64 m_watchdog = 0;
    std::optional<QByteArray> m_userLpoptions;
    QTemporaryDir m_dir;
    QTemporaryDir m_state;
    QTemporaryDir m_settingsDir;
    std::unique_ptr<LinuxServices> m_platform;
    std::unique_ptr<QSettingsStore> m_settings;
    FakeDialogs m_dialogs;
    Services m_services; // the window keeps a reference
};

void TestPrintingSystemE2E::initTestCase()
{
    m_cupsd = cupsdPid();
    if (!m_cupsd || !schedulerRunning())
        QFAIL("cupsd is not running: run 'sudo bash printer/setup.sh <builddir>' first");
    CupsPrinters printers;
    if (!printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    if (QFile lpoptions(UserLpoptionsPath()); lpoptions.open(QIODevice::ReadOnly))
        m_userLpoptions = lpoptions.readAll();
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    m_platform = std::make_unique<LinuxServices>(QStringLiteral(VELMORIN_BIN_DIR));
    m_settings = std::make_unique<QSettingsStore>(m_settingsDir.path());
    m_settings->write(SettingsApp, SettingsSection, QStringLiteral("Snapshot"), QStringLiteral("x"));
    m_settings->write(SettingsApp, SettingsSection, QStringLiteral("DocumentTimeLimit"), QStringLiteral("60"));
}

void TestPrintingSystemE2E::cleanup()
{
    wakeScheduler();
    QVERIFY2(startScheduler(), "cupsd could not be started again");
    m_cupsd = cupsdPid();
    m_dialogs.reset();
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
                            {QStringLiteral("-c"), QStringLiteral("sleep 60 && kill -CONT %1").arg(m_cupsd)}, QString(),
                            &m_watchdog);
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

std::unique_ptr<Form1> TestPrintingSystemE2E::makeForm(const QStringList& files, const QString& out)
{
    m_services = m_platform->services();
    m_services.dialogs = &m_dialogs;
    m_services.settings = m_settings.get();
    auto form = std::make_unique<Form1>(m_services);
    form->setEndProcess([] {});
    if (!form->Form_Load())
        return nullptr;
    m_dialogs.reset();
    form->Text1->setText(out);
    form->setOptionValue(form->Option1, true);
    for (const QString& file : files)
        form->ListView1->append(file);
    return form;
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

void TestPrintingSystemE2E::stoppedSchedulerMidRunFailsItsDocumentsWithoutFreezingTheWindow()
{
    const QStringList files{Data + QStringLiteral("/plain.rtf"), Data + QStringLiteral("/second.rtf")};
    const QString out = m_dir.filePath(QStringLiteral("stopped"));
    QVERIFY(QDir().mkpath(out));
    const std::unique_ptr<Form1> form = makeForm(files, out);
    QVERIFY(form);
    std::unique_ptr<FreezeMeter> meter;
    // The scheduler stops as the second document starts.
    connect(form->ProgressBar1, &ProgressBar::barTextSet, this, [&](const QString& text) {
        if (text == QStringLiteral("Processing: second.rtf") && !meter) {
            freezeScheduler();
            meter = std::make_unique<FreezeMeter>();
        }
    });

    QTest::mouseClick(form->PushButton2, Qt::LeftButton);

    QVERIFY(meter);
    QVERIFY2(meter->longestMs() < 1500, qPrintable(QString::number(meter->longestMs())));
    const QString done = m_dialogs.messages().value(m_dialogs.messages().size() - 1);
    QVERIFY2(done.startsWith(QStringLiteral("Done.\r\n\r\n1 of 2 documents did not give a PDF file:\r\n") +
                             files.at(1) + QStringLiteral(": ")) &&
                 done.section(QStringLiteral("\r\n"), 3, 3).contains(NoAnswer),
             qPrintable(m_dialogs.messages().join(QStringLiteral("\n---\n"))));
    QVERIFY(pdfText(out + QStringLiteral("/plain.pdf")).contains(QStringLiteral("Quillfeather")));
    wakeScheduler();
}

void TestPrintingSystemE2E::runGoesOnWhenTheSchedulerIsRestarted()
{
    const QString third = m_dir.filePath(QStringLiteral("third.rtf"));
    QVERIFY(QFile::copy(Data + QStringLiteral("/plain.rtf"), third));
    const QStringList files{Data + QStringLiteral("/plain.rtf"), Data + QStringLiteral("/second.rtf"), third};
    const QString out = m_dir.filePath(QStringLiteral("restarted"));
    QVERIFY(QDir().mkpath(out));
    const std::unique_ptr<Form1> form = makeForm(files, out);
    QVERIFY(form);
    bool restarted = false;
    // The scheduler goes away as the second document starts, and is back two seconds later.
    connect(form->ProgressBar1, &ProgressBar::barTextSet, this, [&](const QString& text) {
        if (text == QStringLiteral("Processing: second.rtf") && !restarted) {
            restarted = true;
            QVERIFY(stopScheduler());
            QTimer::singleShot(2000, this, [] { startScheduler(); });
        }
    });

    QTest::mouseClick(form->PushButton2, Qt::LeftButton);

    QVERIFY(restarted);
    QCOMPARE(m_dialogs.messages().value(m_dialogs.messages().size() - 1), QStringLiteral("Done."));
    QVERIFY(pdfText(out + QStringLiteral("/plain.pdf")).contains(QStringLiteral("Quillfeather")));
    QVERIFY(pdfText(out + QStringLiteral("/second.pdf")).contains(QStringLiteral("Lanternwick")));
    QVERIFY(pdfText(out + QStringLiteral("/third.pdf")).contains(QStringLiteral("Quillfeather")));
}

QTEST_MAIN(TestPrintingSystemE2E)
#include "TestPrintingSystemE2E.moc"
