#include "FakeWord.h"
#include "convert/Renderers.h"
#include "fakes/FakeServices.h"
#include "util/ErrorTrap.h"

#include <QtTest>

namespace {

const QString Location = QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click ");
constexpr int Line = 142;
using Statuses = QList<std::optional<std::int32_t>>;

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
    void unopenableDocumentStillRunsTheFollowingSteps();
    void failedStatusReadEndsPollingWithOneErrorBox_data();
    void failedStatusReadEndsPollingWithOneErrorBox();
    void overdueDocumentEndsPollingWithOneErrorBox_data();
    void overdueDocumentEndsPollingWithOneErrorBox();
    void missingWordObjectFailsEachStepOnce();
    void findsWordPadPath_data();
    void findsWordPadPath();
    void startsWordPadWithArgumentVectorThenWaitsTwoSeconds();
    void failedWordPadStartThrowsBeforeWaiting();

private:
    PrintOutcome print(const QString& source, double limitSeconds = 120.0);

    std::unique_ptr<FakeServices> m_fakes;
    std::shared_ptr<FakeWord> m_word;
    RecordingStatus m_status;
    std::int32_t m_counter = 0;
};

void TestRenderers::init()
{
    m_fakes = std::make_unique<FakeServices>();
    m_word = std::make_shared<FakeWord>();
    m_status = RecordingStatus();
    m_counter = 0;
}

PrintOutcome TestRenderers::print(const QString& source, double limitSeconds)
{
    ErrorTrap trap(m_fakes->dialogs, &m_fakes->settings, nullptr, Location);
    return PrintWithWord(m_word, source, trap, Line, m_status, m_counter, m_fakes->clock, limitSeconds);
}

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
    QTest::newRow("saving continues the count")
        << Statuses{1, 0} << Statuses{-1, 0} << QStringList{p + " (1)", p + " (10)", p, p + " (20)", p + " (30)"} << 30;
    QTest::newRow("a negative printing status is done")
        << Statuses{-1} << Statuses{0} << QStringList{p + " (1)", p + " (10)", p} << 10;
}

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

void TestRenderers::unopenableDocumentStillRunsTheFollowingSteps()
{
    m_word->failOpen = true;

    const PrintOutcome outcome = print(QStringLiteral("/in/gone.rtf"));

    // Open, PrintOut and Close each fail with their own box; the polls read 0 and pass.
    const auto boxes = m_fakes->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 3);
    QVERIFY(boxes.at(0).text.startsWith(QStringLiteral("\"/in/gone.rtf\" could not be opened")));
    for (const auto& box : boxes) {
        QVERIFY(box.text.contains(Location + QStringLiteral("at line 142")));
        QCOMPARE(box.icon, MsgIcon::Exclamation);
    }
    QVERIFY(m_word->log.contains(QStringLiteral("PrintOut(True)")));
    QVERIFY(m_word->log.contains(QStringLiteral("get:BackgroundSavingStatus")));
    QVERIFY(outcome.stepFailed);
    QVERIFY(!outcome.rendererLost);
}

void TestRenderers::failedStatusReadEndsPollingWithOneErrorBox_data()
{
    QTest::addColumn<Statuses>("printing");
    QTest::addColumn<Statuses>("saving");
    QTest::addColumn<bool>("closed");

    QTest::newRow("while printing, after a pass") << Statuses{1, std::nullopt} << Statuses{0} << false;
    QTest::newRow("at the first printing read") << Statuses{std::nullopt} << Statuses{0} << false;
    QTest::newRow("while saving") << Statuses{0} << Statuses{1, std::nullopt} << true;
}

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
    QCOMPARE(m_word->log.contains(QStringLiteral("Close(0)")), closed);
}

void TestRenderers::overdueDocumentEndsPollingWithOneErrorBox_data()
{
    QTest::addColumn<double>("startTime");

    QTest::newRow("daytime") << 36000.0;
    QTest::newRow("across midnight") << 86398.0;
}

void TestRenderers::overdueDocumentEndsPollingWithOneErrorBox()
{
    QFETCH(double, startTime);
    m_fakes->clock.now = startTime;
    m_fakes->clock.step = 1.0; // every clock read is a second later
    m_word->printingStatus = {1};

    const PrintOutcome outcome = print(QStringLiteral("/in/slow.rtf"), 5.0);

    const auto boxes = m_fakes->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.startsWith(QStringLiteral("\"slow.rtf\" was not printed within 5 seconds")));
    QVERIFY(outcome.rendererLost);
    // Five one-second passes fit into the limit; the read after them finds the document overdue.
    QCOMPARE(m_word->log.count(QStringLiteral("get:BackgroundPrintingStatus")), 6);
    QCOMPARE(m_counter, 60);
    QVERIFY(!m_word->log.contains(QStringLiteral("Close(0)")));
}

void TestRenderers::missingWordObjectFailsEachStepOnce()
{
    ErrorTrap trap(m_fakes->dialogs, &m_fakes->settings, nullptr, Location);

    const PrintOutcome outcome =
        PrintWithWord(nullptr, QStringLiteral("/in/x.rtf"), trap, Line, m_status, m_counter, m_fakes->clock, 120.0);

    // Open, PrintOut, then the printing poll gives up: no endless boxes.
    QCOMPARE(m_fakes->dialogs.errorBoxes().size(), 3);
    QVERIFY(outcome.rendererLost);
}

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

void TestRenderers::startsWordPadWithArgumentVectorThenWaitsTwoSeconds()
{
    m_fakes->registry
        .keys[MemoryRegistry::path(Hive::ClassesRoot,
                                   QStringLiteral("Wordpad.Document.1\\Protocol\\StdFileEditing\\Server"))]
        .insert(QString(), QStringLiteral("/opt/v/velmorin-wordpad"));
    m_fakes->clock.step = 0.25;
    const QString source = QStringLiteral("/in/say \"hi\" now.rtf");
    double startedAt = -1;

    PrintWithWordPad(m_fakes->registry, m_fakes->shell, m_fakes->clock, source,
                     [&] { startedAt = m_fakes->clock.now; });

    QCOMPARE(m_fakes->shell.started,
             QList<QStringList>({{QStringLiteral("/opt/v/velmorin-wordpad"), QStringLiteral("/p"), source}}));
    QVERIFY(startedAt >= 0);
    QVERIFY(m_fakes->clock.now - startedAt >= 2.0);
    QVERIFY(m_fakes->clock.now - startedAt <= 2.5);
}

void TestRenderers::failedWordPadStartThrowsBeforeWaiting()
{
    m_fakes->shell.failStart = true;
    bool afterStartRan = false;
    const double before = m_fakes->clock.now;

    QVERIFY_THROWS_EXCEPTION(AppError, PrintWithWordPad(m_fakes->registry, m_fakes->shell, m_fakes->clock,
                                                        QStringLiteral("/in/x.rtf"), [&] { afterStartRan = true; }));
    QCOMPARE(m_fakes->shell.started.first().first(), QString()); // no WordPad registered: empty location
    QVERIFY(!afterStartRan);
    QCOMPARE(m_fakes->clock.now, before);
}

QTEST_MAIN(TestRenderers)
#include "TestRenderers.moc"
