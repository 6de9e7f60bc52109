/*
 * Starts the built velmorin binary with each information option and checks that it answers
 * cleanly. The environment is the test's own, minus DISPLAY and WAYLAND_DISPLAY and with the xcb
 * platform forced. The program must end normally with status 0, write nothing to standard error
 * and print every expected line; --version must print exactly one line.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The real program answers --help and --version. It runs where no window system can be reached, so an answer
// also shows that the window system is never touched for them.
class TestCommandLine final : public QObject
{
    Q_OBJECT

private slots:
    void infoOptionsAnswerWithoutADisplay_data();
    void infoOptionsAnswerWithoutADisplay();
};

void TestCommandLine::infoOptionsAnswerWithoutADisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expectedLines");
    const QStringList help = {QStringLiteral("Usage: velmorin [FILE...]"),
                              QStringLiteral("       velmorin --export [OPTION...] PATH..."),
                              QStringLiteral("  -o, --output-folder DIR   put the PDFs into DIR; documents found in a "
                                             "folder keep their")};
    QTest::newRow("version") << QStringLiteral("--version")
                             << QStringList{QStringLiteral("Velmorin " VELMORIN_VERSION)};
    QTest::newRow("help") << QStringLiteral("--help") << help;
    QTest::newRow("short help") << QStringLiteral("-h") << help;
    QTest::newRow("help with the command line") << QStringLiteral("--export --help") << help;
}

void TestCommandLine::infoOptionsAnswerWithoutADisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, expectedLines);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With xcb forced and no DISPLAY, any attempt to open the window system would fail, and that
    // failure would show up as a bad status or text on standard error.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(env);
    // The row text is split on spaces, so --export --help arrives as two separate arguments.
    program.start(QStringLiteral(VELMORIN_BIN_DIR "/velmorin"), option.split(QLatin1Char(' ')));
    QVERIFY2(program.waitForFinished(30000), "the program did not answer");
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.isEmpty(), qPrintable(err));

    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& expected : expectedLines)
        QVERIFY2(lines.contains(expected), qPrintable(lines.join(QLatin1Char('\n'))));
    if (option == QLatin1String("--version"))
        QCOMPARE(lines, (QStringList{expectedLines.front(), QString()}));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
