#pragma once

#include <QString>
#include <QStringList>

/** Attribute bits as the scan rules read them. */
namespace FileAttr {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
constexpr int Archive = 32;
constexpr int ReparsePoint = 1024;
}

/**
 * The file system as the folder scan sees it. Paths are native. Linux maps its file types to the
 * attribute bits: directory 16; hidden 2 for a name that begins with "."; archive 32 on every regular
 * file; reparse point 1024 on a symbolic link; read-only 1 when the owner cannot write. System is never set.
 */
class FileSystem
{
public:
    virtual ~FileSystem() = default;
    /** Attribute bits of the path (a link's own bits, not its target's). Throws AppError 53 when it does not exist. */
    virtual int attributes(const QString& path) = 0;
    /** Whether the folder is the root of its file system. */
    virtual bool isRootFolder(const QString& folder) = 0;
    /** Names of the subfolders (links to folders included), in the file system's order.
        Throws AppError 70 (permission denied) or 76 (path not found). */
    virtual QStringList subFolderNames(const QString& folder) = 0;
    /** Names of the entries of a folder that are not folders, hidden ones included, in the file system's order.
        Throws AppError 76 when the folder cannot be listed. */
    virtual QStringList fileNames(const QString& folder) = 0;
    /** Whether the path names an existing file that can be opened without read or write access. Never throws. */
    virtual bool canOpen(const QString& path) = 0;
    /** A key that is the same for two paths reaching one real folder (device and inode); empty on failure. */
    virtual QString folderIdentity(const QString& folder) = 0;
};
