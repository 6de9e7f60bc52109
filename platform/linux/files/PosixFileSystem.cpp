#include "platform/linux/files/PosixFileSystem.h"

#include "platform/AppError.h"

#include <QFile>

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

bool isDirectoryEntry(int dirFd, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    struct stat st {};
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Entries of a folder, split into folders and the rest, in readdir's order.
void listFolder(const QString& folder, QStringList* folders, QStringList* others)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        throwListingError(errno, folder);
    const int fd = dirfd(dir.get());
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            const bool isDir = isDirectoryEntry(fd, entry);
            if (isDir && folders)
                *folders << name;
            else if (!isDir && others)
                *others << name;
        }
        errno = 0;
    }
    if (errno != 0)
        throwListingError(errno, folder);
}

} // namespace

int PosixFileSystem::attributes(const QString& path)
{
    const QByteArray p = native(path);
    struct stat st {};
    if (lstat(p.constData(), &st) != 0)
        throw AppError(53, QStringLiteral("File not found: %1").arg(path));
    int attr = 0;
    if (S_ISLNK(st.st_mode)) {
        attr |= FileAttr::ReparsePoint;
        struct stat target {};
        if (stat(p.constData(), &target) == 0) {
            if (S_ISDIR(target.st_mode))
                attr |= FileAttr::Directory;
            else if (S_ISREG(target.st_mode))
                attr |= FileAttr::Archive;
        }
    } else if (S_ISDIR(st.st_mode)) {
        attr |= FileAttr::Directory;
    } else if (S_ISREG(st.st_mode)) {
        attr |= FileAttr::Archive;
    }
    const QByteArray name = p.mid(p.lastIndexOf('/') + 1);
    if (name.startsWith('.') && name != "." && name != "..")
        attr |= FileAttr::Hidden;
    if (!(st.st_mode & S_IWUSR))
        attr |= FileAttr::ReadOnly;
    return attr;
}

bool PosixFileSystem::isRootFolder(const QString& folder)
{
    char* resolved = realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!resolved)
        return false;
    const bool root = qstrcmp(resolved, "/") == 0;
    free(resolved);
    return root;
}

QStringList PosixFileSystem::subFolderNames(const QString& folder)
{
    QStringList names;
    listFolder(folder, &names, nullptr);
    return names;
}

QStringList PosixFileSystem::fileNames(const QString& folder)
{
    QStringList names;
    listFolder(folder, nullptr, &names);
    return names;
}

bool PosixFileSystem::canOpen(const QString& path)
{
    if (path.isEmpty())
        return false;
    // O_PATH needs neither read nor write permission on the file itself.
    const int fd = open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

QString PosixFileSystem::folderIdentity(const QString& folder)
{
    struct stat st {};
    if (stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}
