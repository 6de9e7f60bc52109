/*
 * Qt Test cases that build Form1 on a FakeServices bundle and check its start-up, layout,
 * accessibility, mouse pointer and closing. Each case constructs a form from m_fx->services and
 * calls Form_Load, which must return true. It then inspects the widgets and what the fakes
 * recorded: settings values and writes, error boxes, shell opens and random seeds. Data-driven
 * cases pair a _data function, which declares columns and rows, with a body that fetches one row
 * per run. init rebuilds the fakes before every case, so settings and recordings start fresh each
 * time.
 */
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "fakes/FakeServices.h"
#include "filelist/FileListView.h"

#include <QAccessible>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// QTest runs the private slots as test cases and calls init before each one; a slot with a _data
// partner runs once per row.
class TestForm1 final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void firstStartSelectsOption1WithDesktopFolder();
    void storedOptionsRestore_data();
    void storedOptionsRestore();
    void unreadableOptionShowsErrorAtItsLine_data();
    void unreadableOptionShowsErrorAtItsLine();
    void controlsCarryAccessibleNamesAndRoles_data();
    void controlsCarryAccessibleNamesAndRoles();
    void progressReachesAssistiveTools();
    void missingDesktopLeavesFolderEmpty();
    void siteOpensOnlyOnDrawSeven_data();
    void siteOpensOnlyOnDrawSeven();
    void hoverPointers();
    void hoverKeepsHourglass();
    void missingHandCursorIsNoError();
    void closingEndsProcess();
    void refusedSettingsWriteIsReportedNotFatal();

private:
    // Owned fakes, replaced by init before each case; the form only ever receives their services
    // member.
    std::unique_ptr<FakeServices> m_fx;
    // An empty temporary folder that lives as long as the test object; missingHandCursorIsNoError
    // uses it as a program folder from which no custom pointer loads.
    QTemporaryDir m_programFolder;
};

void TestForm1::init()
{
    m_fx = std::make_unique<FakeServices>();
    // hoverPointers relies on a custom pointer being found under this folder, since it checks
    // hasCustomPointer before hovering.
    m_fx->services.programFolder = QStringLiteral(VELMORIN_BIN_DIR);
    // Every automation request for this ProgId is served by a fresh QuietWord from the fake
    // registry.
    m_fx->automation.registerProgId(QStringLiteral("Word.Application"), [] { return std::make_shared<QuietWord>(); });
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), QStringLiteral("x")); // no first-start sample scan
}

void TestForm1::controlsStandWhereDesigned_data()
{
    // Each row names a child widget by objectName and gives its expected geometry and caption; an
    // empty caption is not checked for widgets that carry no text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    // The captions keep their words; the underlined letter of each mnemonic is marked with "&".
    QTest::newRow("ListView1") << "ListView1" << QRect(8, 8, 520, 169) << "";
    QTest::newRow("PushButton1") << "PushButton1" << QRect(8, 183, 256, 27) << "&Add RTF Files";
    QTest::newRow("PushButton4") << "PushButton4" << QRect(272, 183, 256, 27) << "Add All RTF Files &In Folder";
    QTest::newRow("PushButton5") << "PushButton5" << QRect(8, 217, 256, 27) << "&Clear List";
    QTest::newRow("PushButton6") << "PushButton6" << QRect(272, 217, 256, 27) << "Load &Sample/Example Files";
    QTest::newRow("Frame1") << "Frame1" << QRect(8, 247, 520, 121) << "Save Option";
    // Option1, Frame4 and Option2 sit inside Frame1, and Text1 and PushButton7 sit inside Frame4,
    // so their rectangles are in their parent's coordinates, not the form's.
    QTest::newRow("Option1") << "Option1" << QRect(16, 20, 241, 17) << "Save results to this &folder:";
    QTest::newRow("Frame4") << "Frame4" << QRect(32, 34, 456, 54) << "";
    QTest::newRow("Text1") << "Text1" << QRect(16, 20, 378, 23) << "";
    QTest::newRow("PushButton7") << "PushButton7" << QRect(400, 20, 40, 23) << "...";
    QTest::newRow("Option2") << "Option2" << QRect(16, 94, 241, 17) << "Save results in folder of &original file";
    // The check box takes a row of its own below the options: the two controls under it move down by that row.
    QTest::newRow("Check1") << "Check1" << QRect(24, 372, 241, 17) << "&Don't stop for errors";
    QTest::newRow("PushButton2") << "PushButton2" << QRect(8, 400, 520, 27) << "Start &Exporting To PDF";
    QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(8, 435, 520, 27) << "Progress Bar";
}

