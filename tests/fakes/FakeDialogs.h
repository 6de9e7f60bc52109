#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

/** Answers dialogs from queues and records what was shown. Unqueued answers: OK/No, Cancel. */
class FakeDialogs final : public Dialogs
{
public:
    struct Shown
    {
        QString kind; // "message", "input", "open", "folder"
        QString text; // message text, input prompt, dialog title or folder prompt
        QString caption;
        MsgButtons buttons = MsgButtons::Ok;
        MsgIcon icon = MsgIcon::None;
        QString defaultText; // input box default, folder dialog start folder
        OpenFileRequest request;
        QString details;      // the text behind "Show Details..."
        QString actionButton; // the box's second button
    };

    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    MsgAnswer detailedMessageBox(QWidget* owner, const QString& text, const QString& caption, const QString& details,
                                 const QString& actionButton) override;
    QString inputBox(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultText) override;
    OpenFileResult openFile(QWidget* owner, const OpenFileRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& prompt, const QString& startFolder) override;

    QQueue<MsgAnswer> messageAnswers;
    QQueue<QString> inputAnswers;
    QQueue<OpenFileResult> openAnswers;
    QQueue<QString> folderAnswers;
    QList<Shown> shown;

    /** Texts of the message boxes shown, in order. */
    QStringList messages() const;
    /** The message boxes captioned "Application Error". */
    QList<Shown> errorBoxes() const;
    void reset();
};
