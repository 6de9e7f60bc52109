/*
 * Tests PrintWithWord, FindWordPadPath and PrintWithWordPad against fakes. A FakeWord logs each
 * member access and replays queued status values. FakeServices supplies dialogs, settings,
 * registry, shell and a clock that moves by a set step on each read. A RecordingStatus keeps every
 * status text. init rebuilds all of these before each test function, so logs, queued values and
 * the shared counter start fresh. The print helper wraps PrintWithWord in a new ErrorTrap, and
 * each test then compares the FakeWord log, the shown boxes and the returned PrintOutcome.
 */
#include "FakeWord.h"
#include "convert/Renderers.h"
#include "fakes/FakeServices.h"
#include "fakes/PaintCounter.h"
#include "util/ErrorTrap.h"

#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace {

const QString Location = QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click ");
constexpr int Line = 142;
using Statuses = QList<std::optional<std::int32_t>>;

// Keeps every status text in order and counts refreshes, so showsHeartbeatPerPollingPass can
// require exactly one refresh per text.
class RecordingStatus final : public StatusDisplay
{
public:
    void setStatusText(const QString& text) override { texts << text; }
    void refresh() override { ++refreshes; }
    QStringList texts;
    int refreshes = 0;
};

} // namespace

class TestRenderers final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void printsThroughOpenPrintCloseInOrder();
    void showsHeartbeatPerPollingPass_data();
    void showsHeartbeatPerPollingPass();
    void failedStepSkipsTheStepsAfterIt_data();
    void failedStepSkipsTheStepsAfterIt();
    void failedStatusReadEndsPollingWithOneErrorBox_data();
    void failedStatusReadEndsPollingWithOneErrorBox();
    void refusedPrintFailsTheDocumentAndKeepsTheInstance_data();
    void refusedPrintFailsTheDocumentAndKeepsTheInstance();
    void hungCallIsEndedAtTheLimit_data();
    void hungCallIsEndedAtTheLimit();
    void overdueDocumentEndsPollingWithOneErrorBox();
    void wallClockSteppingBackIsNoReasonToGiveUp_data();
    void wallClockSteppingBackIsNoReasonToGiveUp();
    void windowAnswersWhileWordWorks();
    void missingWordObjectFailsOnceAtOpen();
    void findsWordPadPath_data();
    void findsWordPadPath();
    void startsWordPadWithArgumentVectorThenWaitsTwoSeconds();
    void wordPadEndings_data();
    void wordPadEndings();
    void failedWordPadStartThrowsBeforeWaiting();

private:
    PrintOutcome print(const QString& source, double limitSeconds = 120.0);

    std::unique_ptr<FakeServices> m_fakes;
    std::shared_ptr<FakeWord> m_word;
    // Replaced with a default-constructed RecordingStatus in init, so texts and refreshes do not
    // carry over from the previous row.
    RecordingStatus m_status;
    // Passed by reference into PrintWithWord; tests read it afterwards to see how far the
    // heartbeat count advanced.
    std::int32_t m_counter = 0;
};

// QtTest runs init before every test function and every data row, so each one gets a new FakeWord,
// new fakes and a zero counter.
void TestRenderers::init()
{
    m_fakes = std::make_unique<FakeServices>();
    m_word = std::make_shared<FakeWord>();
    m_status = RecordingStatus();
    m_counter = 0;
}

// Builds a new trap for each document with the fixed Location and Line. The limit defaults to 120
// seconds, so only the timeout tests need to pass a shorter one.
PrintOutcome TestRenderers::print(const QString& source, double limitSeconds)
{
    ErrorTrap trap(m_fakes->dialogs, &m_fakes->settings, nullptr, Location);
    return PrintWithWord(m_word, source, trap, Line, m_status, m_counter, m_fakes->clock, limitSeconds);
}

