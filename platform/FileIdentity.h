#pragma once

#include <QString>

#include <cstdint>

/** What tells one version of a file from another: where it lives (device, inode), its size and its modification
    time to the nanosecond, as the file system records them. */
struct FileIdentity
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

/** The identity of the file at `path` now (a link is followed); `exists` is false when nothing can be found there.
    Never throws. */
FileIdentity IdentifyFile(const QString& path);

/** Whether this process may create files in `folder` (an existing folder it may write and search). Never throws. */
bool IsWritableFolder(const QString& folder);

/**
 * Gives a PDF that the printer made for us (readable by its owner only) the mode that a file this process creates
 * would get under its umask, yet never readable by more people than its document `source` is, and never wider than
 * owner-only in a folder that others may write into. Never throws.
 */
void GivePdfOwnerMode(const QString& pdf, const QString& source);
