#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Exclamation, Information, Critical, Question };
enum class MsgAnswer { Ok, Yes, No, Action };

/** What the open-file dialog is asked for. */
struct OpenFileRequest
{
    QString title;
    QString filter;              // "RTF Files (*.rtf)|*.rtf"
    int maxFileNameSize = 30000; // characters of the whole selection
    bool multiSelect = true;
    bool readOnlyChecked = true;
};

/**
 * The selection of the open-file dialog in the shape the callers read: one file gives its full path;
 * several give the folder and then each name, separated by NUL characters. Cancel gives an empty text.
 */
struct OpenFileResult
{
    QString fileName;
    bool bufferTooSmall = false; // the selection did not fit into maxFileNameSize characters
};

/**
 * Every message box, the input box and the file and folder dialogs go through here, so that tests can
 * answer them and see what was shown.
 */
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    /** Shows a modal message box and returns the button pressed. */
    virtual MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    /** Shows a modal message box with an OK button, a longer text behind "Show Details..." (none when `details` is
        empty) and, when `actionButton` is not empty, a second button with that text; returns MsgAnswer::Action when
        that one was pressed. By default a plain box without either. */
    virtual MsgAnswer detailedMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                         const QString& details, const QString& actionButton)
    {
        Q_UNUSED(details);
        Q_UNUSED(actionButton);
        return messageBox(owner, text, caption, MsgButtons::Ok, MsgIcon::None);
    }
    /** Shows the input box; returns the text typed, or empty text on Cancel. */
    virtual QString inputBox(QWidget* owner, const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    /** Shows the open-file dialog. */
    virtual OpenFileResult openFile(QWidget* owner, const OpenFileRequest& request) = 0;
    /** Shows the folder-browse dialog with startFolder preselected (when not empty); returns the chosen folder's
        path (no trailing separator except for the root) or empty text when cancelled. */
    virtual QString browseForFolder(QWidget* owner, const QString& prompt, const QString& startFolder) = 0;
};
