#pragma once

#include "platform/Automation.h"
#include "platform/Printers.h"
#include "platform/Services.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class ExportRun;
class FileListView;
class ProgressBar;
class QCheckBox;
class QGroupBox;
class QLineEdit;
#include <QMimeData>
class QPushButton;
class QRadioButton;

/** Settings of the window's own (section [Velmorin]): whether a run goes on past errors, and the window's size. */
inline const QString UnattendedKey = QStringLiteral("Unattended");
inline const QString WindowWidthKey = QStringLiteral("WindowWidth");
inline const QString WindowHeightKey = QStringLiteral("WindowHeight");

/** Mouse pointer values of the main window. */
namespace Pointer {
constexpr int Default = 0;
constexpr int Arrow = 1;
constexpr int Hourglass = 11;
constexpr int Custom = 99;
} // namespace Pointer

/** The main window. Controls keep their designer names; handlers are named control_event. */
class Form1 final : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    /** Runs the start-up sequence. Returns false when the process must end before the window is shown. */
    bool Form_Load();
    /** Adds the files named on the command line (the arguments after the program's name) to the list, after the
        start-up: "Open With" from a file manager. Options are left to the command line's own parsing. */
    void AddStartupFiles(const QStringList& arguments);

    int mousePointer() const { return m_mousePointer; }
    void setMousePointer(int value);
    /** The picture of pointer value 99 (the hand cursor); the default pointer when none was loaded. */
    const QCursor& customPointer() const { return m_handCursor; }
    bool hasCustomPointer() const { return m_hasHandCursor; }

    /** Ends the program on a termination signal the way closing the window does (whatever closing puts right
        happens), with the exit status 128 + signalNumber. */
    void endBySignal(int signalNumber);

    /** What ends the process when the window closes (tests replace it). */
    void setEndProcess(std::function<void()> endProcess) { m_endProcess = std::move(endProcess); }
    /** Where the pointer stands on the screen (tests replace it). */
    void setCursorPosSource(std::function<QPoint()> source) { m_cursorPos = std::move(source); }

    Services& services() { return m_services; }

    // Controls.
    FileListView* ListView1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text1 = nullptr;
    /** "Don't stop for errors": the run goes on past errors without stopping for them. */
    QCheckBox* Check1 = nullptr;
    ProgressBar* ProgressBar1 = nullptr;

    bool IsExporting = false;

    // Handlers.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void Check1_Click();
    void ListView1_MouseDown();
    void ListView1_ItemClick(qsizetype index);
    void ListView1_MouseMove(int x, int y);
    void ListView1_MouseUp();
    void ListView1_KeyDown(int keyCode, int shift, bool* handled);
    void ListView1_DblClick();
    void ListView1_OLEDragOver(const QMimeData* data, bool* accepted);
    void ListView1_OLEDragDrop(const QMimeData* data);

    /** Sets an option button's value as the program does: when that changes the selection, true selects it
        (clearing the other) and runs its click handler, false only clears it. The same value does nothing. */
    void setOptionValue(QRadioButton* option, bool value);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void layOut();
    void restoreWindowSize();
    void saveWindowSize();
    void hover(int pointer);
    void removeSelectedEntry();
    void removeSelectedEntries();
    void moveSelectedEntry(int step);
    /** Exchanges the texts of two entries as a drag does, the moved one selected and dragged on; false when their
        texts are the same. */
    bool exchangeEntries(qsizetype from, qsizetype to);
    void optionClicked(QRadioButton* option);

    Services& m_services;
    int m_mousePointer = Pointer::Default;
    QCursor m_handCursor;
    bool m_hasHandCursor = false;
    std::function<void()> m_endProcess;
    std::function<QPoint()> m_cursorPos;
    QTimer m_sizeSaver;

    // The run in progress, so that closing the window can end its office and give the default printer back.
    ExportRun* m_run = nullptr;

    // Drag-to-reorder.
    bool m_listButtonDown = false;
    QPersistentModelIndex m_dragItem; // dies with its entry, so a removed entry is never exchanged
};
