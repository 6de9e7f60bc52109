/*
 * Drives the main form's file list through simulated mouse, keyboard and drag-and-drop input, and
 * checks the helpers that turn open-dialog selections into paths. Before each test, init builds a
 * new FakeServices and Form1, loads and shows the form, and feeds it a cursor position taken from
 * m_screenY, so drag tests can put the cursor on either side of the band where scrolling starts.
 * The row numbers passed to press, moveOver and centre are 1-based, as are the list's
 * selectedIndex and text. Dialog answers are queued on the fakes before a button click, and the
 * requests the fakes received are read back afterwards.
 */
#include "app/Form1.h"
#include "fakes/FakeServices.h"
#include "fakes/ListTexts.h"
#include "filelist/FileListView.h"
#include "filelist/ListOps.h"
#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

class TestFileList final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listHasItemIsExact_data();
    void listHasItemIsExact();
    void dragReorders_data();
    void dragReorders();
    void dragOverEqualTextChangesNothing();
    void removedDragItemIsNeverExchanged();
    void dragScrollsOnlyOutsideTheBand_data();
    void dragScrollsOnlyOutsideTheBand();
    void deleteAndDoubleClickRemoveSelected();
    void removalRefusedWhileBusy();
    void removalHarmlessOnEmptyOrUnselected();
    void otherKeysNeverRemove_data();
    void otherKeysNeverRemove();
    void releaseBelowTheListSwapsNothing();
    void clearListUnlessBusy();
    void addFilesDialog_data();
    void addFilesDialog();
    void tooManyFilesAddsNothing();
    void selectionShapeOfTheRealDialog();
    void selectionTextInWindowsForm_data();
    void selectionTextInWindowsForm();
    void picksFromSeveralFoldersKeepTheirPaths_data();
    void picksFromSeveralFoldersKeepTheirPaths();
    void messageBoxShowsMarkupLiterally();
    void dropAppendsFilesAndFolders();
    void textDropIsRefused();

private:
    void press(qsizetype index);
    void moveOver(qsizetype index);
    void release();
    QPoint centre(qsizetype index) const;

    std::unique_ptr<FakeServices> m_fx;
    std::unique_ptr<Form1> m_form;
    // The screen Y the form sees as the cursor position; 330 lies inside the band (305 to 364)
    // where a drag does not scroll.
    int m_screenY = 330;
};

void TestFileList::init()
{
    m_fx = std::make_unique<FakeServices>();
    m_fx->services.programFolder = QStringLiteral(VELMORIN_BIN_DIR);
    m_fx->automation.registerProgId(QStringLiteral("Word.Application"), [] { return std::make_shared<QuietWord>(); });
    m_fx->settings.values.insert(QStringLiteral("Snapshot"), QStringLiteral("x"));
    m_form = std::make_unique<Form1>(m_fx->services);
    // The form reads the cursor through this lambda, so a test moves the form's idea of the cursor
    // just by assigning m_screenY; X stays at 100.
    m_form->setCursorPosSource([this] { return QPoint(100, m_screenY); });
    QVERIFY(m_form->Form_Load());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // QTest calls init before every test on the same object, and the member initializer runs only
    // once, so m_screenY must be reset here after a test has changed it.
    m_screenY = 330;
}

void TestFileList::cleanup()
{
    // The form goes first because it was constructed from m_fx->services.
    m_form.reset();
    m_fx.reset();
}

QPoint TestFileList::centre(qsizetype index) const
{
    FileListView* list = m_form->ListView1;
    // Turns the 1-based row into Qt's 0-based index, so row 1 is topLevelItem(0); only rows
    // scrolled into view give a point inside the viewport.
    return list->visualItemRect(list->topLevelItem(int(index - 1))).center();
}

void TestFileList::press(qsizetype index)
{
    QTest::mousePress(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(index));
}

void TestFileList::moveOver(qsizetype index)
{
    QTest::mouseMove(m_form->ListView1->viewport(), centre(index));
}

void TestFileList::release()
{
    // Always releases over row 1; in dragReorders the dragged entry stays where the last move left
    // it, so the release point exchanges nothing.
    QTest::mouseRelease(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(1));
}

