/*
 * Passes a folder-browse request straight to the Dialogs service.
 */
#include "filelist/FolderBrowse.h"

#include "platform/Dialogs.h"

QString BrowseForFolder(Dialogs& dialogs, QWidget* owner, const QString& prompt, const QString& startFolder)
{
    return dialogs.browseForFolder(owner, prompt, startFolder);
}
