// The window for the keyboard and the desktop: keys, mnemonics, a focus that can be seen, the size, the check box
// and the files of the command line.
#include "StartupFakes.h"
#include "app/FocusStyle.h"
#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "app/SkinFramework.h"
#include "app/StartupFiles.h"
#include "fakes/ListTexts.h"
#include "filelist/FileListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// m_form is a member so centre can reach the list and cleanup can destroy the form before the
// fakes it was built from.
class TestWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void mnemonicsReachTheirControls();
    void ctrlArrowsMoveTheSelectedEntryAsADragWould_data();
    void ctrlArrowsMoveTheSelectedEntryAsADragWould();
    void ctrlArrowsMoveAlsoWhileBusy();
    void severalEntriesAreSelectedAndDeletedTogether();
    void deleteOfSeveralIsRefusedWhileBusy();
    void focusCanBeSeen_data();
    void focusCanBeSeen();
    void ringColourStandsOut_data();
    void ringColourStandsOut();
    void listGrowsWithTheWindow();
    void longEntriesKeepTheirFileNameInSight();
    void sizeIsRemembered();
    void storedSizeRestores_data();
    void storedSizeRestores();
    void checkBoxTogglesItsSetting();
    void checkBoxRestores_data();
    void checkBoxRestores();
    void startupFilesFromArguments_data();
    void startupFilesFromArguments();
    void startupFilesJoinTheListAfterTheStartUp();

private:
    std::unique_ptr<Form1> start();
    QPoint centre(qsizetype index) const;

    std::unique_ptr<FakeServices> m_fx;
    std::unique_ptr<Form1> m_form;
};

// Fakes are rebuilt for each test so that settings, queued answers and recorded dialogs start
// empty.
void TestWindow::init()
{
    m_fx = std::make_unique<FakeServices>();
    AllowStartup(*m_fx);
    // The program folder is the build's binary folder, so the form finds what its skin needs
    // there; focusCanBeSeen swaps in an empty folder for the plain look.
    m_fx->services.programFolder = QStringLiteral(VELMORIN_BIN_DIR);
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), QStringLiteral("x")); // no first-start sample scan
}

void TestWindow::cleanup()
{
    // The form goes first because it holds references into the fake services.
    m_form.reset();
    m_fx.reset();
    qApp->setStyleSheet(QString()); // the skin reaches the whole application
}

// Shows and activates the form and waits for it to become the active window; keyboard tests need
// real focus, and a null return makes them fail instead of sending keys nowhere.
std::unique_ptr<Form1> TestWindow::start()
{
    auto form = std::make_unique<Form1>(m_fx->services);
    if (!form->Form_Load())
        return nullptr;
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        return nullptr;
    return form;
}

// Takes the list's 1-based index and returns the centre of that row in viewport coordinates, where
// mouse events must be aimed.
QPoint TestWindow::centre(qsizetype index) const
{
    FileListView* list = m_form->ListView1;
    return list->visualItemRect(list->topLevelItem(int(index - 1))).center();
}

void TestWindow::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
}

void TestWindow::enterPressesTheFocusedButton()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    // A keypad Enter arrives with KeypadModifier set, so both rows exercise what a real keyboard
    // sends.
    const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    m_form = start();
    QVERIFY(m_form);
    // PushButton5 is expected to empty the list, so a count of 0 proves Enter pressed the focused
    // button.
    m_form->ListView1->append(QStringLiteral("/in/a.rtf"));
    m_form->PushButton5->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_form->PushButton5, Qt::Key(key), modifiers);
    QCOMPARE(m_form->ListView1->count(), 0);

    // The add-files dialog opens once per press; a held key does not repeat it.
    m_fx->dialogs.openAnswers.enqueue(OpenFileResult{QStringLiteral("/in/b.rtf"), false});
    m_form->PushButton1->setFocus(Qt::TabFocusReason);
    // Two presses without auto-repeat and one auto-repeat press follow; the count of 2 shows the
    // auto-repeat event opens no dialog.
    QTest::keyPress(m_form->PushButton1, Qt::Key(key), modifiers);
    QTest::keyEvent(QTest::Press, m_form->PushButton1, Qt::Key(key), modifiers, -1);
    QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
    QApplication::sendEvent(m_form->PushButton1, &repeat);
    QTest::keyRelease(m_form->PushButton1, Qt::Key(key), modifiers);
    QCOMPARE(m_fx->dialogs.shown.size(), 2);
    // Only the single queued answer supplies a file, so the list holds just b.rtf.
    QCOMPARE(ListTexts(*m_form->ListView1), QStringList{"/in/b.rtf"});

    // Enter in the folder box is no button press.
    m_form->Text1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_form->Text1, Qt::Key(key), modifiers);
    QCOMPARE(m_fx->dialogs.shown.size(), 2);
}