// With each status queued as {1, 0}, every poll reads twice: one busy value, then 0. The log
// therefore shows two reads of each status. Close(0) goes through ActiveDocument and comes between
// the printing and saving polls.
void TestRenderers::printsThroughOpenPrintCloseInOrder()
{
    m_word->printingStatus = {1, 0};
    m_word->savingStatus = {1, 0};

    const PrintOutcome outcome = print(QStringLiteral("/in/a b.rtf"));

    QCOMPARE(m_word->log, QStringList({
                              QStringLiteral("get:Documents"),
                              QStringLiteral("Open(/in/a b.rtf, <omitted>, True)"),
                              QStringLiteral("PrintOut(True)"),
                              QStringLiteral("get:BackgroundPrintingStatus"),
                              QStringLiteral("get:BackgroundPrintingStatus"),
                              QStringLiteral("get:ActiveDocument"),
                              QStringLiteral("Close(0)"),
                              QStringLiteral("get:BackgroundSavingStatus"),
                              QStringLiteral("get:BackgroundSavingStatus"),
                          }));
    QVERIFY(!outcome.stepFailed);
    QVERIFY(!outcome.rendererLost);
    QVERIFY(m_fakes->dialogs.shown.isEmpty());
}

// Each row gives the queued printing and saving statuses, the expected status texts and the
// counter afterwards. The rows show "(1)" and "(10)" before polling, then the bare text, then one
// text per busy read with the counter up by 10. With printing {1, 2, 0}, the two busy reads add
// "(20)" and "(30)" and leave the counter at 30.
void TestRenderers::showsHeartbeatPerPollingPass_data()
{
    QTest::addColumn<Statuses>("printing");
    QTest::addColumn<Statuses>("saving");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("counter");

    const QString p = QStringLiteral("Processing: x.rtf");
    QTest::newRow("two printing passes, no saving pass")
        << Statuses{1, 2, 0} << Statuses{0} << QStringList{p + " (1)", p + " (10)", p, p + " (20)", p + " (30)"} << 30;
    QTest::newRow("no pass at all") << Statuses{0} << Statuses{0} << QStringList{p + " (1)", p + " (10)", p} << 10;
    // Saving's -1 counts as a busy pass here and adds "(30)", while the row below treats a
    // printing status of -1 as finished.
    QTest::newRow("saving continues the count")
        << Statuses{1, 0} << Statuses{-1, 0} << QStringList{p + " (1)", p + " (10)", p, p + " (20)", p + " (30)"} << 30;
    QTest::newRow("a negative printing status is done")
        << Statuses{-1} << Statuses{0} << QStringList{p + " (1)", p + " (10)", p} << 10;
}

// Checks the exact sequence of texts, one refresh per text, and the final counter for the queued
// statuses of each row.
void TestRenderers::showsHeartbeatPerPollingPass()
{
    QFETCH(Statuses, printing);
    QFETCH(Statuses, saving);
    QFETCH(QStringList, texts);
    QFETCH(int, counter);
    m_word->printingStatus = printing;
    m_word->savingStatus = saving;

    print(QStringLiteral("/docs/x.rtf"));

    QCOMPARE(m_status.texts, texts);
    QCOMPARE(m_status.refreshes, texts.size());
    QCOMPARE(m_counter, counter);
}

// Each row names the step made to fail, text the single error box must contain, log entries that
// must appear and must not appear, whether the instance is reported lost, and outcome.reason.
void TestRenderers::failedStepSkipsTheStepsAfterIt_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QStringList>("ranSteps");
    QTest::addColumn<QStringList>("skippedSteps");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("reason"); // what the run's report says

    const QString print = QStringLiteral("PrintOut(True)");
    const QString close = QStringLiteral("Close(0)");
    const QString printing = QStringLiteral("get:BackgroundPrintingStatus");
    const QString saving = QStringLiteral("get:BackgroundSavingStatus");
    QTest::newRow("open") << "open"
                          << "\"/in/x.rtf\" could not be opened" << QStringList()
                          << QStringList{print, printing, close, saving} << false << "the office could not read it";
    // ServerGoneError at Open is the only row expected to mark the renderer lost and to end the
    // instance once.
    QTest::newRow("open, the server gone")
        << "open gone"
        << "could not be opened" << QStringList() << QStringList{print, printing, close, saving} << true
        << "the word processor ended unexpectedly";
    // The open document does not stay behind in the instance, but its close says nothing more.
    QTest::newRow("print") << "print"
                           << "could not be printed" << QStringList{close} << QStringList{printing, saving} << false
                           << "the word processor could not print it";
    QTest::newRow("close") << "close"
                           << "could not be closed" << QStringList{print, printing} << QStringList{saving} << false
                           << "the word processor could not close it";
}