void TestFileList::listHasItemIsExact_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::newRow("same") << "C:\\a.rtf" << true;
    QTest::newRow("other case") << "c:\\a.rtf" << false;
    QTest::newRow("trailing blank") << "C:\\a.rtf " << false;
    QTest::newRow("later entry") << "/in/b.rtf" << true;
}

void TestFileList::listHasItemIsExact()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    FileListView list;
    // An empty list finds no path.
    QVERIFY(!ListHasItem(list, path));
    list.append(QStringLiteral("C:\\a.rtf"));
    list.append(QStringLiteral("/in/b.rtf"));
    // The match is exact: "c:\a.rtf" and "C:\a.rtf " both miss, while an entry after the first
    // still counts.
    QCOMPARE(ListHasItem(list, path), found);
}

void TestFileList::dragReorders_data()
{
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");
    // Each move over a row exchanges the dragged entry with that row: A over row 2 gives B A C,
    // then over row 3 gives B C A; a direct move to row 3 gives C B A, and moving to 2 then back
    // to 1 restores A B C.
    QTest::newRow("A over B then C") << QList<int>{2, 3} << QStringList{"B", "C", "A"} << 3;
    QTest::newRow("A straight to C") << QList<int>{3} << QStringList{"C", "B", "A"} << 3;
    QTest::newRow("back and forth") << QList<int>{2, 1} << QStringList{"A", "B", "C"} << 1;
}

void TestFileList::dragReorders()
{
    QFETCH(QList<int>, moves);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    for (const char* t : {"A", "B", "C"})
        m_form->ListView1->append(QString::fromLatin1(t));
    press(1);
    for (int index : moves)
        moveOver(index);
    release();
    QCOMPARE(ListTexts(*m_form->ListView1), expected);
    // The selection follows the dragged entry to its final row.
    QCOMPARE(m_form->ListView1->selectedIndex(), qsizetype(selected));
    // A move without the button held exchanges nothing.
    moveOver(1);
    QCOMPARE(ListTexts(*m_form->ListView1), expected);
}

void TestFileList::dragOverEqualTextChangesNothing()
{
    for (const char* t : {"A", "A", "B"})
        m_form->ListView1->append(QString::fromLatin1(t));
    press(1);
    moveOver(2);
    release();
    // Dragging A over the other A leaves both the order and the texts unchanged.
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"A", "A", "B"}));
}

void TestFileList::removedDragItemIsNeverExchanged()
{
    for (const char* t : {"A", "B", "C"})
        m_form->ListView1->append(QString::fromLatin1(t));
    press(1);
    // Pressing and releasing on row 1 without a move makes A the clicked entry and moves nothing.
    release();
    QTest::keyClick(m_form->ListView1, Qt::Key_Delete); // removes A, the entry last clicked
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"B", "C"}));
    // A press below the entries does not click one; the old drag entry is gone, so nothing moves.
    const QPoint empty(20, m_form->ListView1->viewport()->height() - 5);
    QTest::mousePress(m_form->ListView1->viewport(), Qt::LeftButton, {}, empty);
    moveOver(2);
    QTest::mouseRelease(m_form->ListView1->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"B", "C"}));
}

void TestFileList::dragScrollsOnlyOutsideTheBand_data()
{
    QTest::addColumn<int>("screenY");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("304 is above the band") << 304 << false; // scrolls up: already at the top
    QTest::newRow("305 is inside") << 305 << false;
    QTest::newRow("364 is inside") << 364 << false;
    QTest::newRow("365 scrolls down") << 365 << true;
}

void TestFileList::dragScrollsOnlyOutsideTheBand()
{
    QFETCH(int, screenY);
    QFETCH(bool, scrolls);
    FileListView* list = m_form->ListView1;
    for (int i = 1; i <= 40; ++i)
        list->append(QStringLiteral("entry %1").arg(i));
    // The last fully visible entry, dragged onto from the one above it.
    qsizetype last = 1;
    // topLevelItem(last) is row last + 1, so the loop stops at the first row whose bottom reaches
    // the viewport's height; with rows 1 to 10 fully visible, last ends at 10.
    while (last < list->count() && list->visualItemRect(list->topLevelItem(int(last))).bottom()
                                       < list->viewport()->height())
        ++last;
    // Only the drag below sees this cursor height; init resets it for the next row.
    m_screenY = screenY;
    press(last - 1);
    moveOver(last);
    release();
    // Rows last - 1 and last have been exchanged whether or not the list scrolled.
    QCOMPARE(list->text(last), QStringLiteral("entry %1").arg(last - 1));
    // 365 and below scrolls the list down; 304 asks for an upward scroll, which leaves the value
    // at 0 because the list already starts at the top.
    QCOMPARE(list->verticalScrollBar()->value() > 0, scrolls);
}

