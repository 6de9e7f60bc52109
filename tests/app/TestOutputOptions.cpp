/*
 * Qt Test cases for Form1's output-folder controls: the two save options, the folder box Text1 and
 * the browse button PushButton7. Each case builds its own FakeServices. The start-up cases prepare
 * it with AllowStartup before Form_Load, while the browse and typing cases drive the controls of a
 * form that is never loaded. Settings are checked both as final values and as the ordered writes
 * list, which records each write as "key=value". That is why a case clears writes just before the
 * action it measures.
 */
#include "app/Form1.h"

#include "StartupFakes.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

class TestOutputOptions final : public QObject
{
    Q_OBJECT

private slots:
    void startUpRestoresTheChoices_data();
    void startUpRestoresTheChoices();
    void clickingAnOptionSavesBothAndSwitchesTheFolderBox_data();
    void clickingAnOptionSavesBothAndSwitchesTheFolderBox();
    void choicesSurviveARestart();
    void browsingPutsTheFolderWithASeparator_data();
    void browsingPutsTheFolderWithASeparator();
    void secondBrowsePreselectsTheFirstPick();
    void cancelledBrowseChangesNothing();
    void typingSavesEveryKeystroke();
};

void TestOutputOptions::startUpRestoresTheChoices_data()
{
    QTest::addColumn<QStringList>("stored"); // "key=value"
    QTest::addColumn<bool>("option1");
    QTest::addColumn<bool>("option2");
    QTest::addColumn<QString>("text");
    const QString desktop = QStringLiteral("/home/user1/Desktop/");
    // With no stored keys, the form selects Option1 and fills in the desktop folder.
    QTest::newRow("first start") << QStringList{} << true << false << desktop;
    QTest::newRow("folder of original file")
        << QStringList{"Option1=False", "Option2=True", "Location=/srv/out/"} << false << true << "/srv/out/";
    QTest::newRow("this folder") << QStringList{"Option1=True", "Option2=False", "Location=/srv/pdf"} << true << false
                                 << "/srv/pdf";
    // Stored options are honoured even when both are off, and with no Location the desktop default
    // still fills the box.
    QTest::newRow("neither") << QStringList{"Option1=False", "Option2=False"} << false << false << desktop;
    // A stored but empty Location stays empty rather than being replaced by the desktop path,
    // while the options fall back to Option1.
    QTest::newRow("empty location kept") << QStringList{"Location="} << true << false << QString();
}

void TestOutputOptions::startUpRestoresTheChoices()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, option1);
    QFETCH(bool, option2);
    QFETCH(QString, text);
    FakeServices fx;
    AllowStartup(fx);
    for (const QString& item : stored)
        fx.settings.values.insert(item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1));
    Form1 form(fx.services);
    QVERIFY(form.Form_Load());
    QCOMPARE(form.Option1->isChecked(), option1);
    QCOMPARE(form.Option2->isChecked(), option2);
    QCOMPARE(form.Frame4->isEnabled(), option1);
    // Text1 and PushButton7 follow Frame4's enabled state, which in turn follows Option1.
    QCOMPARE(form.Text1->isEnabled(), option1);
    QCOMPARE(form.PushButton7->isEnabled(), option1);
    QCOMPARE(form.Text1->text(), text);
    QCOMPARE(fx.settings.values.value(QStringLiteral("Location")), text); // the change handler ran at start-up
    QVERIFY(fx.dialogs.errorBoxes().isEmpty());
}

void TestOutputOptions::clickingAnOptionSavesBothAndSwitchesTheFolderBox_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("option1");
    QTest::addColumn<QString>("option2");
    QTest::addColumn<bool>("folderBoxEnabled");
    QTest::newRow("original file folder") << "Option2" << "False" << "True" << false;
    QTest::newRow("this folder") << "Option1" << "True" << "False" << true;
}

void TestOutputOptions::clickingAnOptionSavesBothAndSwitchesTheFolderBox()
{
    QFETCH(QString, clicked);
    QFETCH(QString, option1);
    QFETCH(QString, option2);
    QFETCH(bool, folderBoxEnabled);
    FakeServices fx;
    AllowStartup(fx);
    // Start in the other state, so the click really switches.
    const bool startInFolderMode = clicked == QLatin1String("Option2");
    fx.settings.values.insert(QStringLiteral("Option1"), startInFolderMode ? "True" : "False");
    fx.settings.values.insert(QStringLiteral("Option2"), startInFolderMode ? "False" : "True");
    Form1 form(fx.services);
    QVERIFY(form.Form_Load());
    // Start-up writes are dropped, so only the click's writes are compared.
    fx.settings.writes.clear();

    QTest::mouseClick(form.findChild<QRadioButton*>(clicked), Qt::LeftButton);

    // A click writes both option keys, Option1 first.
    QCOMPARE(fx.settings.writes, QStringList({"Option1=" + option1, "Option2=" + option2}));
    QCOMPARE(form.Option1->isChecked(), option1 == QLatin1String("True"));
    QCOMPARE(form.Option2->isChecked(), option2 == QLatin1String("True"));
    QCOMPARE(form.Text1->isEnabled(), folderBoxEnabled);
    QCOMPARE(form.PushButton7->isEnabled(), folderBoxEnabled);
}