// The failing name sets the FakeWord flags. Both open rows set failOpen, and only "open gone" uses
// ServerGoneError; every other value uses 440.
void TestRenderers::failedStepSkipsTheStepsAfterIt()
{
    QFETCH(QString, failing);
    QFETCH(QString, boxText);
    QFETCH(QStringList, ranSteps);
    QFETCH(QStringList, skippedSteps);
    QFETCH(bool, lost);
    QFETCH(QString, reason);
    m_word->failOpen = failing.startsWith(QStringLiteral("open"));
    m_word->openError = failing == QStringLiteral("open gone") ? ServerGoneError : 440;
    m_word->failPrint = failing == QStringLiteral("print");
    m_word->failClose = failing == QStringLiteral("close");

    const PrintOutcome outcome = print(QStringLiteral("/in/x.rtf"));

    // Whichever step fails, exactly one error box is expected, with the exclamation icon and the
    // location text.
    const auto boxes = m_fakes->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.contains(boxText), qPrintable(boxes.first().text));
    QVERIFY(boxes.first().text.contains(Location + QStringLiteral("at line 142")));
    QCOMPARE(boxes.first().icon, MsgIcon::Exclamation);
    for (const QString& step : ranSteps)
        QVERIFY2(m_word->log.contains(step), qPrintable(step));
    for (const QString& step : skippedSteps)
        QVERIFY2(!m_word->log.contains(step), qPrintable(step));
    QVERIFY(outcome.stepFailed);
    QCOMPARE(outcome.reason, reason);
    QCOMPARE(outcome.rendererLost, lost);
    // The instance is ended only when it is lost; after an ordinary step failure it is kept.
    QCOMPARE(m_word->terminations.load(), lost ? 1 : 0);
}

// closed tells whether Close(0) must be in the log. It is true only when the failing read comes
// during saving, because saving is polled after Close.
void TestRenderers::failedStatusReadEndsPollingWithOneErrorBox_data()
{
    QTest::addColumn<Statuses>("printing");
    QTest::addColumn<Statuses>("saving");
    QTest::addColumn<bool>("closed");

    QTest::newRow("while printing, after a pass") << Statuses{1, std::nullopt} << Statuses{0} << false;
    QTest::newRow("at the first printing read") << Statuses{std::nullopt} << Statuses{0} << false;
    QTest::newRow("while saving") << Statuses{0} << Statuses{1, std::nullopt} << true;
}

// Whether the failed read comes first or after a busy pass, one "could not be read" box is
// expected, with the renderer lost and ended once.
void TestRenderers::failedStatusReadEndsPollingWithOneErrorBox()
{
    QFETCH(Statuses, printing);
    QFETCH(Statuses, saving);
    QFETCH(bool, closed);
    m_word->printingStatus = printing;
    m_word->savingStatus = saving;

    const PrintOutcome outcome = print(QStringLiteral("/in/x.rtf"));

    QCOMPARE(m_fakes->dialogs.errorBoxes().size(), 1);
    QVERIFY(m_fakes->dialogs.errorBoxes().first().text.contains(QStringLiteral("could not be read")));
    QVERIFY(outcome.rendererLost);
    QVERIFY(outcome.stepFailed);
    QCOMPARE(m_word->terminations.load(), 1); // a lost instance is ended, not left to the next document
    QCOMPARE(m_word->log.contains(QStringLiteral("Close(0)")), closed);
}