void TestFileList::deleteAndDoubleClickRemoveSelected()
{
    for (const char* t : {"A", "B", "C"})
        m_form->ListView1->append(QString::fromLatin1(t));
    // A single click selects row 2 (B) for the Delete key.
    QTest::mouseClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(2));
    QTest::keyClick(m_form->ListView1, Qt::Key_Delete);
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"A", "C"}));
    // After the delete, row 2 is C, and the double click removes it.
    QTest::mouseDClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(2));
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"A"}));
}

void TestFileList::removalRefusedWhileBusy()
{
    for (const char* t : {"A", "B"})
        m_form->ListView1->append(QString::fromLatin1(t));
    QTest::mouseClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(1));
    // With the mouse pointer set to 11, none of the three removal paths (Delete, double click,
    // PushButton5) may change the list.
    m_form->setMousePointer(11);
    QTest::keyClick(m_form->ListView1, Qt::Key_Delete);
    QTest::mouseDClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::mouseClick(m_form->PushButton5, Qt::LeftButton);
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"A", "B"}));
}

void TestFileList::removalHarmlessOnEmptyOrUnselected()
{
    QTest::keyClick(m_form->ListView1, Qt::Key_Delete);
    // The double click lands on an empty list, so it hits no entry.
    QTest::mouseDClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(m_form->PushButton5, Qt::LeftButton);
    QCOMPARE(m_form->ListView1->count(), 0);
    m_form->ListView1->append(QStringLiteral("A"));
    // With an entry but no selection, Delete still has nothing to remove.
    m_form->ListView1->clearSelection();
    QTest::keyClick(m_form->ListView1, Qt::Key_Delete);
    QCOMPARE(m_form->ListView1->count(), 1);
    // None of these cases shows a dialog.
    QVERIFY(m_fx->dialogs.shown.isEmpty());
}

void TestFileList::otherKeysNeverRemove_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << false;
    QTest::newRow("insert") << int(Qt::Key_Insert) << false;
    QTest::newRow("x") << int(Qt::Key_X) << false;
    QTest::newRow("down") << int(Qt::Key_Down) << false;
    QTest::newRow("period, the code of Delete") << int(Qt::Key_Period) << false;
    QTest::newRow("keypad period") << int(Qt::Key_Period) << true;
    QTest::newRow("minus") << int(Qt::Key_Minus) << false;
    QTest::newRow("slash") << int(Qt::Key_Slash) << false;
}

void TestFileList::otherKeysNeverRemove()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    m_form->ListView1->append(QStringLiteral("A"));
    QTest::mouseClick(m_form->ListView1->viewport(), Qt::LeftButton, {}, centre(1));
    // The keypad row sends Key_Period with KeypadModifier, as a key on the number pad arrives.
    QTest::keyClick(m_form->ListView1, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(m_form->ListView1->count(), 1);
}

void TestFileList::releaseBelowTheListSwapsNothing()
{
    FileListView* list = m_form->ListView1;
    QStringList texts;
    for (int i = 1; i <= 40; ++i)
        texts << QStringLiteral("entry %1").arg(i);
    for (const QString& t : texts)
        list->append(t);
    press(2);
    // 80 px below the list: the rows there are scrolled out of sight.
    const QPoint below(centre(2).x(), list->viewport()->height() + 80);
    QTest::mouseMove(list->viewport(), below);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, below);
    // The rows under the release point are out of view, so no exchange happens and all 40 texts
    // keep their places.
    QCOMPARE(ListTexts(*list), texts);
}

void TestFileList::clearListUnlessBusy()
{
    for (const char* t : {"A", "B"})
        m_form->ListView1->append(QString::fromLatin1(t));
    // When the form is not busy, PushButton5 empties the whole list.
    QTest::mouseClick(m_form->PushButton5, Qt::LeftButton);
    QCOMPARE(m_form->ListView1->count(), 0);
}

