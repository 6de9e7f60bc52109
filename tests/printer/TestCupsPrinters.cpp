/*
 * Checks that every CupsPrinters call, run with CUPS_SERVER pointed at a socket where no scheduler
 * listens and HOME at an empty temporary folder, throws AppError 440 with a description naming
 * CUPS or an invalid printer name. initTestCase redirects the two variables before any row runs,
 * and cleanupTestCase writes the saved values back; each data row hands one call to the single
 * test body, which builds a fresh CupsPrinters for it.
 */
#include "platform/linux/cups/CupsPrinters.h"

#include "platform/AppError.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Without a scheduler every call must end in an AppError that says what failed, never in a crash or a
// silently empty answer that the start-up check would take for "no PDF printer".
class TestCupsPrinters final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void callsWithoutSchedulerThrowWithDescription_data();
    void callsWithoutSchedulerThrowWithDescription();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldServer;
    QByteArray m_oldHome;
};

void TestCupsPrinters::initTestCase()
{
    // The old values are read before qputenv overwrites them, so cleanupTestCase has something to
    // put back.
    m_oldServer = qgetenv("CUPS_SERVER");
    m_oldHome = qgetenv("HOME");
    // A socket path where no scheduler listens, and a home without lpoptions.
    qputenv("CUPS_SERVER", m_dir.filePath(QStringLiteral("no-cupsd.sock")).toLocal8Bit());
    qputenv("HOME", m_dir.path().toLocal8Bit());
}

void TestCupsPrinters::cleanupTestCase()
{
    qputenv("CUPS_SERVER", m_oldServer);
    qputenv("HOME", m_oldHome);
}

void TestCupsPrinters::callsWithoutSchedulerThrowWithDescription_data()
{
    // Each row holds the call as a std::function, so one test body covers every method; the
    // arguments only have to reach the scheduler.
    QTest::addColumn<std::function<void(CupsPrinters&)>>("call");

    QTest::newRow("deviceNames") << std::function<void(CupsPrinters&)>([](CupsPrinters& p) { p.deviceNames(); });
    QTest::newRow("defaultPrinter") << std::function<void(CupsPrinters&)>([](CupsPrinters& p) { p.defaultPrinter(); });
    QTest::newRow("setDefaultPrinter") << std::function<void(CupsPrinters&)>(
        [](CupsPrinters& p) { p.setDefaultPrinter(QStringLiteral("X")); });
    QTest::newRow("defaultDestination") << std::function<void(CupsPrinters&)>(
        [](CupsPrinters& p) { p.defaultDestination(); });
    QTest::newRow("newestJobId") << std::function<void(CupsPrinters&)>([](CupsPrinters& p) { p.newestJobId(); });
    QTest::newRow("jobsAfter") << std::function<void(CupsPrinters&)>([](CupsPrinters& p) { p.jobsAfter(7); });
    QTest::newRow("cancelJob") << std::function<void(CupsPrinters&)>(
        [](CupsPrinters& p) { p.cancelJob(QStringLiteral("X"), 7); });
}

void TestCupsPrinters::callsWithoutSchedulerThrowWithDescription()
{
    QFETCH(std::function<void(CupsPrinters&)>, call);

    CupsPrinters printers;
    try {
        call(printers);
        // Reached only when the call returned, so an empty or default answer counts as a failure.
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), 440);
        // Either wording is accepted; the description is printed when neither appears.
        QVERIFY2(e.description().contains(QStringLiteral("CUPS")) ||
                     e.description().contains(QStringLiteral("printer name is invalid")),
                 qPrintable(e.description()));
    }
}

QTEST_GUILESS_MAIN(TestCupsPrinters)
#include "TestCupsPrinters.moc"
