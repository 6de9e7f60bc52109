// Scans a generated tree of 100 000 files in 10 000 folders the way "Add All RTF Files In Folder" does,
// then runs `find DIR -name '*.rtf'` on the same tree, and reports both times, their ratio and peak memory.
#include "filelist/FolderScan.h"
#include "platform/Dialogs.h"
#include "platform/linux/files/PosixFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

/** Error boxes of the scan go to stderr; the benchmark has no window. */
class ConsoleDialogs final : public Dialogs
{
public:
    MsgAnswer messageBox(QWidget*, const QString& text, const QString&, MsgButtons, MsgIcon) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return MsgAnswer::Ok;
    }
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    OpenFileResult openFile(QWidget*, const OpenFileRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// 10 000 leaf folders (10 x 10 x 100, below 110 folders that hold only folders), 10 files in each leaf:
// 100 000 files, half of them .rtf.
bool makeTree(const QString& root, int* folders, int* files)
{
    *folders = 0;
    *files = 0;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 100; ++c) {
                const QString dir = QStringLiteral("%1/a%2/b%3/c%4").arg(root).arg(a).arg(b).arg(c);
                if (!QDir().mkpath(dir))
                    return false;
                ++*folders;
                for (int f = 0; f < 10; ++f) {
                    QFile file(QStringLiteral("%1/doc%2.%3").arg(dir).arg(f).arg(f % 2 ? "txt" : "rtf"));
                    if (!file.open(QIODevice::WriteOnly))
                        return false;
                    ++*files;
                }
            }
        }
    }
    return true;
}

long peakKiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/velmorin-scan-bench-XXXXXX"));
    if (!tmp.isValid())
        return 1;
    const QString root = tmp.path() + QStringLiteral("/tree");
    int folders = 0;
    int files = 0;
    std::printf("Generating %s ...\n", qPrintable(root));
    std::fflush(stdout);
    if (!makeTree(root, &folders, &files)) {
        std::fprintf(stderr, "could not generate the tree\n");
        return 1;
    }
    std::printf("Tree: %d leaf folders, %d files\n", folders, files);

    PosixFileSystem fs;
    ConsoleDialogs dialogs;
    const long before = peakKiB(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    QStringList tree = FolderTree(root, context);
    qsizetype found = 0;
    for (QString folder : tree) {
        folder.chop(1);
        for (const QString& name : ListFilesInFolder(fs, folder, QStringLiteral("*.rtf"))) {
            if (ScanEntryPath(fs, folder, name))
                ++found;
        }
    }
    const qint64 scanMs = timer.elapsed();
    const long scanPeak = peakKiB(RUSAGE_SELF);

    timer.restart();
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-name"), QStringLiteral("*.rtf")});
    find.waitForFinished(-1);
    const qsizetype findFound = find.readAllStandardOutput().count('\n');
    const qint64 findMs = timer.elapsed();

    std::printf("Velmorin scan: %lld ms, %lld files, %lld folders\n", qint64(scanMs), qint64(found),
                qint64(tree.size()));
    std::printf("find:          %lld ms, %lld files\n", qint64(findMs), qint64(findFound));
    std::printf("Ratio scan/find: %.2f\n", findMs > 0 ? double(scanMs) / double(findMs) : 0.0);
    std::printf("Peak memory: scan process %ld KiB (%ld KiB before the scan), find %ld KiB\n", scanPeak, before,
                peakKiB(RUSAGE_CHILDREN));
    return found == findFound ? 0 : 2;
}