void TestWindow::mnemonicsReachTheirControls()
{
    m_form = start();
    QVERIFY(m_form);
    m_form->ListView1->append(QStringLiteral("/in/a.rtf"));
    m_form->ListView1->setFocus(Qt::TabFocusReason);

    // A mnemonic clicks its control after showing it pressed for a moment.
    QTest::keyClick(m_form.get(), Qt::Key_O, Qt::AltModifier);
    // QTRY_ polls because the click comes after a short pressed look, not at once; choosing
    // Option2 disables Frame4 and stores "True".
    QTRY_VERIFY(m_form->Option2->isChecked());
    QVERIFY(!m_form->Frame4->isEnabled());
    QCOMPARE(m_fx->settings.values.value(QStringLiteral("Option2")), QStringLiteral("True"));
    QTest::keyClick(m_form.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(m_form->Option1->isChecked());
    QTest::keyClick(m_form.get(), Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(m_form->Check1->isChecked());
    QTest::keyClick(m_form.get(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(m_form->ListView1->count(), 0);
    // An empty file name with no cancel flag, so Alt+A opens the dialog but adds nothing.
    m_fx->dialogs.openAnswers.enqueue(OpenFileResult{QString(), false});
    QTest::keyClick(m_form.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(m_fx->dialogs.shown.size(), 1);
    QCOMPARE(m_fx->dialogs.shown.last().kind, QStringLiteral("open"));

    // One letter each, so that no press has to choose between two controls.
    QSet<QChar> letters;
    // Every button except PushButton7 must carry exactly one '&' letter not used by any other; the
    // count of 8 must change whenever a button is added or removed.
    for (QAbstractButton* b : m_form->findChildren<QAbstractButton*>()) {
        const qsizetype at = b->text().indexOf(QLatin1Char('&'));
        if (b->objectName() == QLatin1String("PushButton7")) {
            QCOMPARE(at, -1); // "..." has no letter to underline
            continue;
        }
        QVERIFY2(at >= 0, qPrintable(b->objectName()));
        // The letter right after '&' is the one underlined; comparing upper case treats 'a' and
        // 'A' as the same shortcut.
        const QChar letter = b->text().at(at + 1).toUpper();
        QVERIFY2(!letters.contains(letter), qPrintable(b->objectName()));
        letters.insert(letter);
    }
    QCOMPARE(letters.size(), 8);
}

// Indices are 1-based. "down twice" moves A from 1 to 3 past B and C; moves past either end change
// nothing; moving one "A" past an equal "A" leaves the order and the selection on row 1.
void TestWindow::ctrlArrowsMoveTheSelectedEntryAsADragWould_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selectedAfter");
    const int down = Qt::Key_Down;
    const int up = Qt::Key_Up;
    QTest::newRow("down twice") << QStringList{"A", "B", "C"} << 1 << QList<int>{down, down}
                                << QStringList{"B", "C", "A"} << 3;
    QTest::newRow("down and up") << QStringList{"A", "B", "C"} << 1 << QList<int>{down, up}
                                 << QStringList{"A", "B", "C"} << 1;
    QTest::newRow("up from the top") << QStringList{"A", "B", "C"} << 1 << QList<int>{up} << QStringList{"A", "B", "C"}
                                     << 1;
    QTest::newRow("down from the bottom")
        << QStringList{"A", "B", "C"} << 3 << QList<int>{down} << QStringList{"A", "B", "C"} << 3;
    QTest::newRow("equal texts stay") << QStringList{"A", "A", "B"} << 1 << QList<int>{down}
                                      << QStringList{"A", "A", "B"} << 1;
}

void TestWindow::ctrlArrowsMoveTheSelectedEntryAsADragWould()
{
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedAfter);
    m_form = start();
    QVERIFY(m_form);
    FileListView* list = m_form->ListView1;
    for (const QString& e : entries)
        list->append(e);
    // A plain click selects the starting entry so the Ctrl+arrows have something to move.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(selected));
    for (int key : keys)
        QTest::keyClick(list, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(ListTexts(*list), expected);
    QCOMPARE(list->selectedEntries(), QList<qsizetype>{selectedAfter});
    // Each entry's tooltip moves with its text.
    for (int i = 1; i <= list->count(); ++i)
        QCOMPARE(list->topLevelItem(i - 1)->toolTip(0), list->text(i));
    // Without Ctrl the arrows only move the selection.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(ListTexts(*list), expected);
}

// Forty entries overflow the viewport, so the test also covers scrolling as the entry travels
// down.
void TestWindow::ctrlArrowsMoveAlsoWhileBusy()
{
    m_form = start();
    QVERIFY(m_form);
    FileListView* list = m_form->ListView1;
    for (int i = 1; i <= 40; ++i)
        list->append(QStringLiteral("entry %1").arg(i));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(1));
    // With the pointer value set to 11 the form counts as busy, and moves must still work.
    m_form->setMousePointer(11); // a run is at work: the drag is not refused then either
    // 39 moves take entry 1 from the top to position 40, leaving entry 2 at the top.
    for (int i = 1; i < 40; ++i)
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(list->text(40), QStringLiteral("entry 1"));
    QCOMPARE(list->text(1), QStringLiteral("entry 2"));
    // The moved entry stays in sight as it goes down the list.
    QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->topLevelItem(39))));
    QCOMPARE(m_form->mousePointer(), 11);
    // The keyboard's move leaves the entry where a later drag starts from.
    m_form->setMousePointer(0);
    // The press lands on the last pixel row of the viewport, where the moved entry now shows, and
    // the release on row 39 moves it up by one, as a drag would.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 1));
    QTest::mouseMove(list->viewport(), list->visualItemRect(list->topLevelItem(38)).center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(38)).center());
    QCOMPARE(list->text(39), QStringLiteral("entry 1"));
}

