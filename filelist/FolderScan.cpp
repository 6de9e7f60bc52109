#include "filelist/FolderScan.h"

#include "platform/AppError.h"
#include "util/ErrorTrap.h"
#include "util/EventPump.h"
#include "util/Paths.h"

#include <QElapsedTimer>

#include <deque>
#include <memory>

namespace {

const QString ScanLocation = QStringLiteral("in DunmereTitle2021/08/31.AddFolder.GetSubDirectories2016 ");

/** Delivers pending window events now and then by the clock, so that the window stays live however the tree
    is shaped, without paying for a pump per folder or per file. */
class LivePump final
{
public:
    void tick()
    {
        if (m_timer.isValid() && (++m_ticks % 64 != 0 || !m_timer.hasExpired(IntervalMs)))
            return;
        DoEvents();
        m_timer.start();
    }

private:
    static constexpr qint64 IntervalMs = 40;
    QElapsedTimer m_timer;
    quint32 m_ticks = 0;
};

bool keptFolder(const FolderEntry& folder)
{
    return folder.isRoot
        || (folder.attributes != ScanAttr::HiddenSystemFolder && folder.attributes != ScanAttr::HiddenSystemReparse);
}

bool enterableName(const QString& name, int limit)
{
    return (limit == 0 || name.size() < limit) && !HasUnsafeChars(name) && !name.contains(QLatin1Char('?'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

void GetSubDirectories2016(const QString& folder, const QString& pattern, ScanContext& context,
                           const FolderVisitor& visit)
{
    ErrorTrap trap(context.dialogs, context.settings, context.owner, ScanLocation);
    FileSystem& fs = context.fileSystem;
    const int limit = fs.folderPathLimit();
    LivePump pump;
    const auto wanted = [&](const QString& name) {
        pump.tick();
        return !pattern.isEmpty() && MatchesWildcard(pattern, name);
    };

    // The picked folder belongs to the tree whatever it is; whether it is entered depends on its attributes.
    const QString top = folder + Sep();
    bool exists = false;
    bool enterTop = false;
    trap.step(104, [&] { exists = FolderExists(top); });
    if (!exists) {
        visit(ScannedFolder{top, {}});
        return;
    }
    trap.step(110, [&] {
        const FolderEntry facts = fs.entry(top);
        if (facts.id.known)
            context.seen.insert(facts.id);
        enterTop = keptFolder(facts);
    });

    // A folder stays open while its subfolders wait, so that they open relative to it instead of walking the
    // whole path again; past a budget of open folders they open by path. A waiting subfolder keeps only its
    // name and its parent, which keeps the path once for all its subfolders.
    struct Parent
    {
        QString path;
        std::unique_ptr<OpenFolder> open;
    };
    struct Pending
    {
        std::shared_ptr<Parent> parent;
        QString name;
    };
    constexpr int OpenParentBudget = 256;
    int openParents = 0;
    const auto closeParent = [&openParents](Parent* p) {
        if (p->open)
            --openParents;
        delete p;
    };
    std::deque<Pending> queue;
    queue.push_back(Pending{nullptr, top});
    while (!queue.empty()) {
        Pending next = std::move(queue.front());
        queue.pop_front();
        const bool atTop = !next.parent;
        const QString path = atTop ? next.name : next.parent->path + next.name + Sep();
        const bool enter = (atTop ? enterTop : true) && (limit == 0 || path.size() < limit);
        trap.step(108, [&] { pump.tick(); });

        std::unique_ptr<OpenFolder> open;
        QList<FolderEntry> entries;
        try {
            open = atTop || !next.parent->open ? fs.openFolder(path)
                                               : fs.openFolder(*next.parent->open, next.name, path);
            next.parent.reset();
            entries = open->read(wanted);
        } catch (const AppError& e) {
            if (e.number() == 70 || e.number() == 76)
                continue; // refused or gone: the folder leaves the tree
            visit(ScannedFolder{path, {}});
            continue;
        } catch (const std::exception&) {
            visit(ScannedFolder{path, {}});
            continue;
        }

        ScannedFolder scanned{path, {}};
        std::shared_ptr<Parent> parent;
        for (FolderEntry& e : entries) {
            if (!e.isFolder) {
                if (e.canOpen)
                    scanned.files.append(std::move(e));
                continue;
            }
            if (!enter || !enterableName(e.name, limit))
                continue;
            // A link back into the tree (or to a folder already taken) would be scanned again and again.
            if (e.id.known) {
                if (context.seen.contains(e.id))
                    continue;
                context.seen.insert(e.id);
            }
            if (!keptFolder(e))
                continue;
            if (!parent) {
                parent = std::shared_ptr<Parent>(new Parent{path, nullptr}, closeParent);
                if (openParents < OpenParentBudget) {
                    ++openParents;
                    parent->open = std::move(open);
                }
            }
            queue.push_back(Pending{parent, std::move(e.name)});
        }
        parent.reset();
        open.reset();
        visit(scanned);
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
    // Case does not count, as in the platform's wildcard search (the add-files dialog's "*.rtf" shows a.RTF).
    const auto same = [](QChar a, QChar b) {
        return a == b || UpperCodeUnit(a.unicode()) == UpperCodeUnit(b.unicode());
    };
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || same(pattern[p], name[n]))) {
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
    const QList<FolderEntry> entries =
        fileSystem.readFolder(dir, [&](const QString& name) { return MatchesWildcard(pattern, name); });
    for (const FolderEntry& e : entries) {
        if (!e.isFolder && e.canOpen)
            names << e.name;
    }
    return names;
}

bool FileCanBeOpened(FileSystem& fileSystem, const QString& path)
{
    try {
        return fileSystem.entry(path).canOpen;
    } catch (...) {
        return false;
    }
}

std::optional<QString> ScanEntryPath(const QString& cleanFolder, const FolderEntry& file)
{
    if (file.name.startsWith(QLatin1Char('~')) || !file.canOpen || file.attributes == ScanAttr::HiddenArchiveFile)
        return std::nullopt;
    // A name holds no separator, so cleaning the folder alone cleans the whole path.
    return cleanFolder + file.name;
}

QStringList FolderTree(const QString& folder, ScanContext& context)
{
    QStringList folders;
    GetSubDirectories2016(folder, QString(), context, [&](const ScannedFolder& f) { folders << f.path; });
    return folders;
}
