#pragma once

#include <QStringList>

/**
 * The files that a command line hands the window ("Open With" of a file manager, `velmorin a.rtf b.rtf`), from
 * the arguments after the program's name: each argument that is no option (options begin with "-"; after "--"
 * every argument is a file), made an absolute native path against the working folder; a file: URL gives its local
 * path. The order is the command line's; nothing is checked or left out for being there twice.
 */
QStringList StartupFiles(const QStringList& arguments);
