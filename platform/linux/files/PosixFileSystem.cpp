#include "platform/linux/files/PosixFileSystem.h"

#include "platform/AppError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

class PosixOpenFolder final : public OpenFolder
{
public:
    PosixOpenFolder(int fd, QString path, const FolderId& root) : m_fd(fd), m_path(std::move(path)), m_root(root) {}
    ~PosixOpenFolder() override { close(m_fd); }
    PosixOpenFolder(const PosixOpenFolder&) = delete;
    PosixOpenFolder& operator=(const PosixOpenFolder&) = delete;

    int fd() const { return m_fd; }
    QList<FolderEntry> read(const std::function<bool(const QString&)>& wanted) override;

private:
    // One entry of the listing, or nothing when it is not looked at (or vanished meanwhile).
    bool look(const char* raw, unsigned char dtype, const std::function<bool(const QString&)>& wanted, FolderEntry& e);

    int m_fd;
    QString m_path;
    FolderId m_root;
    int m_searchable = -1; // whether names in the folder can be looked up; -1 until a lookup tells
};

QList<FolderEntry> PosixOpenFolder::read(const std::function<bool(const QString&)>& wanted)
{
    QList<FolderEntry> entries;
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = getdents64(m_fd, buffer, sizeof buffer);
        if (got < 0)
            throwListingError(errno, m_path);
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
            at += d->d_reclen;
            FolderEntry e;
            if (look(d->d_name, d->d_type, wanted, e))
                entries.append(std::move(e));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameBefore(a.name, b.name); });
    return entries;
}

bool PosixOpenFolder::look(const char* raw, unsigned char dtype, const std::function<bool(const QString&)>& wanted,
                           FolderEntry& e)
{
    if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
        return false;
    // The listing's type decides. A call is made only where it leaves the type open, for a link (its target),
    // for a folder (its identity), for a hidden file (the read-only bit that its exact value depends on), and
    // for the first other wanted file: whether names in this folder can be looked up at all, which decides the
    // open test of every regular file in it.
    struct stat own {};
    bool looked = false;
    switch (dtype) {
    case DT_DIR: own.st_mode = S_IFDIR; break;
    case DT_REG: own.st_mode = S_IFREG | S_IWUSR; break; // read-only bit clear unless looked up
    case DT_LNK: own.st_mode = LinkMode; break;
    case DT_UNKNOWN:
        if (fstatat(m_fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return false; // vanished meanwhile
        looked = true;
        m_searchable = 1;
        break;
    default: own.st_mode = S_IFIFO | S_IWUSR; break; // devices, pipes and sockets: nothing that opens
    }
    e.name = QFile::decodeName(raw);
    struct stat target = own;
    if (S_ISLNK(own.st_mode)) {
        own.st_mode = LinkMode;
        looked = true;
        if (fstatat(m_fd, raw, &target, 0) != 0)
            target.st_mode = 0; // broken
    }
    e.isFolder = S_ISDIR(target.st_mode);
    if (!e.isFolder && !wanted(e.name))
        return false;
    const bool regular = S_ISREG(own.st_mode);
    if (!looked && (e.isFolder || (regular && (m_searchable < 0 || hiddenName(raw))))) {
        if (fstatat(m_fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != EACCES || e.isFolder)
                return false; // vanished meanwhile, or a folder that cannot be reached
            m_searchable = 0;
        } else {
            m_searchable = 1;
            target = own;
            e.isFolder = S_ISDIR(own.st_mode);
        }
    }
    e.attributes = attributesOf(raw, own.st_mode, target.st_mode);
    e.canOpen = S_ISREG(target.st_mode) && m_searchable != 0;
    if (e.isFolder) {
        e.id = idOf(target);
        e.isRoot = e.id == m_root;
    }
    return true;
}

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
    const char* name = p.constData() + p.lastIndexOf('/') + 1;
    FolderEntry e;
    e.name = QFile::decodeName(name);
    e.attributes = attributesOf(name, own.st_mode, target.st_mode);
    e.isFolder = S_ISDIR(target.st_mode);
    e.canOpen = S_ISREG(target.st_mode);
    if (e.isFolder) {
        e.id = idOf(target);
        e.isRoot = e.id == m_root;
    }
    return e;
}

std::unique_ptr<OpenFolder> PosixFileSystem::openFolder(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwListingError(errno, path);
    return std::make_unique<PosixOpenFolder>(fd, path, m_root);
}

std::unique_ptr<OpenFolder> PosixFileSystem::openFolder(OpenFolder& parent, const QString& name, const QString& path)
{
    auto* posix = dynamic_cast<PosixOpenFolder*>(&parent);
    if (!posix)
        return openFolder(path);
    const int fd = openat(posix->fd(), QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwListingError(errno, path);
    return std::make_unique<PosixOpenFolder>(fd, path, m_root);
}
