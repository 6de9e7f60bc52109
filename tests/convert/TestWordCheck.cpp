/*
 * Tests CheckWordInstalled with FakeServices. When the "Word.Application" object cannot be
 * created, whether it is unregistered, its factory throws AppError or its factory throws some
 * other exception, the check must return false after exactly one OK box with fixed instructions
 * and the AppTitle caption. When creation works, the check must call quit once and return true
 * without showing any box, even when quit fails.
 */
#include "FakeWord.h"
#include "convert/WordCheck.h"
#include "fakes/FakeServices.h"
#include "util/AppTitle.h"

#include <QtTest>

class TestWordCheck final : public QObject
{
    Q_OBJECT

private slots:
    void missingWordShowsInstructionsOnceAndStops_data();
    void missingWordShowsInstructionsOnceAndStops();
    void workingWordIsQuitAndStartUpGoesOn_data();
    void workingWordIsQuitAndStartUpGoesOn();
};

void TestWordCheck::missingWordShowsInstructionsOnceAndStops_data()
{
    // kind 0 leaves the ProgId unregistered, kind 1 makes creation throw AppError, and kind 2
    // makes it throw std::runtime_error.
    QTest::addColumn<int>("kind");
    QTest::newRow("not registered") << 0;
    QTest::newRow("creation fails") << 1;
    QTest::newRow("creation throws something else") << 2;
}

void TestWordCheck::missingWordShowsInstructionsOnceAndStops()
{
    QFETCH(int, kind);
    FakeServices fakes;
    if (kind == 1)
        fakes.automation.registerProgId(QStringLiteral("Word.Application"), []() -> AutomationObjectPtr {
            throw AppError(429, QStringLiteral("ActiveX component can't create object"));
        });
    if (kind == 2)
        fakes.automation.registerProgId(QStringLiteral("Word.Application"),
                                        []() -> AutomationObjectPtr { throw std::runtime_error("boom"); });

    QVERIFY(!CheckWordInstalled(fakes.services, nullptr));

    // The whole text is compared, including each \r\n pair, so any change in wording or line
    // breaks fails this test.
    const QString expected = QStringLiteral(
        "Error 842001. A normal instance of Word could not be created.\r\n\r\n"
        "1. Please make sure Word is installed on this computer.\r\n\r\n"
        "2. Please open Word normally and make sure a blank document opens immediately without any interrupting "
        "window (such as an Word file recovery window).\r\n\r\n"
        "3. Please make sure that when you double-click on a DOC or DOCX file that Word opens normally without any "
        "interrupting messages.\r\n\r\n"
        "4. All versions of Word are supported by this software except for the rare Word Starter and Student "
        "editions.");
    QCOMPARE(fakes.dialogs.shown.size(), 1);
    const auto& box = fakes.dialogs.shown.first();
    QCOMPARE(box.text, expected);
    QCOMPARE(box.caption, AppTitle());
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.icon, MsgIcon::None);
}

void TestWordCheck::workingWordIsQuitAndStartUpGoesOn_data()
{
    QTest::addColumn<bool>("failQuit");
    QTest::newRow("quit works") << false;
    QTest::newRow("quit fails and is ignored") << true;
}

void TestWordCheck::workingWordIsQuitAndStartUpGoesOn()
{
    QFETCH(bool, failQuit);
    FakeServices fakes;
    auto word = std::make_shared<FakeWord>();
    word->failQuit = failQuit;
    // The factory hands back the same FakeWord each time, so its log can be checked after the
    // check has finished.
    fakes.automation.registerProgId(QStringLiteral("Word.Application"), [word] { return word; });

    QVERIFY(CheckWordInstalled(fakes.services, nullptr));

    QCOMPARE(word->log, QStringList{QStringLiteral("quit()")});
    QVERIFY(fakes.dialogs.shown.isEmpty());
}

QTEST_MAIN(TestWordCheck)
#include "TestWordCheck.moc"
