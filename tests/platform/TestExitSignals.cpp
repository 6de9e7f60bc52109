#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

// A program that is told to end and does not is ended by the forced end, counted from the first signal.
class TestExitSignals final : public QObject
{
    Q_OBJECT

private slots:
    void repeatedSignalsDoNotPutTheForcedEndOff();
};

void TestExitSignals::repeatedSignalsDoNotPutTheForcedEndOff()
{
    QProcess probe;
    probe.start(QStringLiteral(EXIT_SIGNALS_PROBE), {QStringLiteral("2")});
    QVERIFY(probe.waitForReadyRead(10000));
    QCOMPARE(probe.readAll(), QByteArray("ready\n"));
    QElapsedTimer sinceFirst;
    sinceFirst.start();

    // A user who presses Ctrl+C again and again, a session that keeps sending SIGTERM.
    while (probe.state() != QProcess::NotRunning && sinceFirst.elapsed() < 8000) {
        ::kill(pid_t(probe.processId()), SIGTERM);
        probe.waitForFinished(400);
    }

    QCOMPARE(probe.state(), QProcess::NotRunning);
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit); // SIGALRM
    QVERIFY2(sinceFirst.elapsed() >= 1500 && sinceFirst.elapsed() < 4000,
             qPrintable(QString::number(sinceFirst.elapsed())));
}

QTEST_GUILESS_MAIN(TestExitSignals)
#include "TestExitSignals.moc"