void TestForm1::controlsStandWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    // Size and minimum size are both 536 by 470, so the window cannot shrink below the designed
    // layout.
    QCOMPARE(form.size(), QSize(536, 470));
    QCOMPARE(form.minimumSize(), QSize(536, 470));
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // The caption comes from text() for buttons, title() for group boxes and text() for
    // ProgressBar; for any other widget, such as the list or Text1, the caption column is ignored.
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(b->text(), caption);
    else if (auto* g = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(g->title(), caption);
    else if (auto* p = qobject_cast<ProgressBar*>(widget))
        QCOMPARE(p->text(), caption);
    // Only push buttons have their font checked, at 11.25 points.
    if (qobject_cast<QPushButton*>(widget))
        QCOMPARE(widget->font().pointSizeF(), 11.25);
    QCOMPARE(form.windowTitle(), QStringLiteral("Velmorin"));
}

void TestForm1::firstStartSelectsOption1WithDesktopFolder()
{
    // Clearing and then restoring only Snapshot leaves no Option1, Option2 or Location key, which
    // is the state of a first start.
    m_fx->settings.values.clear();
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), QStringLiteral("x"));
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QCOMPARE(form.Text1->text(), QStringLiteral("/home/user1/Desktop/"));
    QVERIFY(form.Option1->isChecked());
    QVERIFY(!form.Option2->isChecked());
    QVERIFY(form.Frame4->isEnabled());
    // The default folder is written back to settings as well as shown in Text1.
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("Location")), QStringLiteral("/home/user1/Desktop/"));
    // The options already stand as the defaults ask, so their click handler does not run.
    QCOMPARE(m_fx->settings.writes, QStringList{"Location=/home/user1/Desktop/"});
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());

    auto* list = form.findChild<FileListView*>(QStringLiteral("ListView1"));
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("RTF Files"));
    QCOMPARE(list->columnWidth(0), 466);
    QVERIFY(list->toolTip().startsWith(QStringLiteral("Drag and drop files here.")));
}

void TestForm1::storedOptionsRestore_data()
{
    QTest::addColumn<QString>("option1");
    QTest::addColumn<QString>("option2");
    QTest::addColumn<bool>("selected1");
    QTest::addColumn<bool>("selected2");
    // Taken together, the rows show that "-1" and "1" select an option, "0" does not, and True and
    // False are read regardless of case.
    QTest::newRow("False/True") << "False"
                                << "True" << false << true;
    QTest::newRow("-1 selects") << "-1"
                                << "0" << true << false;
    QTest::newRow("1 selects") << "1"
                               << "False" << true << false;
    QTest::newRow("0 does not") << "0"
                                << "0" << false << false;
    QTest::newRow("lower case") << "true"
                                << "false" << true << false;
}

void TestForm1::storedOptionsRestore()
{
    QFETCH(QString, option1);
    QFETCH(QString, option2);
    QFETCH(bool, selected1);
    QFETCH(bool, selected2);
    m_fx->settings.values.insert(QStringLiteral("Option1"), option1);
    m_fx->settings.values.insert(QStringLiteral("Option2"), option2);
    // Location is fixed, so the folder text is checked independently of how the options parse.
    m_fx->settings.values.insert(QStringLiteral("Location"), QStringLiteral("/out/"));
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QCOMPARE(form.Option1->isChecked(), selected1);
    QCOMPARE(form.Option2->isChecked(), selected2);
    // The folder group is enabled exactly when Option1 is selected, including the row where
    // neither option is.
    QCOMPARE(form.Frame4->isEnabled(), selected1);
    QCOMPARE(form.Text1->text(), QStringLiteral("/out/"));
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
}

