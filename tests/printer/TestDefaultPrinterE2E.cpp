// The user's default printer comes back exactly, with the real scheduler: two throwaway queues that share one
// description, and a saved instance. The machine's own defaults (the scheduler's, the system's and root's lpoptions)
// are put back at the end, whatever happened.
#include "convert/PrinterSteering.h"
#include "fakes/FakeDialogs.h"
#include "platform/Automation.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/cups/UserDefault.h"
#include "platform/linux/cups/WScriptNetwork.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTest>

#include <cups/cups.h>

#include <optional>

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

/** The scheduler's own default queue; empty when it has none. */
QString schedulerDefault()
{
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_attribute_t* name = ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
    const QString queue = name ? QString::fromUtf8(ippGetString(name, 0, nullptr)) : QString();
    ippDelete(response);
    return queue;
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

/** Puts a file back exactly as it was, or away when it was not there. */
bool restoreFile(const QString& path, const std::optional<QByteArray>& content)
{
    if (!content)
        return !QFile::exists(path) || QFile::remove(path);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(*content) == content->size() && file.commit();
}

const QString SystemLpoptions = QStringLiteral("/etc/cups/lpoptions");

} // namespace

class TestDefaultPrinterE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void exactDefaultComesBack_data();
    void exactDefaultComesBack();
    void defaultFromElsewhereIsNotPinned_data();
    void defaultFromElsewhereIsNotPinned();
    void releasedKeeperLeavesTheDefaultAlone();
    void keeperLetGoBeforeTheDefaultIsBackGivesItBack();

private:
    CupsPrinters m_printers;
    AutomationFactory m_automation;
    FakeDialogs m_dialogs;
    QString m_machineDefault;
    bool m_recorded = false;
    QString m_schedulerDefault;
    std::optional<QByteArray> m_systemLpoptions;
    std::optional<QByteArray> m_userLpoptions;
};

void TestDefaultPrinterE2E::initTestCase()
{
    m_schedulerDefault = schedulerDefault();
    m_systemLpoptions = readFile(SystemLpoptions);
    m_userLpoptions = readFile(UserLpoptionsPath());
    try {
        m_machineDefault = m_printers.defaultDestination();
        m_recorded = true;
        if (!m_printers.deviceNames().contains(PdfPrinterName))
            QFAIL("The queue \"Tamberlyn PDF Writer\" is missing: run the README's set-up first");
    } catch (const AppError& e) {
        QFAIL(qPrintable(
            QStringLiteral("CUPS cannot be asked (%1): run the README's set-up first").arg(e.description())));
    }
    for (const QString& queue : {TwinA, TwinB}) {
        QVERIFY2(cupsTool(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), queue, QStringLiteral("-D"), TwinDescription, QStringLiteral("-v"),
                           QStringLiteral("socket://127.0.0.1:9"), QStringLiteral("-E")}),
                 "lpadmin cannot add a throwaway queue");
    }
    registerNetworkAutomation(m_automation, m_printers);
}

void TestDefaultPrinterE2E::init()
{
    // Each test saves what it needs; a default left in root's own file would hide the system's.
    QVERIFY(restoreFile(UserLpoptionsPath(), std::nullopt));
}

void TestDefaultPrinterE2E::cleanup()
{
    qunsetenv("LPDEST");
}

void TestDefaultPrinterE2E::cleanupTestCase()
{
    qunsetenv("LPDEST");
    cupsTool(QStringLiteral("lpoptions"), {QStringLiteral("-x"), TwinB + QStringLiteral("/draft")});
    if (!m_schedulerDefault.isEmpty() && !m_schedulerDefault.startsWith(QStringLiteral("Velmorin_Test_Twin")))
        cupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), m_schedulerDefault});
    for (const QString& queue : {TwinA, TwinB}) // a twin that is the scheduler's default takes that default with it
        cupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue});
    QVERIFY(restoreFile(SystemLpoptions, m_systemLpoptions));
    QVERIFY(restoreFile(UserLpoptionsPath(), m_userLpoptions));
    QCOMPARE(schedulerDefault(), m_schedulerDefault);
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

