#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dialogs;
class FileSystem;
class QWidget;
class SettingsStore;

/** Attribute values the scan compares exactly. */
namespace ScanAttr {
constexpr int HiddenSystemFolder = 22;      // hidden + system + directory
constexpr int HiddenSystemReparse = 1046;   // hidden + system + directory + reparse point
constexpr int HiddenArchiveFile = 34;       // hidden + archive
constexpr int MaxPathLength = 260;
}

/** What one folder scan works with: the file system, where its error boxes go, and the folders already taken. */
struct ScanContext
{
    FileSystem& fileSystem;
    Dialogs& dialogs;
    SettingsStore* settings = nullptr;
    QWidget* owner = nullptr;
    /** Identities (device:inode) of the real folders already in the tree; a folder reached again is skipped. */
    QSet<QString> seen;
};

/**
 * Extends `folders` (each ending with the separator) in place with all their subfolders, breadth-first.
 * Folders whose attribute value is exactly 22 or 1046 are neither listed nor kept (unless a root); subfolder
 * names that are too long or unsafe are skipped; a folder whose listing is refused (70) or gone (76) is
 * dropped. Failures before the first listing show the common error box and the pass goes on. Each real
 * folder is taken once, so a link leading back into the tree does not make the scan endless.
 */
void GetSubDirectories2016(QStringList& folders, bool recursive, ScanContext& context);

/** True when a name holds a control character, a code from 127 to 159, or "?". */
bool HasUnsafeChars(const QString& name);

/** True when `name` matches the wildcard pattern ("*" any run, "?" one character); "*.*" matches every name. */
bool MatchesWildcard(const QString& pattern, const QString& name);

/**
 * Names (without folder) of the files of `folder` that match `pattern` and can be opened, hidden files
 * included, subfolders not, in the file system's order. A missing folder gives no names; a listing failure throws.
 */
QStringList ListFilesInFolder(FileSystem& fileSystem, const QString& folder, const QString& pattern);

/** True when the path names an existing file that opens without read or write access; false on any failure. */
bool FileCanBeOpened(FileSystem& fileSystem, const QString& path);

/**
 * The list entry for `name` found in `folder` (no trailing separator): the cleaned full path, or nothing when
 * the name begins with "~", the file cannot be opened, or its attribute value is exactly 34. Throws on failure.
 */
std::optional<QString> ScanEntryPath(FileSystem& fileSystem, const QString& folder, const QString& name);

/**
 * The whole tree below `folder` as the button loads it: the folder first, then its subfolders breadth-first,
 * each ending with the separator.
 */
QStringList FolderTree(const QString& folder, ScanContext& context);
