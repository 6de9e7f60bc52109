#include "filelist/FileListView.h"

#include "platform/AppError.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

int VirtualKeyCode(const QKeyEvent& event)
{
    // Qt gives punctuation its character code, and "." (46) would read as Delete.
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Minus:
        return keypad ? 109 : 189;
    case Qt::Key_Period:
        return keypad ? 110 : 190;
    case Qt::Key_Slash:
        return keypad ? 111 : 191;
    default:
        return event.key();
    }
}

int ShiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? ShiftMask::Shift : 0) |
           (modifiers & Qt::ControlModifier ? ShiftMask::Ctrl : 0) | (modifiers & Qt::AltModifier ? ShiftMask::Alt : 0);
}

namespace {
[[noreturn]] void outOfBounds()
{
    throw AppError(35600, QStringLiteral("Index out of bounds"));
}
} // namespace

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setHeaderHidden(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // Shift and Ctrl select several entries, which Delete then removes together.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A long path loses its middle, not its file name; the entry's tooltip holds all of it.
    setTextElideMode(Qt::ElideMiddle);
    setDragEnabled(false);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

int FileListView::count() const
{
    return topLevelItemCount();
}

QString FileListView::text(qsizetype i) const
{
    if (i < 1 || i > count())
        outOfBounds();
    return topLevelItem(int(i - 1))->text(0);
}

void FileListView::setText(qsizetype i, const QString& text)
{
    if (i < 1 || i > count())
        outOfBounds();
    QTreeWidgetItem* item = topLevelItem(int(i - 1));
    item->setText(0, text);
    item->setToolTip(0, text);
}

void FileListView::append(const QString& text)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setToolTip(0, text);
    addTopLevelItem(item);
}

void FileListView::removeAt(qsizetype i)
{
    if (i < 1 || i > count())
        outOfBounds();
    delete takeTopLevelItem(int(i - 1));
}

void FileListView::clearEntries()
{
    clear();
}

qsizetype FileListView::selectedIndex() const
{
    // Of several selected entries, the one the user acted on last (the current one) is "the" selected entry.
    if (QTreeWidgetItem* current = currentItem(); current && current->isSelected())
        return indexOfTopLevelItem(current) + 1;
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? 0 : indexOfTopLevelItem(items.first()) + 1;
}

QList<qsizetype> FileListView::selectedEntries() const
{
    QList<qsizetype> indexes;
    const int n = count();
    for (int row = 0; row < n; ++row) {
        if (topLevelItem(row)->isSelected())
            indexes << row + 1;
    }
    return indexes;
}

void FileListView::selectIndex(qsizetype i)
{
    if (i < 1 || i > count())
        outOfBounds();
    // Explicitly alone: without a command the view would read the held Ctrl key as "add to the selection".
    selectionModel()->setCurrentIndex(indexFromItem(topLevelItem(int(i - 1))),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

qsizetype FileListView::entryAt(const QPoint& viewportPos) const
{
    // Rows scrolled out of sight still answer the view's hit test; the user cannot aim at them.
    if (!viewport()->rect().contains(viewportPos))
        return 0;
    QTreeWidgetItem* item = itemAt(viewportPos);
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

QPersistentModelIndex FileListView::handleOf(qsizetype i) const
{
    if (i < 1 || i > count())
        return {};
    return QPersistentModelIndex(indexFromItem(topLevelItem(int(i - 1))));
}

qsizetype FileListView::indexOfHandle(const QPersistentModelIndex& handle) const
{
    return handle.isValid() ? handle.row() + 1 : 0;
}

void FileListView::ensureIndexVisible(qsizetype i)
{
    if (i >= 1 && i <= count())
        scrollToItem(topLevelItem(int(i - 1)));
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event); // selects the entry under the pointer
    const QPoint p = event->position().toPoint();
    emit mouseDown(p.x(), p.y());
    if (const qsizetype index = entryAt(p); index > 0)
        emit itemClick(index);
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool held = event->buttons() != Qt::NoButton;
    emit mouseMoved(p.x(), p.y(), held);
    // With a button held the main window moves entries itself; the list must not select or drag then.
    if (!held)
        QTreeWidget::mouseMoveEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    emit mouseUp(p.x(), p.y());
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    emit dblClick();
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    emit keyDown(VirtualKeyCode(*event), ShiftState(event->modifiers()), &handled);
    if (!handled)
        QTreeWidget::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    update(); // the frame shows the focus, also round an empty list
}

void FileListView::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    update();
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event); // entering is the first move over the list
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    bool accepted = true;
    emit dragOver(event->mimeData(), &accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent* event)
{
    emit dropped(event->mimeData());
    event->acceptProposedAction();
}
