/*
 * Resolves the desktop folder through ShellFolders slot 0 and appends Sep() so callers can join a
 * file name directly; an empty answer raises AppError instead.
 */
#include "util/Desktop.h"

#include "platform/AppError.h"
#include "platform/ShellFolders.h"
#include "util/Paths.h"

QString DesktopFolder(ShellFolders& folders)
{
    const QString path = folders.specialFolderPath(0);
    if (path.isEmpty())
        throw AppError(5, QStringLiteral("Invalid procedure call or argument"));
    return path + Sep();
}