// The printer refusal is raised either by PrintOut itself or by the printing-status read that
// follows it.
void TestRenderers::refusedPrintFailsTheDocumentAndKeepsTheInstance_data()
{
    QTest::addColumn<bool>("atPrintOut"); // else at the status read after it

    QTest::newRow("at PrintOut") << true;
    QTest::newRow("at the status read") << false;
}

// With failPrint set, PrintOut raises PrinterRefusedError. Otherwise PrintOut succeeds, the first
// status read returns 1 and the second read fails. In both cases the instance must survive, with
// no termination, while the document is still closed.
void TestRenderers::refusedPrintFailsTheDocumentAndKeepsTheInstance()
{
    QFETCH(bool, atPrintOut);
    m_word->printError = PrinterRefusedError;
    m_word->failPrint = atPrintOut;
    m_word->printingStatus = {1, std::nullopt};

    const PrintOutcome outcome = print(QStringLiteral("/in/x.rtf"));

    const auto boxes = m_fakes->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.startsWith(QStringLiteral("The printer refused the job: Q is not accepting jobs")),
             qPrintable(boxes.first().text));
    QVERIFY(outcome.stepFailed);
    QCOMPARE(outcome.reason, QStringLiteral("The printer refused the job: Q is not accepting jobs"));
    QVERIFY(!outcome.rendererLost);
    QCOMPARE(m_word->terminations.load(), 0);
    QVERIFY(m_word->log.contains(QStringLiteral("Close(0)"))); // the document does not stay open in the instance
    QVERIFY(!m_word->documentOpen);
}

// Each row names the member that hangs and the log entry expected last.
void TestRenderers::hungCallIsEndedAtTheLimit_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("lastLogged");

    QTest::newRow("Open") << "Open"
                          << "Open(/in/stuck.rtf, <omitted>, True)";
    QTest::newRow("PrintOut") << "PrintOut"
                              << "PrintOut(True)";
    QTest::newRow("status read") << "BackgroundPrintingStatus"
                                 << "get:BackgroundPrintingStatus";
    QTest::newRow("Close") << "Close"
                           << "Close(0)";
}

// The hang happens in the member named by the row, and the 5-second limit must end it with one box
// and one termination.
void TestRenderers::hungCallIsEndedAtTheLimit()
{
    QFETCH(QString, member);
    QFETCH(QString, lastLogged);
    m_word->hangIn = member;
    // Time runs once the call hangs, however long the worker takes to get there.
    QTimer clockStarter;
    // A 0 ms timer fires only while the event loop runs, so it can start the clock only if the
    // wait keeps handling events. At 0.25 s per read, reaching 5 s takes at least 20 clock reads
    // after the hang.
    connect(&clockStarter, &QTimer::timeout, this, [&] {
        if (m_word->hanging)
            m_fakes->clock.step = 0.25;
    });
    clockStarter.start(0);
    const double started = m_fakes->clock.monotonic;

    const PrintOutcome outcome = print(QStringLiteral("/in/stuck.rtf"), 5.0);

    const auto boxes = m_fakes->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().text.startsWith(QStringLiteral("\"stuck.rtf\" was not printed within 5 seconds")),
             qPrintable(boxes.first().text));
    QVERIFY(outcome.rendererLost);
    QVERIFY(outcome.reason.contains(QStringLiteral("within 5 seconds")));
    QCOMPARE(m_word->terminations.load(), 1);
    QVERIFY(m_fakes->clock.monotonic - started >= 5.0); // not a moment before the limit
    QCOMPARE(m_word->log.last(), lastLogged);           // nothing was called after the hung call
}