void TestDefaultPrinterE2E::defaultFromElsewhereIsNotPinned_data()
{
    QTest::addColumn<QString>("source"); // where the default comes from

    QTest::newRow("the scheduler's default") << "scheduler";
    QTest::newRow("the system's lpoptions") << "system";
}

void TestDefaultPrinterE2E::defaultFromElsewhereIsNotPinned()
{
    QFETCH(QString, source);
    const auto makeDefault = [&](const QString& queue) {
        if (source == QLatin1String("scheduler"))
            return cupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue});
        return restoreFile(SystemLpoptions, QByteArray("Default ") + queue.toUtf8() + '\n');
    };
    // Options the user saved for another printer.
    const QByteArray userFile = QByteArray("Dest ") + TwinB.toUtf8() + " copies=3\n";
    QVERIFY(restoreFile(UserLpoptionsPath(), userFile));
    QVERIFY(restoreFile(SystemLpoptions, std::nullopt));
    QVERIFY(makeDefault(TwinA));
    const std::optional<QByteArray> systemBefore = readFile(SystemLpoptions);

    const QString got = GetDefaultPrinter(m_printers, m_dialogs, nullptr);
    QVERIFY2(m_dialogs.shown.isEmpty(), qPrintable(m_dialogs.messages().join(QLatin1Char('\n'))));
    QCOMPARE(got, TwinA);
    SwitchDefaultPrinter(m_automation, PdfPrinterQueue);
    QCOMPARE(lpstatDefault(), PdfPrinterQueue);
    QCOMPARE(readFile(SystemLpoptions), systemBefore); // run as root too, the system's file is not the user's
    SwitchDefaultPrinter(m_automation, got);

    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(readFile(SystemLpoptions), systemBefore);
    // The user's file is as it was: its saved options kept, no default of its own.
    QCOMPARE(readFile(UserLpoptionsPath()), std::optional<QByteArray>(userFile));
    QCOMPARE(lpstatDefault(), TwinA);
    // The default still comes from where it came from.
    QVERIFY(makeDefault(TwinB));
    QCOMPARE(lpstatDefault(), TwinB);
}

void TestDefaultPrinterE2E::releasedKeeperLeavesTheDefaultAlone()
{
    // A run that gave the default back itself: its keeper goes without touching what the user has chosen since.
    QVERIFY(cupsTool(QStringLiteral("lpoptions"), {QStringLiteral("-d"), TwinB}));
    const QString saved = m_printers.defaultDestination();
    m_printers.setDefaultPrinter(PdfPrinterQueue);
    {
        const std::unique_ptr<DefaultPrinterKeeper> keeper = m_printers.keepDefault(saved);
        QVERIFY2(keeper, "velmorin-printer-guard is missing beside the program");
        m_printers.setDefaultPrinter(saved);
        m_printers.setDefaultPrinter(TwinA);
    } // the guard has ended when the keeper is gone
    QCOMPARE(m_printers.defaultDestination(), TwinA);
}

void TestDefaultPrinterE2E::keeperLetGoBeforeTheDefaultIsBackGivesItBack()
{
    // A run whose own giving back failed lets its keeper go all the same: the keeper's guard gives it back.
    QVERIFY(cupsTool(QStringLiteral("lpoptions"), {QStringLiteral("-d"), TwinB}));
    const QString saved = m_printers.defaultDestination();
    QCOMPARE(saved, TwinB);
    {
        const std::unique_ptr<DefaultPrinterKeeper> keeper = m_printers.keepDefault(saved);
        QVERIFY2(keeper, "velmorin-printer-guard is missing beside the program");
        SwitchDefaultPrinter(m_automation, PdfPrinterQueue);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_printers.defaultDestination(), TwinB, 10000);
}

QTEST_GUILESS_MAIN(TestDefaultPrinterE2E)
#include "TestDefaultPrinterE2E.moc"
