#pragma once

#include <QChar>
#include <QString>

/** The two path forms the helpers know: Windows ("\", network paths begin with "\\") and POSIX ("/"). */
enum class PathForm { Windows, Posix };

#ifdef Q_OS_WIN
constexpr PathForm NativeForm = PathForm::Windows;
#else
constexpr PathForm NativeForm = PathForm::Posix;
#endif

QChar separatorOf(PathForm form);
/** The native separator as text ("/" here). */
QString Sep();

/** True when the path names something whose modification time can be read; false on any error. */
bool FileIsPresent(const QString& path);
/** True when the path names an existing folder; false on any error. */
bool FolderExists(const QString& path);
/** Everything after the last separator; the whole text without one. */
QString FileNameOf(const QString& path, PathForm form = NativeForm);
/** Everything up to and including the last separator; empty without one. */
QString FolderOf(const QString& path, PathForm form = NativeForm);
/**
 * Collapses doubled separators in one left-to-right pass. Windows: a path that begins with "\" is a
 * network path and keeps exactly two leading separators. POSIX: a leading run of "/" becomes one.
 */
QString CleanPath(const QString& path, PathForm form = NativeForm);

/** A base folder by the XDG rules: the variable `variable` when it holds an absolute path, else `fallback` below the
    home folder (".local/share" for XDG_DATA_HOME, say). */
QString XdgFolder(const char* variable, const QString& fallback);