void TestWindow::severalEntriesAreSelectedAndDeletedTogether()
{
    m_form = start();
    QVERIFY(m_form);
    FileListView* list = m_form->ListView1;
    for (const char* t : {"A", "B", "C", "D", "E", "F"})
        list->append(QString::fromLatin1(t));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    // A Ctrl-click adds row 4 without dropping row 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(4));
    QCOMPARE(list->selectedEntries(), (QList<qsizetype>{2, 4}));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(ListTexts(*list), (QStringList{"A", "C", "E", "F"}));

    // From the keyboard alone: Shift+Down widens the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    // From row 2, two Shift+Down presses extend the selection to rows 2, 3 and 4, which are C, E
    // and F after the first delete.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(list->selectedEntries(), (QList<qsizetype>{2, 3, 4}));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(ListTexts(*list), QStringList{"A"});

    // A double-click still removes the one entry it was made on.
    for (const char* t : {"B", "C"})
        list->append(QString::fromLatin1(t));
    // A double-click on row 2 (B) removes only that row, whatever else is selected.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    QCOMPARE(ListTexts(*list), (QStringList{"A", "C"}));
}

// Deleting a multiple selection is refused while busy, without a dialog, and works once the
// pointer is back to 0.
void TestWindow::deleteOfSeveralIsRefusedWhileBusy()
{
    m_form = start();
    QVERIFY(m_form);
    FileListView* list = m_form->ListView1;
    for (const char* t : {"A", "B", "C"})
        list->append(QString::fromLatin1(t));
    list->selectAll();
    m_form->setMousePointer(11);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->count(), 3);
    m_form->setMousePointer(0);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->count(), 0);
    QVERIFY(m_fx->dialogs.shown.isEmpty());
}

// Twenty-two rows: each of the eleven focusable controls, with and without the skin.
void TestWindow::focusCanBeSeen_data()
{
    QTest::addColumn<bool>("skinned");
    QTest::addColumn<QString>("control");
    for (bool skinned : {true, false}) {
        for (const char* name : {"ListView1", "PushButton1", "PushButton4", "PushButton5", "PushButton6", "Option1",
                                 "Text1", "PushButton7", "Option2", "Check1", "PushButton2"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(skinned ? "skin" : "plain", name)))
                << skinned << QString::fromLatin1(name);
        }
    }
}

