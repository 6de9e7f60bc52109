#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

/** Attribute bits as the scan rules read them. */
namespace FileAttr {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
constexpr int Archive = 32;
constexpr int ReparsePoint = 1024;
}

/** The identity of a real folder: its device and inode. Two paths reaching one folder share it. */
struct FolderId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool known = false;

    friend bool operator==(const FolderId& a, const FolderId& b)
    {
        return a.known == b.known && a.device == b.device && a.inode == b.inode;
    }
    friend size_t qHash(const FolderId& id, size_t seed = 0) { return qHashMulti(seed, id.device, id.inode, id.known); }
};

/** What the file system tells about one entry. */
struct FolderEntry
{
    QString name;
    /** The entry's own bits (a link's, not its target's). Where the read-only bit of a file costs a call of its
        own (Linux), a folder's reading need look it up only for hidden files, the only ones whose exact value a
        rule compares; other files may report it clear. entry() always looks it up. */
    int attributes = 0;
    /** A folder, or a link to one. */
    bool isFolder = false;
    /** A file that opens without read or write access (links followed). */
    bool canOpen = false;
    /** For folders: the top of the file system. */
    bool isRoot = false;
    /** For folders: the real folder behind the entry. */
    FolderId id;
};

/** A code unit upper-cased, as names are compared when case does not count. */
inline char16_t UpperCodeUnit(char16_t c)
{
    if (c < 128)
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    return char16_t(QChar::toUpper(char32_t(c)));
}

/**
 * True when `a` comes before `b` in name order: the order in which the original platform lists a folder,
 * upper-cased code units compared one by one, so that case does not count. Names equal but for case keep a
 * fixed order between them.
 */
bool NameBefore(const QString& a, const QString& b);

/** A folder opened for reading; its entries are looked at relative to it. */
class OpenFolder
{
public:
    virtual ~OpenFolder() = default;
    /**
     * Reads the folder, in name order (NameBefore), "." and ".." left out: every subfolder (links to folders
     * included) and those other entries whose name `wanted` accepts; the rest are neither returned nor looked at.
     * Throws AppError 70 when reading is refused, 76 when the folder cannot be read.
     */
    virtual QList<FolderEntry> read(const std::function<bool(const QString&)>& wanted) = 0;
};

/**
 * The file system as the folder scan sees it. Paths are native. Linux maps its file types to the
 * attribute bits: directory 16; hidden 2 for a name that begins with "."; archive 32 on every regular
 * file; reparse point 1024 on a symbolic link; read-only 1 when the owner cannot write. System is never set.
 */
class FileSystem
{
public:
    virtual ~FileSystem() = default;
    /** What is known of the path itself (a link's own bits, its target's type). Throws AppError 53 when it does
        not exist. */
    virtual FolderEntry entry(const QString& path) = 0;
    /** Opens a folder (following a link). Throws AppError 70 when refused, 76 when it is gone or no folder. */
    virtual std::unique_ptr<OpenFolder> openFolder(const QString& path) = 0;
    /** Opens the subfolder `name` of an open folder, whose path is `path`, without walking the path again.
        Fails as openFolder does. */
    virtual std::unique_ptr<OpenFolder> openFolder(OpenFolder& parent, const QString& name, const QString& path) = 0;
    /** Folders whose path is this long or longer are not entered (260 on Windows); 0 when there is no limit. */
    virtual int folderPathLimit() const = 0;

    /** Opens and reads a folder: see OpenFolder::read. */
    QList<FolderEntry> readFolder(const QString& folder, const std::function<bool(const QString&)>& wanted)
    {
        return openFolder(folder)->read(wanted);
    }
};
