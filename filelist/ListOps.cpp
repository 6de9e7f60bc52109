/*
 * Turns list, dialog and drag input into file-list entries.
 */
#include "filelist/ListOps.h"

#include "filelist/FileListView.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

bool ListHasItem(const FileListView& list, const QString& path)
{
    bool found = false;
    const int count = list.count();
    // Indexes run from 1 to count because text() is 1-based and throws outside that range.
    for (int i = 1; i <= count; ++i) {
        if (list.text(i) == path)
            found = true;
    }
    return found;
}

QStringList PathsFromSelection(const QString& fileName, PathForm form)
{
    if (fileName.isEmpty())
        return {};
    // A multi-file selection is folder, NUL, names: "C:\docs", "a.rtf", "b.rtf" become
    // "C:\docs\a.rtf" and "C:\docs\b.rtf".
    const QStringList pieces = fileName.split(QChar(0));
    if (pieces.size() == 1)
        return pieces;
    QStringList paths;
    const QString sep(separatorOf(form));
    for (qsizetype i = 1; i < pieces.size(); ++i)
        paths << (pieces[0].isEmpty() ? pieces[i] : CleanPath(pieces[0] + sep + pieces[i], form));
    return paths;
}

bool HasFileDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    // An empty list is no file drop, and one non-local URL rejects the whole drop.
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

QStringList DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!HasFileDrop(data))
        return paths;
    for (const QUrl& url : data->urls())
        paths << QDir::toNativeSeparators(url.toLocalFile());
    return paths;
}
