#pragma once

#include "platform/Dialogs.h"

/** The dialogs as Qt widgets. */
class QtDialogs final : public Dialogs
{
public:
    MsgAnswer messageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    MsgAnswer detailedMessageBox(QWidget* owner, const QString& text, const QString& caption, const QString& details,
                                 const QString& actionButton) override;
    QString inputBox(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultText) override;
    OpenFileResult openFile(QWidget* owner, const OpenFileRequest& request) override;
    QString browseForFolder(QWidget* owner, const QString& prompt, const QString& startFolder) override;
};

/** The open-file selection in its NUL-separated shape: one path, or the folder and then each name. */
OpenFileResult SelectionResult(const QStringList& paths, int maxFileNameSize);