void TestRenderers::overdueDocumentEndsPollingWithOneErrorBox()
{
    // The printing status never reaches 0 in this test, so polling runs until the limit. At 0.05 s
    // per read, that is at least 100 reads for 5 seconds.
    m_fakes->clock.step = 0.05; // every clock read is a little later
    m_word->printingStatus = {1};
    const double started = m_fakes->clock.monotonic;

    const PrintOutcome outcome = print(QStringLiteral("/in/slow.rtf"), 5.0);

    const auto boxes = m_fakes->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.startsWith(QStringLiteral("\"slow.rtf\" was not printed within 5 seconds")));
    QVERIFY(outcome.rendererLost);
    QCOMPARE(m_word->terminations.load(), 1);
    QVERIFY(m_fakes->clock.monotonic - started >= 5.0);
    QVERIFY(m_word->log.count(QStringLiteral("get:BackgroundPrintingStatus")) >= 2);
    // A document cut off by the limit gets no Close call.
    QVERIFY(!m_word->log.contains(QStringLiteral("Close(0)")));
}

// startTime is the wall-clock value at the start and jump is how far each status text moves it. In
// the last row, 30 - 60 wraps to 86370.
void TestRenderers::wallClockSteppingBackIsNoReasonToGiveUp_data()
{
    QTest::addColumn<double>("startTime");
    QTest::addColumn<double>("jump");

    QTest::newRow("an hour back (end of summer time)") << 36000.0 << -3600.0;
    QTest::newRow("a minute back (NTP)") << 36000.0 << -60.0;
    QTest::newRow("back past midnight") << 30.0 << -60.0;
}

// The wall clock moves backwards on every status text while monotonic time advances normally. The
// test expects no box, no failure and a complete saving poll, so the 5-second limit must not be
// reached because of the wall clock.
void TestRenderers::wallClockSteppingBackIsNoReasonToGiveUp()
{
    QFETCH(double, startTime);
    QFETCH(double, jump);
    m_fakes->clock.now = startTime;
    m_fakes->clock.step = 0.01;
    m_word->printingStatus = {1, 1, 1, 0};
    m_word->savingStatus = {1, 0};
    // The time of day jumps while the document is being printed.
    class JumpingStatus final : public StatusDisplay
    {
    public:
        JumpingStatus(FakeClock& clock, double jump) : m_clock(clock), m_jump(jump) {}
        void setStatusText(const QString&) override
        {
            // Adding 86400 before fmod keeps the result in [0, 86400) for backward jumps of up to
            // a day: fmod(30 - 60 + 86400, 86400) = 86370.
            m_clock.now = std::fmod(m_clock.now + m_jump + 86400.0, 86400.0);
        }
        void refresh() override {}

    private:
        FakeClock& m_clock;
        double m_jump;
    } status(m_fakes->clock, jump);
    ErrorTrap trap(m_fakes->dialogs, &m_fakes->settings, nullptr, Location);

    const PrintOutcome outcome =
        PrintWithWord(m_word, QStringLiteral("/in/x.rtf"), trap, Line, status, m_counter, m_fakes->clock, 5.0);

    QVERIFY2(m_fakes->dialogs.shown.isEmpty(), qPrintable(m_fakes->dialogs.messages().join(QLatin1Char('\n'))));
    QVERIFY(!outcome.stepFailed);
    QVERIFY(!outcome.rendererLost);
    // savingStatus {1, 0} gives exactly two reads, which shows the saving poll finished normally.
    QCOMPARE(m_word->log.count(QStringLiteral("get:BackgroundSavingStatus")), 2);
}

