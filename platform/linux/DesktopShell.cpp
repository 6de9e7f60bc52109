/*
 * Provides Linux shell and special-folder services over Qt: opening web addresses or local paths
 * through the desktop, and starting programs either detached or watched. A watched program runs in
 * a QProcess that receives SIGTERM when the starting thread ends. It has 30 seconds to start, its
 * error output is gathered piece by piece, and it is killed if it still runs when its object is
 * destroyed.
 */
#include "platform/linux/DesktopShell.h"

#include "platform/AppError.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

class WatchedProcess final : public ChildProcess
{
public:
    explicit WatchedProcess(const QStringList& argv)
    {
        // The parent's pid is taken before the fork so that the child can check it after arming
        // the death signal.
        const pid_t parent = ::getpid();
        // Ended with us, however we end: the program's own office guard then ends its office.
        m_process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent ended before prctl took effect, the child has a new parent; it exits
            // with 127 instead of running on orphaned.
            if (::getppid() != parent)
                ::_exit(127);
        });
        // Standard output is forwarded to ours, while standard error stays captured for
        // errorOutput.
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.start(argv.first(), argv.mid(1), QIODevice::ReadOnly);
        // A program that has not started within 30 seconds gives error 53 with Qt's reason.
        if (!m_process.waitForStarted(30000))
            throw AppError(53, QStringLiteral("File not found: %1 (%2)").arg(argv.first(), m_process.errorString()));
    }

    ~WatchedProcess() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool hasEnded() override
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(0); // notices an exit that the event loop has not delivered yet
        return m_process.state() == QProcess::NotRunning;
    }

    // An exit caused by a crash or a signal reports -1.
    int exitCode() override { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

    QString errorOutput() override
    {
        // Reading drains QProcess's buffer, so the text is added to m_error to return everything
        // written so far.
        m_error += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_error;
    }

    void kill() override
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QString m_error;
};

} // namespace

bool DesktopShell::open(const QString& urlOrPath)
{
    const QUrl url = urlOrPath.contains(QStringLiteral("://")) ? QUrl(urlOrPath) : QUrl::fromLocalFile(urlOrPath);
    return QDesktopServices::openUrl(url);
}

void DesktopShell::startProcess(const QStringList& argv)
{
    if (argv.isEmpty() || argv.first().isEmpty() || !QProcess::startDetached(argv.first(), argv.mid(1)))
        throw AppError(53, QStringLiteral("File not found: %1").arg(argv.value(0)));
}

std::unique_ptr<ChildProcess> DesktopShell::startWatchedProcess(const QStringList& argv)
{
    if (argv.isEmpty() || argv.first().isEmpty())
        throw AppError(53, QStringLiteral("File not found: %1").arg(argv.value(0)));
    return std::make_unique<WatchedProcess>(argv);
}

QString StandardShellFolders::specialFolderPath(int id)
{
    // Only id 0, the desktop, is known; any other id gives empty text.
    if (id != 0)
        return QString();
    QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A machine without a desktop folder (a server, a fresh account) gets the home folder instead.
    if (!QDir(path).exists())
        path = QDir::homePath();
    // Trailing slashes are dropped, but a lone "/" stays as the root.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A relative path counts as a failure.
    return QDir(path).isAbsolute() ? path : QString();
}
