#pragma once

#include <QString>

class ShellFolders;

/** The user's desktop folder with a trailing separator. Throws AppError 5 when the shell cannot resolve it. */
QString DesktopFolder(ShellFolders& folders);