void TestFileList::addFilesDialog_data()
{
    const QChar nul(0);
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("expected");
    // A null selection stands for cancel and adds nothing. A folder followed by NUL-separated
    // names becomes one path per name, while an empty first part means each later part is already
    // a full path.
    QTest::newRow("cancel") << QString() << QStringList{};
    QTest::newRow("one file") << "/in/a.rtf" << QStringList{"/in/a.rtf"};
    QTest::newRow("several") << QString("/in" + QString(nul) + "a.rtf" + nul + "b.rtf")
                             << QStringList{"/in/a.rtf", "/in/b.rtf"};
    // With "/" as the folder the separator is not doubled, giving "/a.rtf" rather than "//a.rtf".
    QTest::newRow("root folder") << QString("/" + QString(nul) + "a.rtf" + nul + "b.rtf")
                                 << QStringList{"/a.rtf", "/b.rtf"};
    QTest::newRow("several folders") << QString(QString(nul) + "/in/a.rtf" + nul + "/out/b.rtf")
                                     << QStringList{"/in/a.rtf", "/out/b.rtf"};
}

void TestFileList::addFilesDialog()
{
    QFETCH(QString, selection);
    QFETCH(QStringList, expected);
    // The list already holds /in/a.rtf, so the one-file row shows that a path already listed is
    // appended again.
    m_form->ListView1->append(QStringLiteral("/in/a.rtf"));
    // The fake dialog returns this queued answer to the next open request; false means the name
    // buffer was large enough.
    m_fx->dialogs.openAnswers.enqueue(OpenFileResult{selection, false});
    QTest::mouseClick(m_form->PushButton1, Qt::LeftButton);
    // The new paths follow the existing entry in the order the selection gives them.
    QCOMPARE(ListTexts(*m_form->ListView1), QStringList{"/in/a.rtf"} + expected);
    QCOMPARE(m_fx->dialogs.shown.size(), 1);
    const OpenFileRequest request = m_fx->dialogs.shown.first().request;
    QCOMPARE(request.title, QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"));
    QCOMPARE(request.filter, QStringLiteral("RTF Files (*.rtf)|*.rtf"));
    // The request asks for room for 30000 characters of names, the same size
    // selectionShapeOfTheRealDialog passes to SelectionResult.
    QCOMPARE(request.maxFileNameSize, 30000);
    QVERIFY(request.multiSelect);
}

void TestFileList::tooManyFilesAddsNothing()
{
    // An empty name with bufferTooSmall set, the shape SelectionResult gives when a pick does not
    // fit.
    m_fx->dialogs.openAnswers.enqueue(OpenFileResult{QString(), true});
    QTest::mouseClick(m_form->PushButton1, Qt::LeftButton);
    QCOMPARE(m_form->ListView1->count(), 0);
    QCOMPARE(m_fx->dialogs.messages(),
             QStringList{"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."});
    QCOMPARE(m_fx->dialogs.shown.last().caption, QStringLiteral("Velmorin"));
}

void TestFileList::selectionShapeOfTheRealDialog()
{
    const QChar nul(0);
    // A single pick is returned as its full path, with no NUL separators.
    QCOMPARE(SelectionResult({"/in/a.rtf"}, 30000).fileName, QStringLiteral("/in/a.rtf"));
    QCOMPARE(SelectionResult({"/in/a.rtf", "/in/b.rtf"}, 30000).fileName,
             QString("/in" + QString(nul) + "a.rtf" + nul + "b.rtf"));
    QCOMPARE(SelectionResult({"/a.rtf", "/b.rtf"}, 30000).fileName, QString("/" + QString(nul) + "a.rtf" + nul + "b.rtf"));
    // An empty pick gives an empty name, which the form treats like cancel.
    QVERIFY(SelectionResult({}, 30000).fileName.isEmpty());
    // 1000 names of 30 characters do not fit into 30000 characters.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("/in/%1.rtf").arg(i, 25, 10, QLatin1Char('0'));
    // Each name after "/in" is 25 digits plus ".rtf" plus a NUL, 30 characters, so the 1000 names
    // alone reach 30000 before the folder is counted.
    const OpenFileResult tooMany = SelectionResult(many, 30000);
    QVERIFY(tooMany.bufferTooSmall);
    QVERIFY(tooMany.fileName.isEmpty());
}

void TestFileList::selectionTextInWindowsForm_data()
{
    const QChar nul(0);
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one file") << R"(C:\in\a.rtf)" << QStringList{R"(C:\in\a.rtf)"};
    QTest::newRow("folder") << QString(R"(C:\in)" + QString(nul) + "a.rtf" + nul + "b.rtf")
                            << QStringList{R"(C:\in\a.rtf)", R"(C:\in\b.rtf)"};
    // A drive root already ends in a backslash, so "C:\" plus "a.rtf" gives "C:\a.rtf" with no
    // doubled separator.
    QTest::newRow("drive root") << QString(R"(C:\)" + QString(nul) + "a.rtf" + nul + "b.rtf")
                                << QStringList{R"(C:\a.rtf)", R"(C:\b.rtf)"};
    // A network share has no trailing backslash, so one is inserted before each name.
    QTest::newRow("network share") << QString(R"(\\srv\docs)" + QString(nul) + "a.rtf" + nul + "b.rtf")
                                   << QStringList{R"(\\srv\docs\a.rtf)", R"(\\srv\docs\b.rtf)"};
    QTest::newRow("several folders") << QString(QString(nul) + R"(C:\in\a.rtf)" + nul + R"(D:\out\b.rtf)")
                                     << QStringList{R"(C:\in\a.rtf)", R"(D:\out\b.rtf)"};
}

void TestFileList::selectionTextInWindowsForm()
{
    QFETCH(QString, selection);
    QFETCH(QStringList, expected);
    QCOMPARE(PathsFromSelection(selection, PathForm::Windows), expected);
}

void TestFileList::picksFromSeveralFoldersKeepTheirPaths_data()
{
    QTest::addColumn<QStringList>("picked");
    QTest::newRow("one folder") << QStringList{"/in/a.rtf", "/in/b.rtf"};
    QTest::newRow("two folders") << QStringList{"/in/a.rtf", "/out/b.rtf"};
    QTest::newRow("folder and its subfolder") << QStringList{"/in/a.rtf", "/in/sub/b.rtf", "/in/c.rtf"};
    QTest::newRow("root and a folder") << QStringList{"/a.rtf", "/in/b.rtf"};
}

void TestFileList::picksFromSeveralFoldersKeepTheirPaths()
{
    QFETCH(QStringList, picked);
    // Building the dialog's string from the picks and splitting it again gives back the same paths
    // in the same order, even when the picks sit in different folders.
    QCOMPARE(PathsFromSelection(SelectionResult(picked, 30000).fileName), picked);
}

void TestFileList::messageBoxShowsMarkupLiterally()
{
    const QString name = QStringLiteral("<b>x</b>.rtf <a href=\"file:///etc\">open</a>");
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    QTimer answer;
    // The message box runs modally, so this timer checks every 10 ms for it, records its format
    // and text, and clicks OK so messageBox can return.
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(10);
    QtDialogs dialogs;
    // Blocks until the timer's lambda clicks OK.
    dialogs.messageBox(nullptr, name, QStringLiteral("Velmorin"), MsgButtons::Ok, MsgIcon::Exclamation);
    // Plain-text format makes the tags and link in the name appear as typed instead of being
    // rendered.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, name);
}

void TestFileList::dropAppendsFilesAndFolders()
{
    m_form->ListView1->append(QStringLiteral("/in/a.rtf"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/in/a.rtf"), QUrl::fromLocalFile("/in/notes.txt"),
                  QUrl::fromLocalFile("/in/folder")});
    QWidget* target = m_form->ListView1->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    // A drag carrying URLs is accepted at enter, which lets the drop event through.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    // A drop adds every local path in URL order with no filtering, including a path already
    // listed, a non-RTF file and a folder.
    QCOMPARE(ListTexts(*m_form->ListView1), (QStringList{"/in/a.rtf", "/in/a.rtf", "/in/notes.txt", "/in/folder"}));
}

void TestFileList::textDropIsRefused()
{
    QMimeData data;
    data.setText(QStringLiteral("/in/a.rtf"));
    QWidget* target = m_form->ListView1->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    // Plain text is refused at enter and at every move, so no drop can follow and the list stays
    // empty.
    QVERIFY(!enter.isAccepted());
    QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    QVERIFY(!move.isAccepted());
    QCOMPARE(m_form->ListView1->count(), 0);
}

QTEST_MAIN(TestFileList)
#include "TestFileList.moc"
