#include "platform/linux/files/PosixFileSystem.h"

#include "platform/AppError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    // lstat on "link/" would follow the link; the entry itself is meant.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFile::encodeName(p);
}

[[noreturn]] void throwListingError(int err, const QString& folder)
{
    if (err == EACCES || err == EPERM)
        throw AppError(70, QStringLiteral("Permission denied: %1").arg(folder));
    throw AppError(76, QStringLiteral("Path not found: %1").arg(folder));
}

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};

FolderId idOf(const struct stat& st)
{
    return FolderId{quint64(st.st_dev), quint64(st.st_ino), true};
}

bool hiddenName(const char* name)
{
    return name[0] == '.' && qstrcmp(name, ".") != 0 && qstrcmp(name, "..") != 0;
}

// The bits of an entry from its own mode (lstat) and, for a link, its target's mode (0 when broken).
int attributesOf(const char* name, mode_t own, mode_t target)
{
    int attr = 0;
    const mode_t type = S_ISLNK(own) ? target : own;
    if (S_ISLNK(own))
        attr |= FileAttr::ReparsePoint;
    if (S_ISDIR(type))
        attr |= FileAttr::Directory;
    else if (S_ISREG(type))
        attr |= FileAttr::Archive;
    if (hiddenName(name))
        attr |= FileAttr::Hidden;
    if (!(own & S_IWUSR))
        attr |= FileAttr::ReadOnly;
    return attr;
}

// The mode bits of a link as lstat reports them here: links carry every permission.
constexpr mode_t LinkMode = S_IFLNK | 0777;

} // namespace

PosixFileSystem::PosixFileSystem()
{
    struct stat st {};
    if (stat("/", &st) == 0)
        m_root = idOf(st);
}

FolderEntry PosixFileSystem::entry(const QString& path)
{
    const QByteArray p = native(path);
    struct stat own {};
    if (lstat(p.constData(), &own) != 0)
        throw AppError(53, QStringLiteral("File not found: %1").arg(path));
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && stat(p.constData(), &target) != 0)
        target.st_mode = 0;
    FolderEntry e;
    e.name = QFile::decodeName(p.mid(p.lastIndexOf('/') + 1));
    e.attributes = attributesOf(p.constData() + p.lastIndexOf('/') + 1, own.st_mode, target.st_mode);
    e.isFolder = S_ISDIR(target.st_mode);
    e.canOpen = S_ISREG(target.st_mode);
    if (e.isFolder) {
        e.id = idOf(target);
        e.isRoot = e.id == m_root;
    }
    return e;
}

QList<FolderEntry> PosixFileSystem::readFolder(const QString& folder,
                                               const std::function<bool(const QString&)>& wanted)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwListingError(errno, folder);
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int err = errno;
        close(fd);
        throwListingError(err, folder);
    }
    QList<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* d = readdir(dir.get());
        if (!d) {
            if (errno != 0)
                throwListingError(errno, folder);
            break;
        }
        const char* raw = d->d_name;
        if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
            continue;
        // The listing's type decides; a call is made only where it leaves the type open or for links.
        struct stat own {};
        mode_t type = 0;
        switch (d->d_type) {
        case DT_DIR: type = S_IFDIR; break;
        case DT_REG: type = S_IFREG; break;
        case DT_LNK: type = S_IFLNK; break;
        case DT_UNKNOWN:
            if (fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) == 0)
                type = own.st_mode & S_IFMT;
            break;
        default: type = S_IFIFO; break; // devices, pipes and sockets: neither folders nor files to open
        }
        if (type == 0) // vanished meanwhile
            continue;
        FolderEntry e;
        e.name = QFile::decodeName(raw);
        struct stat target {};
        if (type == S_IFLNK) {
            own.st_mode = LinkMode;
            if (fstatat(fd, raw, &target, 0) != 0)
                target.st_mode = 0; // broken
            e.isFolder = S_ISDIR(target.st_mode);
        } else {
            e.isFolder = type == S_IFDIR;
        }
        if (!e.isFolder && !wanted(e.name))
            continue;
        if (type != S_IFLNK) {
            // A folder for its identity and mode, a wanted file for the open test and its mode; one call.
            if (own.st_mode == 0 && fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            target = own;
            e.isFolder = S_ISDIR(own.st_mode);
        }
        e.attributes = attributesOf(raw, own.st_mode, target.st_mode);
        e.canOpen = S_ISREG(target.st_mode);
        if (e.isFolder) {
            e.id = idOf(target);
            e.isRoot = e.id == m_root;
        }
        entries.append(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); });
    return entries;
}
