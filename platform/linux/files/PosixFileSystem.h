#pragma once

#include "platform/FileSystem.h"

/**
 * The file system through POSIX calls. A folder is opened once, subfolders relative to their open parent, and
 * entries are looked at relative to the open folder (fstatat) with the type that the listing reports; attribute
 * bits are mapped from the file type and mode as the FileSystem interface describes.
 */
class PosixFileSystem final : public FileSystem
{
public:
    PosixFileSystem();
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    /** lstat, and stat for a link's target; throws AppError 53 when the path does not exist. */
    FolderEntry entry(const QString& path) override;
    /** open(O_DIRECTORY); throws AppError 70 when refused, 76 otherwise. Reading it lists it once (getdents64)
        and makes one fstatat per subfolder, link, entry of unknown type and hidden wanted file, and one for the
        first other wanted file, which tells whether every regular file in the folder opens. */
    std::unique_ptr<OpenFolder> openFolder(const QString& path) override;
    /** openat relative to the parent. */
    std::unique_ptr<OpenFolder> openFolder(OpenFolder& parent, const QString& name, const QString& path) override;
    /** No limit: Linux enters folders at any depth. */
    int folderPathLimit() const override { return 0; }

private:
    FolderId m_root;
};
