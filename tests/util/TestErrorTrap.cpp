/*
 * Checks that an ErrorTrap step which throws AppError returns false and shows exactly one common
 * error box, built from the handler's location, the step number and the support address from
 * settings, and that the following step still runs and returns true.
 */
#include "fakes/FakeServices.h"
#include "util/ErrorTrap.h"

#include <QTest>

class TestErrorTrap final : public QObject
{
    Q_OBJECT

private slots:
    void failingStepShowsCommonBoxAndNextStepRuns();
};

void TestErrorTrap::failingStepShowsCommonBoxAndNextStepRuns()
{
    FakeServices fx;
    fx.settings.values.insert(QStringLiteral("SupportEmail"), QStringLiteral("help@example.org"));
    ErrorTrap trap(fx.dialogs, &fx.settings, nullptr, QStringLiteral("in Corvahn2021/08/31.Form1.PushButton2_Click "));
    bool secondRan = false;
    QVERIFY(!trap.step(104, [] { throw AppError(53, QStringLiteral("File not found")); }));
    QVERIFY(trap.step(106, [&] { secondRan = true; }));
    QVERIFY(secondRan);

    QCOMPARE(fx.dialogs.shown.size(), 1);
    const FakeDialogs::Shown box = fx.dialogs.shown.first();
    QCOMPARE(box.caption, QStringLiteral("Application Error"));
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    // The location is passed with its own trailing space because CommonErrorText appends "at line
    // " directly after it; the description ends with CR LF, the line number with two bare CRs.
    QCOMPARE(box.text, QStringLiteral("File not found\r\nin Corvahn2021/08/31.Form1.PushButton2_Click at line 104\r\r"
                                      "Please email screenshot of this message to help@example.org"));
}

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "TestErrorTrap.moc"
