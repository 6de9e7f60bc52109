// The user's default printer comes back exactly, with the real scheduler: two throwaway queues that share one
// description, and a saved instance. The machine's own default is put back at the end, whatever happened.
#include "convert/PrinterSteering.h"
#include "fakes/FakeDialogs.h"
#include "platform/Automation.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/cups/WScriptNetwork.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

const QString TwinA = QStringLiteral("Velmorin_Test_Twin_A");
const QString TwinB = QStringLiteral("Velmorin_Test_Twin_B");
const QString TwinDescription = QStringLiteral("Velmorin Test Twin");

/** Runs a CUPS tool without LPDEST and PRINTER, so that it shows what is saved; whether it succeeded, with its
    output in `output`. */
bool cupsTool(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LPDEST"));
    env.remove(QStringLiteral("PRINTER"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

/** The default that `lpstat -d` shows ("queue" or "queue/instance"). */
QString lpstatDefault()
{
    QString output;
    cupsTool(QStringLiteral("lpstat"), {QStringLiteral("-d")}, &output);
    return output.section(QStringLiteral(": "), 1).trimmed();
}

} // namespace

class TestDefaultPrinterE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void exactDefaultComesBack_data();
    void exactDefaultComesBack();
    void releasedKeeperLeavesTheDefaultAlone();

private:
    CupsPrinters m_printers;
    AutomationFactory m_automation;
    FakeDialogs m_dialogs;
    QString m_machineDefault;
    bool m_recorded = false;
};

void TestDefaultPrinterE2E::initTestCase()
{
    try {
        m_machineDefault = m_printers.defaultDestination();
        m_recorded = true;
        if (!m_printers.deviceNames().contains(PdfPrinterName))
            QFAIL("The queue \"Tamberlyn PDF Writer\" is missing: run the README's set-up first");
    } catch (const AppError& e) {
        QFAIL(qPrintable(QStringLiteral("CUPS cannot be asked (%1): run the README's set-up first").arg(e.description())));
    }
    for (const QString& queue : {TwinA, TwinB}) {
        QVERIFY2(cupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-D"), TwinDescription,
                                                     QStringLiteral("-v"), QStringLiteral("socket://127.0.0.1:9"),
                                                     QStringLiteral("-E")}),
                 "lpadmin cannot add a throwaway queue");
    }
    registerNetworkAutomation(m_automation, m_printers);
}

void TestDefaultPrinterE2E::cleanup()
{
    qunsetenv("LPDEST");
}

void TestDefaultPrinterE2E::cleanupTestCase()
{
    qunsetenv("LPDEST");
    if (m_recorded)
        m_printers.setDefaultPrinter(m_machineDefault);
    cupsTool(QStringLiteral("lpoptions"), {QStringLiteral("-x"), TwinB + QStringLiteral("/draft")});
    for (const QString& queue : {TwinA, TwinB})
        cupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    if (m_recorded)
        QCOMPARE(m_printers.defaultDestination(), m_machineDefault);
}

void TestDefaultPrinterE2E::exactDefaultComesBack_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("options"); // lpoptions arguments that save an instance first, when any
    QTest::addColumn<QString>("lpdest");

    // The twins sort before each other by queue name: a restore by description would pick A.
    QTest::newRow("a queue that shares its description") << TwinB << QStringList() << QString();
    QTest::newRow("a saved instance") << TwinB + QStringLiteral("/draft")
                                      << QStringList{QStringLiteral("-p"), TwinB + QStringLiteral("/draft"),
                                                     QStringLiteral("-o"), QStringLiteral("copies=2")}
                                      << QString();
    QTest::newRow("LPDEST names another printer") << TwinB << QStringList() << TwinA;
}

void TestDefaultPrinterE2E::exactDefaultComesBack()
{
    QFETCH(QString, saved);
    QFETCH(QStringList, options);
    QFETCH(QString, lpdest);

    if (!options.isEmpty())
        QVERIFY(cupsTool(QStringLiteral("lpoptions"), options));
    QVERIFY(cupsTool(QStringLiteral("lpoptions"), {QStringLiteral("-d"), saved}));
    if (!lpdest.isEmpty())
        qputenv("LPDEST", lpdest.toLocal8Bit());

    const QString got = GetDefaultPrinter(m_printers, m_dialogs, nullptr);
    QCOMPARE(got, saved);
    SwitchDefaultPrinter(m_automation, PdfPrinterQueue);
    QCOMPARE(lpstatDefault(), PdfPrinterQueue);
    SwitchDefaultPrinter(m_automation, got);

    QVERIFY(m_dialogs.shown.isEmpty());
    qunsetenv("LPDEST");
    QCOMPARE(m_printers.defaultDestination(), saved);
    QCOMPARE(lpstatDefault(), saved);
    if (!options.isEmpty()) { // the instance keeps its options
        QString kept;
        QVERIFY(cupsTool(QStringLiteral("lpoptions"), {QStringLiteral("-p"), saved}, &kept));
        QVERIFY2(kept.contains(QStringLiteral("copies=2")), qPrintable(kept));
    }
}

void TestDefaultPrinterE2E::releasedKeeperLeavesTheDefaultAlone()
{
    // A run that gave the default back itself: its keeper goes without touching what the user has chosen since.
    m_printers.setDefaultPrinter(TwinA);
    {
        const std::unique_ptr<DefaultPrinterKeeper> keeper = m_printers.keepDefault(TwinB);
        QVERIFY2(keeper, "velmorin-printer-guard is missing beside the program");
    } // the guard has ended when the keeper is gone
    QCOMPARE(m_printers.defaultDestination(), TwinA);
}

QTEST_GUILESS_MAIN(TestDefaultPrinterE2E)
#include "TestDefaultPrinterE2E.moc"
