#include "filelist/FolderScan.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "util/ErrorTrap.h"
#include "util/EventPump.h"
#include "util/Paths.h"

namespace {

const QString ScanLocation = QStringLiteral("in DunmereTitle2021/08/31.AddFolder.GetSubDirectories2016 ");

bool keptFolder(FileSystem& fs, const QString& folder)
{
    if (fs.isRootFolder(folder))
        return true;
    const int attr = fs.attributes(folder);
    return attr != ScanAttr::HiddenSystemFolder && attr != ScanAttr::HiddenSystemReparse;
}

// Lists the subfolders of F into `found`; returns the error number that ended the listing, 0 when none.
int listSubFolders(const QString& folder, QStringList& found, ScanContext& context)
{
    try {
        const QStringList names = context.fileSystem.subFolderNames(folder);
        for (const QString& name : names) {
            DoEvents();
            if (name.size() >= ScanAttr::MaxPathLength || HasUnsafeChars(name) || name.contains(QLatin1Char('?'))
                || name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            const QString sub = folder + name + Sep();
            // A link back into the tree (or to a folder already taken) would be scanned again and again.
            const QString identity = context.fileSystem.folderIdentity(sub);
            if (!identity.isEmpty()) {
                if (context.seen.contains(identity))
                    continue;
                context.seen.insert(identity);
            }
            found << sub;
        }
    } catch (const AppError& e) {
        return e.number();
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

} // namespace

void GetSubDirectories2016(QStringList& folders, bool recursive, ScanContext& context)
{
    ErrorTrap trap(context.dialogs, context.settings, context.owner, ScanLocation);
    FileSystem& fs = context.fileSystem;
    QStringList subfolders;

    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString folder = folders[i];
        bool exists = false;
        trap.step(104, [&] { exists = FolderExists(folder); });
        if (!exists || folder.size() >= ScanAttr::MaxPathLength)
            continue;
        trap.step(108, [&] { DoEvents(); });
        bool listIt = false;
        if (!trap.step(110, [&] { listIt = keptFolder(fs, folder); }) || !listIt)
            continue;

        const int failure = listSubFolders(folder, subfolders, context);
        if (failure == 70 || failure == 76) {
            const qsizetype at = folders.indexOf(folder);
            if (at >= 0) {
                folders.removeAt(at);
                if (at <= i)
                    --i; // go on with the entry that followed F
            }
        }
    }

    if (recursive && !subfolders.isEmpty())
        GetSubDirectories2016(subfolders, true, context);

    for (const QString& sub : subfolders) {
        bool exists = false;
        trap.step(116, [&] { exists = FolderExists(sub); });
        if (!exists)
            continue;
        trap.step(118, [&] {
            DoEvents();
            if (keptFolder(fs, sub))
                folders << sub;
        });
    }
}

bool HasUnsafeChars(const QString& name)
{
    // Names are Unicode here: a character outside the old single-byte range is not unsafe for that alone.
    for (const QChar ch : name) {
        const ushort code = ch.unicode();
        if (code < 32 || (code > 126 && code < 160) || code == '?')
            return true;
    }
    return false;
}

bool MatchesWildcard(const QString& pattern, const QString& name)
{
    // "*.*" matches names without a dot too, as the runtime's search does.
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QStringList ListFilesInFolder(FileSystem& fileSystem, const QString& folder, const QString& pattern)
{
    QString dir = folder;
    if (!dir.endsWith(Sep()))
        dir += Sep();
    if (!FolderExists(dir))
        return {};
    QStringList names;
    names.reserve(100);
    const QStringList entries = fileSystem.fileNames(dir);
    for (const QString& name : entries) {
        if (MatchesWildcard(pattern, name) && FileCanBeOpened(fileSystem, dir + name))
            names << name;
    }
    return names;
}

bool FileCanBeOpened(FileSystem& fileSystem, const QString& path)
{
    try {
        return fileSystem.canOpen(path);
    } catch (...) {
        return false;
    }
}

std::optional<QString> ScanEntryPath(FileSystem& fileSystem, const QString& folder, const QString& name)
{
    if (name.startsWith(QLatin1Char('~')))
        return std::nullopt;
    const QString path = folder + Sep() + name;
    if (!FileCanBeOpened(fileSystem, path))
        return std::nullopt;
    if (fileSystem.attributes(path) == ScanAttr::HiddenArchiveFile)
        return std::nullopt;
    return CleanPath(path);
}

QStringList FolderTree(const QString& folder, ScanContext& context)
{
    QStringList folders{folder + Sep()};
    const QString identity = context.fileSystem.folderIdentity(folders.first());
    if (!identity.isEmpty())
        context.seen.insert(identity);
    GetSubDirectories2016(folders, true, context);
    return folders;
}
