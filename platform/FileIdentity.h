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
