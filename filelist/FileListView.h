#pragma once

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <QMimeData>

class QKeyEvent;

/** The original platform's key code for a key: Delete is 46. Qt's codes for "-", "." and "/" (45 to 47) fall on
    the platform's Insert, Delete and Help, so those keys get their own codes; other keys keep Qt's code. */
int VirtualKeyCode(const QKeyEvent& event);

/** The shift state of a key event as the original platform reports it: a sum of these bits. */
namespace ShiftMask {
constexpr int Shift = 1;
constexpr int Ctrl = 2;
constexpr int Alt = 4;
} // namespace ShiftMask
int ShiftState(Qt::KeyboardModifiers modifiers);

/**
 * The list of input files: a one-column report list whose entries hold only their text. It reports
 * its mouse, key and drop events as the handlers of the main window expect them: a press on an entry
 * is a MouseDown followed by an ItemClick (before any move), a move with the button held does not
 * start a drag of its own, and external drops are offered to the main window. Several entries may be selected;
 * long texts are shortened in the middle, each entry's tooltip holds its whole text.
 */
class FileListView final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    /** Number of entries. */
    int count() const;
    /** Text of entry i (1-based); throws AppError 35600 ("Index out of bounds") when there is none. */
    QString text(qsizetype i) const;
    void setText(qsizetype i, const QString& text);
    /** Appends an entry at the end. */
    void append(const QString& text);
    /** Removes entry i (1-based); throws AppError 35600 when there is none. */
    void removeAt(qsizetype i);
    /** Removes every entry. */
    void clearEntries();
    /** 1-based index of the selected entry (of several, the current one when it is selected); 0 when none is. */
    qsizetype selectedIndex() const;
    /** 1-based indexes of every selected entry, first to last. */
    QList<qsizetype> selectedEntries() const;
    /** Selects entry i alone and makes it current. */
    void selectIndex(qsizetype i);
    /** 1-based index of the entry at a point of the list's viewport; 0 when none is there. */
    qsizetype entryAt(const QPoint& viewportPos) const;
    /** A handle of entry i that stays with the entry when others move and dies with it. */
    QPersistentModelIndex handleOf(qsizetype i) const;
    /** 1-based index of the entry behind a handle; 0 when that entry is no longer in the list. */
    qsizetype indexOfHandle(const QPersistentModelIndex& handle) const;
    /** Scrolls so that entry i is visible. */
    void ensureIndexVisible(qsizetype i);

signals:
    void mouseDown(int x, int y);
    void itemClick(qsizetype index);
    void mouseMoved(int x, int y, bool buttonHeld);
    void mouseUp(int x, int y);
    void dblClick();
    /** shift is a ShiftMask sum; handled is set to true when the key must not reach the list's own handling. */
    void keyDown(int keyCode, int shift, bool* handled);
    /** accepted is cleared when the dragged data may not be dropped. */
    void dragOver(const QMimeData* data, bool* accepted);
    void dropped(const QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
