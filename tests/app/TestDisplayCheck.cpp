// The window without a display: one line that says so and how to convert without one, and status 1.
#include "app/DisplayCheck.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestDisplayCheck final : public QObject
{
    Q_OBJECT

private slots:
    void displayMissing_data();
    void displayMissing();
    void programSaysSoInOneLine_data();
    void programSaysSoInOneLine();
};

// The rows set the precedence. A -platform argument beats QT_QPA_PLATFORM, which in turn beats
// looking at DISPLAY and WAYLAND_DISPLAY. A list separated by ; is tried in order, text after : is
// options, and offscreen or vnc need no display. An empty DISPLAY counts as none.
void TestDisplayCheck::displayMissing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("missing");
    QTest::newRow("nothing set") << QStringList{} << QStringList{} << true;
    QTest::newRow("empty DISPLAY") << QStringList{} << QStringList{"DISPLAY="} << true;
    QTest::newRow("X") << QStringList{} << QStringList{"DISPLAY=:0"} << false;
    QTest::newRow("Wayland") << QStringList{} << QStringList{"WAYLAND_DISPLAY=wayland-1"} << false;
    QTest::newRow("xcb asked, only Wayland there")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=w"} << true;
    QTest::newRow("wayland then xcb, X there")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:1"} << false;
    QTest::newRow("offscreen needs none") << QStringList{} << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
    QTest::newRow("vnc with options") << QStringList{} << QStringList{"QT_QPA_PLATFORM=vnc:size=800x600"} << false;
    QTest::newRow("-platform before the environment")
        << QStringList{"-platform", "offscreen"} << QStringList{"QT_QPA_PLATFORM=xcb"} << false;
    QTest::newRow("-platform xcb without X")
        << QStringList{"-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
}

// Builds the environment from scratch, so the machine's own DISPLAY cannot leak in. section(1)
// keeps everything after the first =, so DISPLAY= becomes an empty value.
void TestDisplayCheck::displayMissing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, missing);
    QProcessEnvironment env;
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QCOMPARE(DisplayMissing(arguments, env), missing);
}

void TestDisplayCheck::programSaysSoInOneLine_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display named") << QString();
    // A display that leads nowhere: only Qt finds out, and would abort.
    QTest::newRow("a display with no server") << QStringLiteral(":97");
}

// Runs the real binary with a document to open and only PATH, HOME and possibly DISPLAY set. It
// must quit with status 1, write exactly NoDisplayMessage() and a newline to standard error, and
// write nothing to standard output.
void TestDisplayCheck::programSaysSoInOneLine()
{
    QFETCH(QString, display);
    QTemporaryDir home;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home.path()); // its settings, should it start after all
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess velmorin;
    velmorin.setProcessEnvironment(env);
    velmorin.start(QStringLiteral(VELMORIN_BIN_DIR "/velmorin"), {QStringLiteral("/in/a.rtf")});
    QVERIFY(velmorin.waitForFinished(30000));
    const QByteArray err = velmorin.readAllStandardError();
    QCOMPARE(velmorin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velmorin.exitCode(), 1);
    QCOMPARE(err, NoDisplayMessage().toLocal8Bit() + '\n');
    QVERIFY(err.contains("needs a display") && err.contains("velmorin --export"));
    QCOMPARE(velmorin.readAllStandardOutput(), QByteArray());
    // The fresh HOME holding no settings file shows that the program stopped before it saved any.
    QVERIFY(!QFile::exists(home.path() + QStringLiteral("/.config/Tamberlyn.conf")));
}

QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "TestDisplayCheck.moc"