// PrintOut hangs, and the limit is allowed to arrive only after the button has taken a click and
// repainted during the hang. This checks that the wait keeps the window responsive.
void TestRenderers::windowAnswersWhileWordWorks()
{
    QPushButton button(QStringLiteral("Add"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QPushButton::clicked);
    int paints = 0;
    PaintCounter counter(paints);
    button.installEventFilter(&counter);
    m_word->hangIn = QStringLiteral("PrintOut");
    int clicksWhileHung = 0;
    int paintsWhileHung = 0;
    // A user at work while the office does not answer; the limit comes only once the window has answered.
    QTimer user;
    // The click happens once, because clicks is then no longer empty. The capture also happens
    // once, because it sets step away from 0.
    connect(&user, &QTimer::timeout, this, [&] {
        if (!m_word->hanging)
            return;
        if (clicks.isEmpty()) {
            // The paint count is cleared just before the click, so only paints made during the
            // hang count.
            paints = 0;
            QTest::mouseClick(&button, Qt::LeftButton);
            button.update();
        } else if (paints > 0 && m_fakes->clock.step == 0) {
            clicksWhileHung = int(clicks.count());
            paintsWhileHung = paints;
            m_fakes->clock.step = 0.5;
        }
    });
    user.start(0);

    const PrintOutcome outcome = print(QStringLiteral("/in/x.rtf"), 5.0);

    QCOMPARE(clicksWhileHung, 1);
    QVERIFY(paintsWhileHung > 0);
    QVERIFY(outcome.rendererLost);
}

// A null object must fail at the first step, with exactly one box.
void TestRenderers::missingWordObjectFailsOnceAtOpen()
{
    ErrorTrap trap(m_fakes->dialogs, &m_fakes->settings, nullptr, Location);

    const PrintOutcome outcome =
        PrintWithWord(nullptr, QStringLiteral("/in/x.rtf"), trap, Line, m_status, m_counter, m_fakes->clock, 120.0);

    QCOMPARE(m_fakes->dialogs.errorBoxes().size(), 1);
    QVERIFY(outcome.stepFailed);
}

// Each row says whether a default value is stored under the server key, what that value is and the
// path expected back. The NUL row expects the text before the first NUL, and the spaces row
// expects the path unchanged.
void TestRenderers::findsWordPadPath_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing key") << false << QString() << QString();
    QTest::newRow("stored value") << true << QStringLiteral("C:\\WP\\wordpad.exe")
                                  << QStringLiteral("C:\\WP\\wordpad.exe");
    QTest::newRow("cut at the first NUL")
        << true << QStringLiteral("/opt/v/velmorin-wordpad") + QString(3, QChar(u'\0')) + QStringLiteral("junk")
        << QStringLiteral("/opt/v/velmorin-wordpad");
    QTest::newRow("spaces kept as read") << true << QStringLiteral("/opt/my apps/wp")
                                         << QStringLiteral("/opt/my apps/wp");
}