void TestForm1::unreadableOptionShowsErrorAtItsLine_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    // Each key is paired with the position that its error message must report; the two options are
    // read at different positions.
    QTest::newRow("Option1") << "Option1"
                             << "138";
    QTest::newRow("Option2") << "Option2"
                             << "140";
}

void TestForm1::unreadableOptionShowsErrorAtItsLine()
{
    QFETCH(QString, key);
    QFETCH(QString, line);
    // "maybe" matches none of the accepted forms, so reading this option fails.
    m_fx->settings.values.insert(key, QStringLiteral("maybe"));
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    const auto boxes = m_fx->dialogs.errorBoxes();
    // The failure produces exactly one error box, yet Form_Load still returns true.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.contains(QStringLiteral("in Corvahn2021/08/31.Form1.Form_Load at line ") + line));
    // The option keeps its design state: Option1 selected, so results still go to the folder; the rest of the
    // start-up still ran.
    QVERIFY(form.Option1->isChecked());
    QVERIFY(!form.Option2->isChecked());
    QVERIFY(form.Frame4->isEnabled());
    QCOMPARE(form.ListView1->headerItem()->text(0), QStringLiteral("RTF Files"));
}

void TestForm1::controlsCarryAccessibleNamesAndRoles_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    // The rows give the accessible name and role that each control must expose. The names drop the
    // "&" markers, and Frame4, Text1, PushButton7 and ProgressBar1 get names that differ from
    // their captions.
    QTest::newRow("Form1") << "Form1"
                           << "Velmorin" << int(QAccessible::Window);
    QTest::newRow("ListView1") << "ListView1"
                               << "RTF Files" << int(QAccessible::Tree);
    QTest::newRow("PushButton1") << "PushButton1"
                                 << "Add RTF Files" << int(QAccessible::Button);
    QTest::newRow("PushButton4") << "PushButton4"
                                 << "Add All RTF Files In Folder" << int(QAccessible::Button);
    QTest::newRow("PushButton5") << "PushButton5"
                                 << "Clear List" << int(QAccessible::Button);
    QTest::newRow("PushButton6") << "PushButton6"
                                 << "Load Sample/Example Files" << int(QAccessible::Button);
    QTest::newRow("Frame1") << "Frame1"
                            << "Save Option" << int(QAccessible::Grouping);
    QTest::newRow("Option1") << "Option1"
                             << "Save results to this folder:" << int(QAccessible::RadioButton);
    QTest::newRow("Frame4") << "Frame4"
                            << "Results folder" << int(QAccessible::Grouping);
    QTest::newRow("Text1") << "Text1"
                           << "Output folder" << int(QAccessible::EditableText);
    QTest::newRow("PushButton7") << "PushButton7"
                                 << "Browse for the output folder" << int(QAccessible::Button);
    QTest::newRow("Option2") << "Option2"
                             << "Save results in folder of original file" << int(QAccessible::RadioButton);
    QTest::newRow("Check1") << "Check1"
                            << "Don't stop for errors" << int(QAccessible::CheckBox);
    QTest::newRow("PushButton2") << "PushButton2"
                                 << "Start Exporting To PDF" << int(QAccessible::Button);
    QTest::newRow("ProgressBar1") << "ProgressBar1"
                                  << "Export progress" << int(QAccessible::ProgressBar);
}

