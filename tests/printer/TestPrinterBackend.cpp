// The backend run directly, as cupsd would run it, for the refusals it makes before it asks the scheduler anything.

#include <QProcess>
#include <QTest>

class TestPrinterBackend final : public QObject
{
    Q_OBJECT

private slots:
    void listsItsDevice();
    void refusesJobsForOwnersItCannotConfirm_data();
    void refusesJobsForOwnersItCannotConfirm();
};

namespace {

// Runs the backend for job 1 of `owner` with an empty document; returns its status lines.
QStringList runBackend(const QStringList& args, const QStringList& environment, int* exitCode)
{
    QProcess backend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("AUTH_USERNAME"), QStringLiteral("AUTH_UID")})
        env.remove(name);
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    backend.setProcessEnvironment(env);
    backend.setStandardInputFile(QProcess::nullDevice());
    backend.start(QStringLiteral(CPW2), args);
    if (!backend.waitForFinished(30000))
        backend.kill();
    backend.waitForFinished(5000);
    *exitCode = backend.exitStatus() == QProcess::NormalExit ? backend.exitCode() : -1;
    return QString::fromUtf8(backend.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

void TestPrinterBackend::listsItsDevice()
{
    QProcess backend;
    backend.start(QStringLiteral(CPW2), QStringList());
    QVERIFY(backend.waitForFinished(30000));
    QCOMPARE(backend.exitCode(), 0);
    QCOMPARE(backend.readAllStandardOutput(), QByteArray("direct cpw2 \"Unknown\" \"Tamberlyn PDF Writer\"\n"));
}

void TestPrinterBackend::refusesJobsForOwnersItCannotConfirm_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QStringList>("environment"); // what the scheduler authenticated
    QTest::addColumn<QString>("reason");

    const QString unconfirmed = QStringLiteral("ERROR: The job's owner could not be confirmed");
    const QString root = QStringLiteral("ERROR: The PDF printer does not print jobs of root");
    // Nothing the backend does for a job runs with root's rights, whoever sent it.
    QTest::newRow("root, not authenticated") << QStringLiteral("root") << QStringList() << root;
    QTest::newRow("root, authenticated as root")
        << QStringLiteral("root") << QStringList{QStringLiteral("AUTH_USERNAME=root"), QStringLiteral("AUTH_UID=0")}
        << root;
    QTest::newRow("root, authenticated as another user")
        << QStringLiteral("root") << QStringList{QStringLiteral("AUTH_USERNAME=nobody")} << root;
    // The queue's policy makes the scheduler authenticate every submitter; without its word the name is a claim.
    QTest::newRow("a user the scheduler did not authenticate")
        << QStringLiteral("nobody") << QStringList() << unconfirmed;
    QTest::newRow("a user, authenticated as another user")
        << QStringLiteral("nobody") << QStringList{QStringLiteral("AUTH_USERNAME=daemon")} << unconfirmed;
    QTest::newRow("a user, authenticated under another uid")
        << QStringLiteral("nobody") << QStringList{QStringLiteral("AUTH_USERNAME=nobody"), QStringLiteral("AUTH_UID=0")}
        << unconfirmed;
    QTest::newRow("no such user") << QStringLiteral("velmorin-no-such-user") << QStringList()
                                  << QStringLiteral("ERROR: The job's owner is not a user of this computer");
    // A value that holds line breaks must not end the backend's status line and start one of its own.
    QTest::newRow("status lines inside the owner's name")
        << QStringLiteral("x\nSTATE: +injected-report\nPPD: Injected=yes\r\nERROR: Injected") << QStringList()
        << QStringLiteral("ERROR: The job's owner is not a user of this computer");
}

void TestPrinterBackend::refusesJobsForOwnersItCannotConfirm()
{
    QFETCH(QString, owner);
    QFETCH(QStringList, environment);
    QFETCH(QString, reason);

    int exitCode = 0;
    const QStringList lines = runBackend({QStringLiteral("1"), owner, QStringLiteral("title"), QStringLiteral("1"),
                                          QString(), QStringLiteral("/dev/null")},
                                         environment, &exitCode);
    QCOMPARE(exitCode, 1);
    QVERIFY(!lines.isEmpty());
    // The reason is the last line: the scheduler keeps it as the job's printer-state-message.
    QCOMPARE(lines.last(), reason);
    for (const QString& line : lines) {
        QVERIFY2(line.startsWith(QLatin1String("DEBUG: ")) || line == reason, qPrintable(line));
        QVERIFY2(!line.contains(QLatin1Char('\r')), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestPrinterBackend)
#include "TestPrinterBackend.moc"