// The stored value goes under the empty name, which is the key's default value. The registry must
// be opened first and closed last even when nothing is stored.
void TestRenderers::findsWordPadPath()
{
    QFETCH(bool, stored);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QString key =
        MemoryRegistry::path(Hive::ClassesRoot, QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"));
    if (stored)
        m_fakes->registry.keys[key].insert(QString(), value);

    QCOMPARE(FindWordPadPath(m_fakes->registry), expected);
    QCOMPARE(m_fakes->registry.calls.first(), QStringLiteral("open:") + key);
    QCOMPARE(m_fakes->registry.calls.last(), QStringLiteral("close"));
}

// The path comes from the registry. The source, with its spaces and quotes, must reach the shell
// as a single argument after "/p", unquoted. At 0.25 s per clock read, the two-second wait after
// the afterStart callback must end between 2.0 and 2.5 s.
void TestRenderers::startsWordPadWithArgumentVectorThenWaitsTwoSeconds()
{
    m_fakes->registry
        .keys[MemoryRegistry::path(Hive::ClassesRoot,
                                   QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"))]
        .insert(QString(), QStringLiteral("/opt/v/velmorin-wordpad"));
    m_fakes->clock.step = 0.25;
    const QString source = QStringLiteral("/in/say \"hi\" now.rtf");
    double startedAt = -1;

    PrintWithWordPad(
        m_fakes->registry, m_fakes->shell, m_fakes->clock, source, [&] { startedAt = m_fakes->clock.now; }, 120.0);

    QCOMPARE(m_fakes->shell.started,
             QList<QStringList>({{QStringLiteral("/opt/v/velmorin-wordpad"), QStringLiteral("/p"), source}}));
    QVERIFY(startedAt >= 0);
    QVERIFY(m_fakes->clock.now - startedAt >= 2.0);
    QVERIFY(m_fakes->clock.now - startedAt <= 2.5);
}

// The rows expect at least 2 s whenever the program ends after some polls, under 1 s when it ends
// with an error at once, and 10 to 11 s with a kill when it never ends.
void TestRenderers::wordPadEndings_data()
{
    QTest::addColumn<int>("endsAfterPolls"); // negative: never ends by itself
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failure"); // empty: it printed
    QTest::addColumn<bool>("killed");
    QTest::addColumn<double>("minSeconds"); // monotonic time the call took at least
    QTest::addColumn<double>("maxSeconds"); // and at most

    QTest::newRow("printed after a while") << 20 << 0 << QString() << false << 2.0 << 10.0;
    // The expected message includes a line from the program's error output, named in brackets
    // after "ended with an error".
    QTest::newRow("error at once: no 2 s, no limit")
        << 0 << 1 << "\"x.rtf\" could not be printed: WordPad ended with an error (velmorin-wordpad: no printer)"
        << false << 0.0 << 1.0;
    QTest::newRow("error after a while") << 12 << 1 << "WordPad ended with an error" << false << 2.0 << 10.0;
    QTest::newRow("still at work at the limit")
        << -1 << 0 << "\"x.rtf\" was not printed within 10 seconds; WordPad was ended" << true << 10.0 << 11.0;
}

// thrown stays empty when PrintWithWordPad returns normally. Only AppError is caught, so any other
// exception fails the test.
void TestRenderers::wordPadEndings()
{
    QFETCH(int, endsAfterPolls);
    QFETCH(int, exitCode);
    QFETCH(QString, failure);
    QFETCH(bool, killed);
    QFETCH(double, minSeconds);
    QFETCH(double, maxSeconds);
    m_fakes->shell.watched.endsAfterPolls = endsAfterPolls;
    m_fakes->shell.watched.exit = exitCode;
    m_fakes->shell.watched.error = QStringLiteral("some warning\nvelmorin-wordpad: no printer\n");
    m_fakes->clock.step = 0.25;
    const double started = m_fakes->clock.monotonic;

    QString thrown;
    try {
        PrintWithWordPad(m_fakes->registry, m_fakes->shell, m_fakes->clock, QStringLiteral("/in/x.rtf"), {}, 10.0);
    } catch (const AppError& e) {
        thrown = e.description();
    }

    QVERIFY2(failure.isEmpty() ? thrown.isEmpty() : thrown.contains(failure), qPrintable(thrown));
    // Only the first started child is checked for having been killed.
    QCOMPARE(m_fakes->shell.children.first()->killed, killed);
    const double took = m_fakes->clock.monotonic - started;
    QVERIFY2(took >= minSeconds && took <= maxSeconds, qPrintable(QString::number(took)));
}

// When the start fails, the AppError must come before the afterStart callback and before any clock
// read moves the time.
void TestRenderers::failedWordPadStartThrowsBeforeWaiting()
{
    m_fakes->shell.failStart = true;
    bool afterStartRan = false;
    const double before = m_fakes->clock.now;

    QVERIFY_THROWS_EXCEPTION(AppError, PrintWithWordPad(
                                           m_fakes->registry, m_fakes->shell, m_fakes->clock,
                                           QStringLiteral("/in/x.rtf"), [&] { afterStartRan = true; }, 120.0));
    QCOMPARE(m_fakes->shell.started.first().first(), QString()); // no WordPad registered: empty location
    QVERIFY(!afterStartRan);
    QCOMPARE(m_fakes->clock.now, before);
}

QTEST_MAIN(TestRenderers)
#include "TestRenderers.moc"
