/*
 * Exercises WaitSeconds and WaitUntil against a FakeClock whose wall time `now` is a
 * seconds-of-day value wrapping at 86400, alongside a separate monotonic reading. The tests expect
 * waits to survive the midnight wrap and wall-clock jumps, to return at once for zero or negative
 * lengths, and to keep delivering window events such as a click while they run.
 */
#include "fakes/FakeServices.h"
#include "util/Wait.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

class TestWait final : public QObject
{
    Q_OBJECT

private slots:
    void waitsAcrossMidnight();
    void zeroReturnsWithoutDeliveringEvents();
    void clickRunsDuringWait();
    void waitUntilIgnoresWallClockSteps_data();
    void waitUntilIgnoresWallClockSteps();
};

void TestWait::waitsAcrossMidnight()
{
    // 0.2 s before midnight, a wait of 0.5 s ends 0.3 s after it: not at midnight, not a day later.
    FakeClock clock;
    // Starting at 86399.8, a 0.5 s wait should end near 0.3 after the wrap; the 0.29 to 0.33
    // window allows for step-sized overshoot.
    clock.now = 86400.0 - 0.2;
    clock.step = 0.01;
    WaitSeconds(clock, 0.5);
    QVERIFY2(clock.now > 0.29 && clock.now < 0.33, qPrintable(QString::number(clock.now)));
}

void TestWait::zeroReturnsWithoutDeliveringEvents()
{
    FakeClock clock;
    bool fired = false;
    QTimer::singleShot(0, this, [&] { fired = true; });
    // Zero and negative waits must return before the zero-delay timer could be delivered.
    WaitSeconds(clock, 0);
    WaitSeconds(clock, -1);
    QVERIFY(!fired);
}

void TestWait::clickRunsDuringWait()
{
    QPushButton button(QStringLiteral("Add"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QPushButton::clicked);
    FakeClock clock;
    clock.step = 0.02;
    bool clickedBeforeEnd = false;
    QTimer::singleShot(0, this, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        // The comparison is against 36000 + 2, the end of the wait if the clock begins at 36000,
        // so true means the click landed mid-wait.
        clickedBeforeEnd = clock.now < 36000.0 + 2.0;
    });
    WaitSeconds(clock, 2);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(clickedBeforeEnd);
}

void TestWait::waitUntilIgnoresWallClockSteps_data()
{
    QTest::addColumn<double>("jump");
    QTest::addColumn<bool>("doneInTime"); // false: the awaited thing never comes

    QTest::newRow("an hour back, then done") << -3600.0 << true;
    // A jump this far back crosses midnight, landing back in the day range through the fmod below.
    QTest::newRow("back past midnight, then done") << -36001.0 << true;
    QTest::newRow("an hour forward, then done") << 3600.0 << true;
    QTest::newRow("an hour back, never done") << -3600.0 << false;
}

void TestWait::waitUntilIgnoresWallClockSteps()
{
    QFETCH(double, jump);
    QFETCH(bool, doneInTime);
    FakeClock clock;
    clock.step = 0.1;
    const double started = clock.monotonic;
    int asked = 0;

    const bool done = WaitUntil(clock, 5.0, [&] {
        // On the third poll the wall clock jumps; adding 86400 before fmod keeps a negative jump
        // inside 0 to 86400.
        if (++asked == 3)
            clock.now = std::fmod(clock.now + jump + 86400.0, 86400.0); // NTP, or the end of summer time
        return doneInTime && asked == 20;
    });

    QCOMPARE(done, doneInTime);
    const double waited = clock.monotonic - started;
    QVERIFY2(doneInTime ? waited < 5.0 : waited >= 5.0, qPrintable(QString::number(waited)));
    // The 50 follows from the 5 s limit at step 0.1; fewer polls would mean the jump cut the wait
    // short.
    QVERIFY(asked >= (doneInTime ? 20 : 50)); // never ended early
}

QTEST_MAIN(TestWait)
#include "TestWait.moc"
