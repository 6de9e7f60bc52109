// The list's own handlers: reorder by dragging, removal, "Clear List", the add-files dialog and drops.
#include "app/Form1.h"

#include "filelist/FileListView.h"
#include "filelist/ListOps.h"
#include "platform/Dialogs.h"
#include "util/ErrorTrap.h"
#include "util/MsgBox.h"
#include "util/Paths.h"

#include <QPixmap>

void Form1::ListView1_MouseDown()
{
    m_listButtonDown = true;
}

void Form1::ListView1_ItemClick(qsizetype index)
{
    // The drag picture is read from disk at every click; without it the reorder still works.
    const QPixmap picture(m_services.programFolder + Sep() + QStringLiteral("drag.ico"));
    if (!picture.isNull())
        ListView1->viewport()->setCursor(QCursor(picture));
    else
        ListView1->viewport()->unsetCursor();
    m_dragItem = ListView1->handleOf(ListView1->selectedIndex() > 0 ? ListView1->selectedIndex() : index);
}

void Form1::ListView1_MouseMove(int x, int y)
{
    if (m_mousePointer != Pointer::Hourglass)
        setMousePointer(Pointer::Default);
    if (!m_listButtonDown)
        return;
    const qsizetype hover = ListView1->entryAt(QPoint(x, y));
    const qsizetype drag = ListView1->indexOfHandle(m_dragItem);
    if (hover > 0 && drag > 0 && exchangeEntries(drag, hover)) {
        const int screenY = m_cursorPos().y();
        if (screenY < 305) {
            if (hover - 1 >= 1)
                ListView1->ensureIndexVisible(hover - 1);
        } else if (screenY > 364) {
            if (hover + 1 <= ListView1->count())
                ListView1->ensureIndexVisible(hover + 1);
        }
    }
}

bool Form1::exchangeEntries(qsizetype from, qsizetype to)
{
    // Entries of one text need no exchange.
    if (ListView1->text(from) == ListView1->text(to))
        return false;
    const QString kept = ListView1->text(from);
    ListView1->setText(from, ListView1->text(to));
    ListView1->setText(to, kept);
    ListView1->selectIndex(to);
    m_dragItem = ListView1->handleOf(to);
    return true;
}

void Form1::ListView1_MouseUp()
{
    m_listButtonDown = false;
    ListView1->viewport()->setCursor(Qt::ArrowCursor);
}

void Form1::removeSelectedEntry()
{
    if (m_mousePointer == Pointer::Hourglass || ListView1->count() < 1)
        return;
    // With entries but none selected there is nothing to remove.
    if (const qsizetype index = ListView1->selectedIndex(); index > 0)
        ListView1->removeAt(index);
}

void Form1::removeSelectedEntries()
{
    if (m_mousePointer == Pointer::Hourglass || ListView1->count() < 1)
        return;
    const QList<qsizetype> selected = ListView1->selectedEntries();
    // From the last up, so that the indexes still to go stay where they are.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        ListView1->removeAt(*it);
}

void Form1::moveSelectedEntry(int step)
{
    // The keyboard's drag: the same exchange of two texts, allowed whenever a drag is (also during a run).
    const qsizetype from = ListView1->selectedIndex();
    const qsizetype to = from + step;
    if (from < 1 || to < 1 || to > ListView1->count() || !exchangeEntries(from, to))
        return;
    // The entry it would pass next comes into sight, as the drag scrolls it in.
    ListView1->ensureIndexVisible(to + step);
    ListView1->ensureIndexVisible(to);
}

void Form1::ListView1_KeyDown(int keyCode, int shift, bool* handled)
{
    switch (keyCode) {
    case 46:
        *handled = true;
        removeSelectedEntries();
        break;
    case 38:
    case 40:
        if (shift != ShiftMask::Ctrl)
            return;
        *handled = true;
        moveSelectedEntry(keyCode == 38 ? -1 : 1);
        break;
    default:
        break;
    }
}

void Form1::ListView1_DblClick()
{
    removeSelectedEntry();
}

void Form1::PushButton5_Click()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                   QStringLiteral("in Corvahn2021/08/31.Form1.PushButton5_Click "));
    trap.step(100, [&] {
        if (m_mousePointer != Pointer::Hourglass)
            ListView1->clearEntries();
    });
}

void Form1::PushButton1_Click()
{
    ErrorTrap trap(*m_services.dialogs, m_services.settings, this,
                   QStringLiteral("in Corvahn2021/08/31.Form1.PushButton1_Click "));
    OpenFileResult selection;
    bool shown = trap.step(100, [&] {
        OpenFileRequest request;
        request.title = QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files");
        request.filter = QStringLiteral("RTF Files (*.rtf)|*.rtf");
        request.maxFileNameSize = 30000;
        request.multiSelect = true;
        request.readOnlyChecked = true;
        selection = m_services.dialogs->openFile(this, request);
    });
    if (shown && selection.bufferTooSmall) {
        MsgBox(
            *m_services.dialogs, this,
            QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
        return;
    }
    trap.step(102, [&] {
        for (const QString& path : PathsFromSelection(selection.fileName))
            ListView1->append(path);
    });
}

void Form1::ListView1_OLEDragOver(const QMimeData* data, bool* accepted)
{
    if (!HasFileDrop(data))
        *accepted = false;
}

void Form1::ListView1_OLEDragDrop(const QMimeData* data)
{
    for (const QString& path : DroppedPaths(data))
        ListView1->append(path);
}
