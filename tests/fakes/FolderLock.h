#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

/** Keeps a folder from taking new files for as long as it lives, also for root (who is refused only by an
    immutable folder: chattr +i); an ordinary user loses the folder's write permission. */
class FolderLock final
{
public:
    explicit FolderLock(QString folder) : m_folder(std::move(folder)), m_locked(lock(m_folder, true)) {}
    ~FolderLock()
    {
        if (m_locked)
            lock(m_folder, false);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return m_locked; }

private:
    static bool lock(const QString& folder, bool locked)
    {
        if (::geteuid() == 0) {
            QProcess p;
            p.start(QStringLiteral("chattr"), {locked ? QStringLiteral("+i") : QStringLiteral("-i"), folder});
            return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        }
        const auto open = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        return QFile::setPermissions(folder, locked ? open : open | QFileDevice::WriteOwner);
    }

    QString m_folder;
    bool m_locked;
};
