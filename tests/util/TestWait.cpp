#include "fakes/FakeServices.h"
#include "util/Wait.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestWait final : public QObject
{
    Q_OBJECT

private slots:
    void waitsAcrossMidnight();
    void zeroReturnsWithoutDeliveringEvents();
    void clickRunsDuringWait();
};

void TestWait::waitsAcrossMidnight()
{
    // 0.2 s before midnight, a wait of 0.5 s ends 0.3 s after it: not at midnight, not a day later.
    FakeClock clock;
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
        clickedBeforeEnd = clock.now < 36000.0 + 2.0;
    });
    WaitSeconds(clock, 2);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(clickedBeforeEnd);
}

QTEST_MAIN(TestWait)
#include "TestWait.moc"