void TestForm1::controlsCarryAccessibleNamesAndRoles()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    // The form is not its own child, so a row naming the form's objectName uses the form directly.
    QWidget* widget = control == form.objectName() ? &form : form.findChild<QWidget*>(control);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), name);
    QCOMPARE(int(a->role()), role);
    if (control == QLatin1String("ListView1")) {
        const QString tip = QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                           "right and out of window to reveal full names.");
        // The tooltip stays the program's own text; the description also tells the keys.
        QCOMPARE(form.ListView1->toolTip(), tip);
        const QString description = a->text(QAccessible::Description);
        QVERIFY2(description.contains(QLatin1String("press Delete")), qPrintable(description));
        QVERIFY2(description.contains(QLatin1String("Ctrl+Up")), qPrintable(description));
    }
    if (control == QLatin1String("PushButton7")) {
        // The browse button keeps its short caption while its accessible name describes it, and it
        // gets no description.
        QCOMPARE(form.PushButton7->text(), QStringLiteral("..."));
        QCOMPARE(a->text(QAccessible::Description), QString());
    }
    // A mnemonic reaches assistive tools as the control's shortcut.
    if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->text().contains(QLatin1Char('&'))) {
        // The letter after the first "&" is upper-cased, so "&Add RTF Files" must offer Alt+A
        // among the key bindings of its press action.
        const QChar letter = b->text().at(b->text().indexOf(QLatin1Char('&')) + 1).toUpper();
        QVERIFY(a->actionInterface());
        const QStringList keys = a->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction());
        QVERIFY2(keys.contains(QStringLiteral("Alt+") + letter), qPrintable(keys.join(QLatin1Char(','))));
    }
}

void TestForm1::progressReachesAssistiveTools()
{
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(form.ProgressBar1);
    // The value interface is required so that the percent is exposed as a number, separate from
    // the text.
    QVERIFY(a && a->valueInterface());
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Progress Bar"));
    // After setPercent(40) and a new bar text, the numeric value follows the percent, the
    // description follows the bar text, and the name stays fixed.
    form.ProgressBar1->setPercent(40);
    form.ProgressBar1->setBarText(QStringLiteral("Processing: a.rtf"));
    QCOMPARE(a->valueInterface()->currentValue().toInt(), 40);
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Processing: a.rtf"));
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Export progress"));
    // Screen readers speak the value's text, not the description: it names the document at work.
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Processing: a.rtf"));
    // Changing only the bar text updates the spoken value but leaves the numeric value at 40.
    form.ProgressBar1->setBarText(QStringLiteral("Processing: b.rtf"));
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Processing: b.rtf"));
    QCOMPARE(a->valueInterface()->currentValue().toInt(), 40);
}

void TestForm1::missingDesktopLeavesFolderEmpty()
{
    // With no desktop path from the fake shell folders, the folder box stays empty and start-up
    // raises one error box, yet still succeeds.
    m_fx->shellFolders.desktop.clear();
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QCOMPARE(form.Text1->text(), QString());
    const auto boxes = m_fx->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.contains(QStringLiteral("at line 136")));
}

void TestForm1::siteOpensOnlyOnDrawSeven_data()
{
    QTest::addColumn<double>("draw");
    QTest::addColumn<bool>("opens");
    // The row names give the draw each random value makes, a whole number from 1 to 100. For
    // example, 0.0699 gives 7 and 0.07 gives 8, so only values from 0.06 up to just under 0.07
    // open the site.
    QTest::newRow("0.06 draws 7") << 0.06 << true;
    QTest::newRow("0.0699 draws 7") << 0.0699 << true;
    QTest::newRow("0.07 draws 8") << 0.07 << false;
    QTest::newRow("0.0 draws 1") << 0.0 << false;
    QTest::newRow("0.999 draws 100") << 0.999 << false;
}

void TestForm1::siteOpensOnlyOnDrawSeven()
{
    QFETCH(double, draw);
    QFETCH(bool, opens);
    // The fake random source returns this value, and the clock is fixed so that the seed can be
    // checked.
    m_fx->random.value = draw;
    m_fx->clock.now = 4321.5;
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    // Form_Load seeds the random source exactly once, with the current clock value.
    QCOMPARE(m_fx->random.seeds, QList<double>{4321.5});
    QCOMPARE(m_fx->shell.opened.size(), opens ? 1 : 0);
    // On the winning draw, a single web address is opened through the shell.
    if (opens)
        QVERIFY(m_fx->shell.opened.first().startsWith(QStringLiteral("https://")));
}

