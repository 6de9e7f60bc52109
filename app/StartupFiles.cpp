/*
 * Turns command-line arguments into absolute native file paths in one pass, skipping empty
 * arguments, options before the first "--", and file: URLs that name no local file.
 */
#include "app/StartupFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QStringList StartupFiles(const QStringList& arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // Only the first "--" ends the options; a later "--" is kept as a file name.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument.isEmpty() || (!optionsEnded && argument.startsWith(QLatin1Char('-'))))
            continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        files << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    }
    return files;
}