void TestWindow::focusCanBeSeen()
{
    // Seen as a change of at least 3:1 between the pixels of the unfocused and the focused control, over at least
    // as many pixels as a one-pixel line round the control would take (an empty list included).
    QFETCH(bool, skinned);
    QFETCH(QString, control);
    QTemporaryDir plainFolder;
    SkinFramework skin;
    m_fx->services.skin = &skin;
    // An empty folder lacks the skin file, which gives the plain look.
    if (!skinned)
        m_fx->services.programFolder = plainFolder.path(); // no x/o.cjs: the plain look
    m_form = start();
    QVERIFY(m_form);
    // A style sheet on the form is present exactly when the skin loaded, which shows the row tests
    // what it says.
    QCOMPARE(!m_form->styleSheet().isEmpty(), skinned);
    QWidget* widget = m_form->findChild<QWidget*>(control);
    QVERIFY(widget);
    // Away from the control: on a button of the other half of the window.
    QWidget* elsewhere = widget == m_form->PushButton2 ? m_form->PushButton1 : m_form->PushButton2;
    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    const QImage before = m_form->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(widget->hasFocus());
    const QImage after = m_form->grab().toImage();

    // Two pixels are added on each side so that a ring drawn just outside the control still
    // counts.
    const QRect area = QRect(widget->mapTo(m_form.get(), QPoint(0, 0)), widget->size()).adjusted(-2, -2, 2, 2);
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (ContrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0)
                ++changed;
        }
    }
    // Setting the variable saves a crop of each focused control, with a ten-pixel margin, for a
    // person to look at.
    const QString shots = qEnvironmentVariable("VELMORIN_FOCUS_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        after.copy(area.adjusted(-10, -10, 10, 10))
            .save(QStringLiteral("%1/%2-%3.png").arg(shots, skinned ? "skin" : "plain", control));
    }
    // The threshold is the control's perimeter: a 100 by 30 button needs at least 260 changed
    // pixels.
    const int needed = 2 * (widget->width() + widget->height());
    QVERIFY2(changed >= needed, qPrintable(QStringLiteral("%1 of %2 pixels").arg(changed).arg(needed)));
}

// Each row gives a preferred ring colour, the colours it must stand out from, and whether the
// preferred colour is kept unchanged.
void TestWindow::ringColourStandsOut_data()
{
    QTest::addColumn<QColor>("preferred");
    QTest::addColumn<QList<QColor>>("around");
    QTest::addColumn<bool>("kept");
    QTest::newRow("dark blue on white and light grey")
        << QColor("#1f4f8f") << QList<QColor>{Qt::white, QColor("#efefef")} << true;
    QTest::newRow("light blue on white is darkened")
        << QColor("#5fa8e8") << QList<QColor>{Qt::white, QColor("#efefef")} << false;
    QTest::newRow("dark blue on dark grey is lightened")
        << QColor("#1f4f8f") << QList<QColor>{QColor("#202020"), QColor("#2a2a2a")} << false;
    QTest::newRow("mid grey between black and white")
        << QColor("#777777") << QList<QColor>{Qt::black, Qt::white} << true;
    QTest::newRow("black, white and grey around")
        << QColor("#777777") << QList<QColor>{Qt::black, Qt::white, QColor("#777777")} << false;
}

void TestWindow::ringColourStandsOut()
{
    QFETCH(QColor, preferred);
    QFETCH(QList<QColor>, around);
    QFETCH(bool, kept);
    const QColor ring = RingColour(preferred, around);
    QCOMPARE(ring == preferred, kept);
    // Nothing stands out 3:1 from both black and white: then the better of the two extremes.
    const double wanted = around.size() == 3 ? 1.0 : 3.0;
    for (const QColor& c : around)
        QVERIFY2(ContrastRatio(ring, c) >= wanted, qPrintable(ring.name() + " on " + c.name()));
    // Black on white is the top of the ratio scale, which pins down the formula ContrastRatio
    // uses.
    QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
}