void TestForm1::hoverPointers()
{
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    // The form must be shown and exposed before synthetic mouse moves produce hover events.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.hasCustomPointer());

    // Hovering a push button sets pointer value 99.
    QTest::mouseMove(form.PushButton4, QPoint(10, 10));
    QCOMPARE(form.mousePointer(), 99);
    // Over the text box, an option button or the progress bar the pointer stays as it was.
    QTest::mouseMove(form.Text1, QPoint(5, 5));
    QCOMPARE(form.mousePointer(), 99);
    QTest::mouseMove(form.Option2, QPoint(5, 5));
    QCOMPARE(form.mousePointer(), 99);
    QTest::mouseMove(form.ProgressBar1, QPoint(5, 5));
    QCOMPARE(form.mousePointer(), 99);
    // The point (300,110) in Frame1 lies below Frame4 and right of Option2, which ends at x 257,
    // so it hits bare frame and resets the pointer to 0.
    QTest::mouseMove(form.Frame1, QPoint(300, 110));
    QCOMPARE(form.mousePointer(), 0);
    QTest::mouseMove(form.PushButton7, QPoint(5, 5));
    QCOMPARE(form.mousePointer(), 99);
    // The point (530,440) lies just right of ProgressBar1, which ends at x 528, so it hits the
    // form's own background and also resets the pointer to 0.
    QTest::mouseMove(&form, QPoint(530, 440));
    QCOMPARE(form.mousePointer(), 0);
}

void TestForm1::hoverKeepsHourglass()
{
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Once the pointer is 11, hovering a button, the form background or the list viewport leaves
    // it unchanged.
    form.setMousePointer(11);
    QTest::mouseMove(form.PushButton1, QPoint(10, 10));
    QCOMPARE(form.mousePointer(), 11);
    QTest::mouseMove(&form, QPoint(530, 440));
    QCOMPARE(form.mousePointer(), 11);
    // The list receives mouse events through its viewport, so the move targets the viewport, not
    // the list itself.
    QTest::mouseMove(form.ListView1->viewport(), QPoint(20, 20));
    QCOMPARE(form.mousePointer(), 11);
    // Value 11 shows as the wait cursor shape.
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
}

void TestForm1::missingHandCursorIsNoError()
{
    // With an empty program folder, no custom pointer loads, yet start-up reports no error.
    m_fx->services.programFolder = m_programFolder.path();
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
    QVERIFY(!form.hasCustomPointer());
    // Asking for 99 without the custom pointer leaves the ordinary arrow shape.
    form.setMousePointer(99);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
}

void TestForm1::closingEndsProcess()
{
    Form1 form(m_fx->services);
    int ended = 0;
    // The end-process callback is injected before load, so closing can be counted without ending
    // the test run.
    form.setEndProcess([&] { ++ended; });
    QVERIFY(form.Form_Load());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.IsExporting = true; // also in the middle of a run
    // Closing calls the callback exactly once, even with an export marked as running, and shows no
    // dialog.
    form.close();
    QCOMPARE(ended, 1);
    QVERIFY(m_fx->dialogs.shown.isEmpty());
}

void TestForm1::refusedSettingsWriteIsReportedNotFatal()
{
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Writes fail only from here on, so start-up itself still saves normally.
    m_fx->settings.failWrites = true;
    // The keystroke runs Text1's change handler and the click runs Option2's click handler; each
    // failing handler raises an error box naming itself and carries on.
    QTest::keyClick(form.Text1, Qt::Key_X);
    QTest::mouseClick(form.Option2, Qt::LeftButton);
    const auto boxes = m_fx->dialogs.errorBoxes();
    // There are two boxes in total, even though the click handler saves two keys, so a failing
    // handler reports once.
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0].text.contains(QStringLiteral("in Corvahn2021/08/31.Form1.Text1_Change at line 100")));
    QVERIFY(boxes[1].text.contains(QStringLiteral("in Corvahn2021/08/31.Form1.Option2_Click at line 100")));
    // The refused write does not undo the click: Option2 still ends up selected.
    QVERIFY(form.Option2->isChecked());
}

QTEST_MAIN(TestForm1)
#include "TestForm1.moc"
