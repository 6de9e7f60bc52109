#pragma once

#include "platform/FileSystem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dialogs;
class QWidget;
class SettingsStore;

/** Attribute values the scan compares exactly. */
namespace ScanAttr {
constexpr int HiddenSystemFolder = 22;    // hidden + system + directory
constexpr int HiddenSystemReparse = 1046; // hidden + system + directory + reparse point
constexpr int HiddenArchiveFile = 34;     // hidden + archive
}

/** What one folder scan works with: the file system, where its error boxes go, and the folders already taken. */
struct ScanContext
{
    FileSystem& fileSystem;
    Dialogs& dialogs;
    SettingsStore* settings = nullptr;
    QWidget* owner = nullptr;
    /** The real folders already in the tree; a folder reached again is skipped. */
    QSet<FolderId> seen;
};

/** One folder of the tree: its path (ending with the separator) and its files that match the pattern and can be
    opened, in name order. */
struct ScannedFolder
{
    QString path;
    QList<FolderEntry> files;
};

using FolderVisitor = std::function<void(const ScannedFolder&)>;

/**
 * Walks `folder` and all its subfolders breadth-first, reading each folder once, and hands every folder of the
 * tree to `visit` in that order: the picked folder first, then each level grouped by parent, names in name
 * order. Subfolders whose attribute value is exactly 22 or 1046 (unless a root), whose names are unsafe, or
 * that are reached again through a link are left out with their subtrees; a folder whose reading is refused
 * (70) or gone (76) is dropped. `pattern` ("*.rtf"; empty for none) selects the files handed over. Pending
 * window events are delivered every few tens of milliseconds. Failures outside the reading of a folder show
 * the common error box and the walk goes on.
 */
void GetSubDirectories2016(const QString& folder, const QString& pattern, ScanContext& context,
                           const FolderVisitor& visit);

/** True when a name holds a control character, a code from 127 to 159, or "?". */
bool HasUnsafeChars(const QString& name);

/** True when `name` matches the wildcard pattern ("*" any run, "?" one character), case ignored; "*.*" matches
    every name. */
bool MatchesWildcard(const QString& pattern, const QString& name);

/**
 * Names (without folder) of the files of `folder` that match `pattern` and can be opened, hidden files
 * included, subfolders not, in name order. A missing folder gives no names; a reading failure throws.
 */
QStringList ListFilesInFolder(FileSystem& fileSystem, const QString& folder, const QString& pattern);

/** True when the path names an existing file that opens without read or write access; false on any failure. */
bool FileCanBeOpened(FileSystem& fileSystem, const QString& path);

/**
 * The list entry for a file of a scanned folder: `cleanFolder` (the folder's path as CleanPath gives it, so that
 * it is cleaned once per folder) followed by the name, or nothing when the name begins with "~", the file cannot
 * be opened, or its attribute value is exactly 34.
 */
std::optional<QString> ScanEntryPath(const QString& cleanFolder, const FolderEntry& file);

/** The folders of the tree below `folder` in the order the walk visits them, each ending with the separator. */
QStringList FolderTree(const QString& folder, ScanContext& context);