void TestOutputOptions::choicesSurviveARestart()
{
    FakeServices fx;
    AllowStartup(fx);
    {
        Form1 form(fx.services);
        QVERIFY(form.Form_Load());
        // setText fires Text1's change handler, which saves Location.
        form.Text1->setText(QStringLiteral("/srv/kept/"));
        QTest::mouseClick(form.Option2, Qt::LeftButton);
    }
    Form1 again(fx.services);
    QVERIFY(again.Form_Load());
    QVERIFY(again.Option2->isChecked());
    QVERIFY(!again.Option1->isChecked());
    QVERIFY(!again.Frame4->isEnabled());
    QCOMPARE(again.Text1->text(), QStringLiteral("/srv/kept/"));
}

void TestOutputOptions::browsingPutsTheFolderWithASeparator_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("text");
    QTest::newRow("folder") << "/srv/out" << "/srv/out/";
    QTest::newRow("root") << "/" << "/";
}

void TestOutputOptions::browsingPutsTheFolderWithASeparator()
{
    QFETCH(QString, picked);
    QFETCH(QString, text);
    FakeServices fx;
    Form1 form(fx.services);
    fx.dialogs.folderAnswers.enqueue(picked);
    QTest::mouseClick(form.PushButton7, Qt::LeftButton);
    // The pick gets a trailing separator, so "/srv/out" becomes "/srv/out/", while "/" is not
    // doubled.
    QCOMPARE(form.Text1->text(), text);
    QCOMPARE(fx.settings.values.value(QStringLiteral("Location")), text);
    // The raw pick, without the added separator, is kept under LastFolderDot for the next browse.
    QCOMPARE(fx.settings.values.value(QStringLiteral("LastFolderDot")), picked);
    QCOMPARE(fx.dialogs.shown.size(), 1);
    QCOMPARE(fx.dialogs.shown[0].text, QStringLiteral("Please select folder:"));
    // The first browse opens with no folder preselected.
    QCOMPARE(fx.dialogs.shown[0].defaultText, QString());
}

void TestOutputOptions::secondBrowsePreselectsTheFirstPick()
{
    FakeServices fx;
    Form1 form(fx.services);
    fx.dialogs.folderAnswers.enqueue(QStringLiteral("/srv/first"));
    QTest::mouseClick(form.PushButton7, Qt::LeftButton);
    // No answer is queued for the second browse, so it counts as cancelled.
    QTest::mouseClick(form.PushButton7, Qt::LeftButton); // cancelled
    QCOMPARE(fx.dialogs.shown.size(), 2);
    QCOMPARE(fx.dialogs.shown[1].defaultText, QStringLiteral("/srv/first"));
}

void TestOutputOptions::cancelledBrowseChangesNothing()
{
    FakeServices fx;
    fx.settings.values.insert(QStringLiteral("LastFolderDot"), QStringLiteral("/srv/old"));
    Form1 form(fx.services);
    form.Text1->setText(QStringLiteral("/srv/typed/"));
    fx.settings.writes.clear();
    QTest::mouseClick(form.PushButton7, Qt::LeftButton);
    // Cancelling leaves the box as typed, writes nothing, and the dialog had opened at the stored
    // last folder.
    QCOMPARE(form.Text1->text(), QStringLiteral("/srv/typed/"));
    QVERIFY(fx.settings.writes.isEmpty());
    QCOMPARE(fx.dialogs.shown[0].defaultText, QStringLiteral("/srv/old"));
}

void TestOutputOptions::typingSavesEveryKeystroke()
{
    FakeServices fx;
    Form1 form(fx.services);
    form.Text1->setText(QStringLiteral("/o"));
    fx.settings.writes.clear();
    // Each typed or deleted character writes Location with the full current text: "u" and "t" give
    // "/ou" and "/out", then three backspaces give "/ou", "/o" and "/".
    QTest::keyClicks(form.Text1, QStringLiteral("ut"));
    QTest::keyClick(form.Text1, Qt::Key_Backspace);
    QTest::keyClick(form.Text1, Qt::Key_Backspace);
    QTest::keyClick(form.Text1, Qt::Key_Backspace);
    QCOMPARE(fx.settings.writes,
             QStringList({"Location=/ou", "Location=/out", "Location=/ou", "Location=/o", "Location=/"}));
    // Deleting the last character still writes Location, now as an empty value.
    QTest::keyClick(form.Text1, Qt::Key_Backspace);
    QCOMPARE(fx.settings.writes.last(), QStringLiteral("Location="));
}

QTEST_MAIN(TestOutputOptions)
#include "TestOutputOptions.moc"
