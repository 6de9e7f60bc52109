#pragma once

#include <QString>

/** The shell's special folders. */
class ShellFolders
{
public:
    virtual ~ShellFolders() = default;
    /** The file-system path of special folder `id` (0 is the desktop), without a trailing separator; empty on failure. */
    virtual QString specialFolderPath(int id) = 0;
};
