/*
 * Reads file facts through stat and access: an identity telling whether a path still names the
 * same unchanged file, a test for a folder the process may create files in, and a permission step
 * for a newly written PDF.
 */
#include "platform/FileIdentity.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

FileIdentity IdentifyFile(const QString& path)
{
    FileIdentity identity;
    struct stat st
    {
    };
    // An empty path or a failed stat returns the identity as default-built, with exists never set;
    // stat follows symbolic links, so a link reports its target.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return identity;
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedSeconds = st.st_mtim.tv_sec;
    identity.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return identity;
}

bool IsWritableFolder(const QString& folder)
{
    struct stat st
    {
    };
    const QByteArray path = QFile::encodeName(folder);
    // Write and search permission are both needed to create a file inside the folder.
    return !folder.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

namespace {

// The umask without changing it: umask() itself sets as it reads, which races with other threads.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 077; // unknown: the narrowest
}

} // namespace

void GivePdfOwnerMode(const QString& pdf, const QString& source)
{
    const QByteArray path = QFile::encodeName(pdf);
    struct stat folder
    {
    };
    struct stat document
    {
    };
    const QByteArray folderPath = QFile::encodeName(QFileInfo(pdf).absolutePath());
    if (::stat(folderPath.constData(), &folder) != 0 || (folder.st_mode & (S_IWGRP | S_IWOTH)))
        return; // others may write there: the PDF stays its owner's alone
    // With umask 022 and a source of mode 0640: 0666 & ~022 = 0644, masked by (0640 & 0066) | 0600
    // = 0640, gives 0640; a source that cannot be read leaves 0644. The owner always keeps read
    // and write.
    mode_t mode = 0666 & ~currentUmask();
    if (::stat(QFile::encodeName(source).constData(), &document) == 0)
        mode &= (document.st_mode & 0066) | 0600;
    ::chmod(path.constData(), mode | 0600);
}
