#include "platform/linux/DesktopShell.h"

#include "platform/AppError.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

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

QString StandardShellFolders::specialFolderPath(int id)
{
    if (id != 0)
        return QString();
    QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A machine without a desktop folder (a server, a fresh account) gets the home folder instead.
    if (!QDir(path).exists())
        path = QDir::homePath();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QDir(path).isAbsolute() ? path : QString();
}
