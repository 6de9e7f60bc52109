#pragma once

#include "platform/FileSystem.h"

/**
 * The file system through POSIX calls. Listings come in the order readdir reports them; attribute bits
 * are mapped from the file type and mode as the FileSystem interface describes.
 */
class PosixFileSystem final : public FileSystem
{
public:
    PosixFileSystem() = default;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    /** Attribute bits of the entry itself (lstat); throws AppError 53 when it does not exist. */
    int attributes(const QString& path) override;
    /** True only for the folder that is the top of the tree ("/", also when reached through a link). */
    bool isRootFolder(const QString& folder) override;
    /** Subfolder names, links to folders included; throws AppError 70 when refused, 76 when not found. */
    QStringList subFolderNames(const QString& folder) override;
    /** Names of the entries that are not folders; throws AppError 70 when refused, 76 otherwise. */
    QStringList fileNames(const QString& folder) override;
    /** open(O_PATH) and fstat: true for a regular file (through links); never throws. */
    bool canOpen(const QString& path) override;
    /** "device:inode" of the folder (links followed); empty on failure. */
    QString folderIdentity(const QString& folder) override;
};
