#pragma once

#include "platform/FileSystem.h"

/**
 * The file system through POSIX calls. A folder is opened once and its entries are looked at relative to it
 * (fstatat), with the type that the listing reports; attribute bits are mapped from the file type and mode
 * as the FileSystem interface describes.
 */
class PosixFileSystem final : public FileSystem
{
public:
    PosixFileSystem();
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    /** lstat, and stat for a link's target; throws AppError 53 when the path does not exist. */
    FolderEntry entry(const QString& path) override;
    /** One open, one listing; one fstatat per subfolder, per link, per entry of unknown type and per wanted
        file. Throws AppError 70 when refused, 76 otherwise. */
    QList<FolderEntry> readFolder(const QString& folder, const std::function<bool(const QString&)>& wanted) override;
    /** No limit: Linux enters folders at any depth. */
    int folderPathLimit() const override { return 0; }

private:
    FolderId m_root;
};
