/*
 * Builds a test tree of folders, files and symbolic links from short entry strings, returning
 * false at the first entry it cannot make. Every file gets the same small RTF text, and link
 * targets are stored exactly as written, so a relative target resolves from the link's own folder.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <unistd.h>

/** Builds a tree under `root`: "a/b/" makes folders, "a/x.rtf" a file, "a/l->../t" a symbolic link. */
inline bool MakeScanTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const qsizetype arrow = entry.indexOf(QStringLiteral("->"));
        /* arrow > 0, so an entry that starts with "->" is not taken as a link; everything after
           the arrow becomes the target. */
        if (arrow > 0) {
            const QString link = root + QLatin1Char('/') + entry.left(arrow);
            if (!QDir().mkpath(QFileInfo(link).path())
                || symlink(QFile::encodeName(entry.mid(arrow + 2)).constData(), QFile::encodeName(link).constData()) != 0)
                return false;
        } else if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(root + QLatin1Char('/') + entry))
                return false;
        } else {
            const QString path = root + QLatin1Char('/') + entry;
            /* The parent folder's result is not checked here; if it is missing, the open below
               fails and reports it. */
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("{\\rtf1 x}");
        }
    }
    return true;
}
