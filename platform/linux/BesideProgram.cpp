/*
 * Finds a named file in the real executable's folder, or else in a bin folder beside that folder.
 */
#include "platform/linux/BesideProgram.h"

#include <QDir>
#include <QFileInfo>

QString BesideProgram(const QString& name)
{
    // The canonical path of /proc/self/exe resolves links to the program.
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& dir : {exeDir, exeDir + QStringLiteral("/../bin")}) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + name);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}