void TestWindow::listGrowsWithTheWindow()
{
    m_form = start();
    QVERIFY(m_form);
    // The list takes all the extra size: 520 + 264 = 784 wide and 169 + 130 = 299 high; controls
    // below it move down by 130 (435 becomes 565).
    m_form->resize(800, 600); // 264 wider, 130 higher than designed
    QCOMPARE(m_form->ListView1->geometry(), QRect(8, 8, 784, 299));
    // The two buttons in each row split the width: (784 - 8) / 2 = 388 each.
    QCOMPARE(m_form->PushButton1->geometry(), QRect(8, 313, 388, 27));
    QCOMPARE(m_form->PushButton4->geometry(), QRect(404, 313, 388, 27));
    QCOMPARE(m_form->PushButton6->geometry(), QRect(404, 347, 388, 27));
    QCOMPARE(m_form->Frame1->geometry(), QRect(8, 377, 784, 121));
    // The text box absorbs the width, and PushButton7 moves right, keeping its 40-pixel width.
    QCOMPARE(m_form->Text1->geometry(), QRect(16, 20, 642, 23));
    QCOMPARE(m_form->PushButton7->geometry(), QRect(664, 20, 40, 23));
    QCOMPARE(m_form->Check1->geometry(), QRect(24, 502, 241, 17));
    QCOMPARE(m_form->PushButton2->geometry(), QRect(8, 530, 784, 27));
    QCOMPARE(m_form->ProgressBar1->geometry(), QRect(8, 565, 784, 27));
    // It shrinks back, but never below the designed size.
    m_form->resize(100, 100);
    // The minimum size is the designed 536 by 470, where the list is back at 520 by 169.
    QCOMPARE(m_form->size(), QSize(536, 470));
    QCOMPARE(m_form->ListView1->geometry(), QRect(8, 8, 520, 169));
    QCOMPARE(m_form->ProgressBar1->geometry(), QRect(8, 435, 520, 27));
}

void TestWindow::longEntriesKeepTheirFileNameInSight()
{
    m_form = start();
    QVERIFY(m_form);
    FileListView* list = m_form->ListView1;
    // Replacing each "ddd" in thirty 'd' characters gives ten "Documents/" folders, enough to
    // overflow the column.
    const QString path = QStringLiteral("/home/user1/") +
                         QString(30, QLatin1Char('d')).replace(QLatin1String("ddd"), "Documents/") +
                         QStringLiteral("Quarterly report for the board.rtf");
    list->append(path);
    QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(list->topLevelItem(0)->toolTip(0), path);
    // The row shows the file name: the text is shortened in its middle, not cut off at the right.
    const QFontMetrics metrics(list->font());
    // Ten pixels are kept back for the row's padding, so the check below uses the width the row
    // really has.
    const int room = list->columnWidth(0) - 10;
    QVERIFY(metrics.horizontalAdvance(path) > room);
    QVERIFY(metrics.elidedText(path, Qt::ElideMiddle, room).endsWith(QLatin1String("board.rtf")));
}

void TestWindow::sizeIsRemembered()
{
    m_form = start();
    QVERIFY(m_form);
    m_form->resize(700, 520);
    // QTRY_ because the size may be stored a little after the resize.
    QTRY_COMPARE(m_fx->settings.values.value(WindowWidthKey), QStringLiteral("700"));
    QCOMPARE(m_fx->settings.values.value(WindowHeightKey), QStringLiteral("520"));
    // A size given just before the window closes is kept too.
    int ended = 0;
    // The callback counts how often the form asks the process to end on close; exactly once is
    // expected.
    m_form->setEndProcess([&] { ++ended; });
    m_form->resize(640, 480);
    m_form->close();
    QCOMPARE(ended, 1);
    QCOMPARE(m_fx->settings.values.value(WindowWidthKey), QStringLiteral("640"));
    QCOMPARE(m_fx->settings.values.value(WindowHeightKey), QStringLiteral("480"));
    m_form.reset();
    m_form = start();
    QVERIFY(m_form);
    QCOMPARE(m_form->size(), QSize(640, 480));
    // At 640 by 480 the list is 640 - 16 = 624 wide and 169 + 10 = 179 high.
    QCOMPARE(m_form->ListView1->geometry(), QRect(8, 8, 624, 179));
}

void TestWindow::storedSizeRestores_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("size");
    // Stored sizes below the designed size, non-numeric values or a missing height all fall back
    // to 536 by 470 without an error box.
    QTest::newRow("stored") << "600"
                            << "500" << QSize(600, 500);
    QTest::newRow("smaller than designed") << "300"
                                           << "200" << QSize(536, 470);
    QTest::newRow("no number") << "wide"
                               << "500" << QSize(536, 470);
    QTest::newRow("one missing") << "600"
                                 << "" << QSize(536, 470);
}

void TestWindow::storedSizeRestores()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, size);
    m_fx->settings.values.insert(WindowWidthKey, width);
    if (!height.isEmpty())
        m_fx->settings.values.insert(WindowHeightKey, height);
    // Form_Load applies the stored size without showing the window, so no start is needed.
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QCOMPARE(form.size(), size);
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
}

void TestWindow::checkBoxTogglesItsSetting()
{
    m_form = start();
    QVERIFY(m_form);
    QVERIFY(!m_form->Check1->isChecked());
    // An unchanged default is not written to the settings.
    QVERIFY(!m_fx->settings.values.contains(UnattendedKey)); // nothing stored until it changes
    QTest::mouseClick(m_form->Check1, Qt::LeftButton);
    QVERIFY(m_form->Check1->isChecked());
    QCOMPARE(m_fx->settings.values.value(UnattendedKey), QStringLiteral("True"));
    m_form->Check1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_form->Check1, Qt::Key_Space);
    QVERIFY(!m_form->Check1->isChecked());
    QCOMPARE(m_fx->settings.values.value(UnattendedKey), QStringLiteral("False"));
    // A store that refuses the write is reported as the other controls report it, and the box still changes.
    m_fx->settings.failWrites = true;
    QTest::keyClick(m_form->Check1, Qt::Key_Space);
    QVERIFY(m_form->Check1->isChecked());
    const auto boxes = m_fx->dialogs.errorBoxes();
    QCOMPARE(boxes.size(), 1);
    // The message names the click handler and a line number, in the same form as the other
    // controls' reports.
    QVERIFY(boxes.first().text.contains(QStringLiteral("in Corvahn2021/08/31.Form1.Check1_Click at line 100")));
}

// "True", "true" and "1" restore a ticked box; other text, including an empty value, leaves it
// clear without an error box.
void TestWindow::checkBoxRestores_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("lower case") << "true" << true;
    QTest::newRow("a number") << "1" << true;
    QTest::newRow("damaged") << "ja" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWindow::checkBoxRestores()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    m_fx->settings.values.insert(UnattendedKey, stored);
    Form1 form(m_fx->services);
    QVERIFY(form.Form_Load());
    QCOMPARE(form.Check1->isChecked(), checked);
    QVERIFY(m_fx->dialogs.errorBoxes().isEmpty());
}

// Relative paths are resolved against the working folder and cleaned of ".." parts; duplicates and
// order are kept; arguments starting with '-' are dropped until "--"; a file URL is decoded, while
// any other URL is treated as a relative path with its double slash collapsed.
void TestWindow::startupFilesFromArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("absolute, in order") << QStringList{"/in/b.rtf", "/in/a.rtf"}
                                        << QStringList{"/in/b.rtf", "/in/a.rtf"};
    QTest::newRow("relative to the working folder")
        << QStringList{"a.rtf", "sub/../b.rtf"} << QStringList{here + "/a.rtf", here + "/b.rtf"};
    QTest::newRow("twice stays twice") << QStringList{"/in/a.rtf", "/in/a.rtf"}
                                       << QStringList{"/in/a.rtf", "/in/a.rtf"};
    QTest::newRow("options are not files")
        << QStringList{"-style", "--reverse", "/in/a.rtf"} << QStringList{"/in/a.rtf"};
    QTest::newRow("after -- everything is a file")
        << QStringList{"--", "-dash.rtf", "/in/--.rtf"} << QStringList{here + "/-dash.rtf", "/in/--.rtf"};
    QTest::newRow("file URL") << QStringList{"file:///in/two%20words.rtf"} << QStringList{"/in/two words.rtf"};
    QTest::newRow("no other URL") << QStringList{"https://example.org/a.rtf"}
                                  << QStringList{here + "/https:/example.org/a.rtf"};
}

void TestWindow::startupFilesFromArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QCOMPARE(StartupFiles(arguments), files);
}

// Start-up files go after any entries already in the list, and no dialog is shown.
void TestWindow::startupFilesJoinTheListAfterTheStartUp()
{
    m_form = start();
    QVERIFY(m_form);
    m_form->ListView1->append(QStringLiteral("/in/first.rtf"));
    m_form->AddStartupFiles({QStringLiteral("/docs/a.rtf"), QStringLiteral("/docs/b c.rtf")});
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"/in/first.rtf", "/docs/a.rtf", "/docs/b c.rtf"}));
    QVERIFY(m_fx->dialogs.shown.isEmpty());
}

QTEST_MAIN(TestWindow)
#include "TestWindow.moc"
