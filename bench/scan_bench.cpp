// Scans two generated trees the way "Add All RTF Files In Folder" does and runs `find DIR -name '*.rtf'` on the
// same trees, reporting their times, the speed ratio (find's time over the scan's: 1.0 is as fast as find) and
// peak memory. The trees, each 100 000 files (half of them .rtf) in 10 000 folders:
//   wide: 10 x 10 x 100 folders three levels deep;
//   deep: 100 chains of folders 100 levels deep.
// Run in a release build: ninja bench_scan && bin/bench_scan [rounds [folder to keep the trees in]]
#include "filelist/FolderScan.h"
#include "platform/Dialogs.h"
#include "platform/linux/files/PosixFileSystem.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

bool makeFiles(const QString& dir)
{
    for (int f = 0; f < 10; ++f) {
        QFile file(QStringLiteral("%1/doc%2.%3").arg(dir).arg(f).arg(f % 2 ? "txt" : "rtf"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

bool makeWideTree(const QString& root)
{
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 100; ++c) {
                const QString dir = QStringLiteral("%1/a%2/b%3/c%4").arg(root).arg(a).arg(b).arg(c);
                if (!QDir().mkpath(dir) || !makeFiles(dir))
                    return false;
            }
        }
    }
    return true;
}

bool makeDeepTree(const QString& root)
{
    for (int chain = 0; chain < 100; ++chain) {
        QString dir = QStringLiteral("%1/c%2").arg(root).arg(chain);
        for (int level = 0; level < 100; ++level) {
            dir += QStringLiteral("/d%1").arg(level);
            if (!QDir().mkpath(dir) || !makeFiles(dir))
                return false;
        }
    }
    return true;
}

long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeak()
{
    // Writing 5 resets the high-water mark of the resident set (VmHWM).
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double cpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double wallMs = 0;
    double cpuMs = 0;
    long peakKiB = 0;  // scan: its own growth of the resident set; find: its whole peak
    long totalKiB = 0; // scan: the whole process's peak, the program's libraries included
    qsizetype found = 0;
};

Run scanOnce(const QString& root)
{
    PosixFileSystem fs;
    ConsoleDialogs dialogs;
    malloc_trim(0); // what earlier runs freed must not hide this run's growth
    resetPeak();
    const long before = statusKiB("VmRSS:");
    rusage u0{};
    getrusage(RUSAGE_SELF, &u0);
    QElapsedTimer timer;
    timer.start();
    Run run;
    ScanContext context{fs, dialogs, nullptr, nullptr, {}};
    GetSubDirectories2016(root, QStringLiteral("*.rtf"), context, [&](const ScannedFolder& folder) {
        const QString clean = CleanPath(folder.path);
        for (const FolderEntry& file : folder.files) {
            if (ScanEntryPath(clean, file))
                ++run.found;
        }
    });
    run.wallMs = timer.nsecsElapsed() / 1e6;
    rusage u1{};
    getrusage(RUSAGE_SELF, &u1);
    run.cpuMs = (cpuSeconds(u1) - cpuSeconds(u0)) * 1000.0;
    run.totalKiB = statusKiB("VmHWM:");
    run.peakKiB = run.totalKiB - before;
    return run;
}

// find's peak memory comes from GNU time, which forks it from a small process: a child spawned from here would
// count this process's pages at its exec as its own peak.
const char* const GnuTime = "/usr/bin/time";

Run findOnce(const QString& root, const QString& memoryFile)
{
    Run run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray dir = QFile::encodeName(root);
    const QByteArray memory = QFile::encodeName(memoryFile);
    const bool timed = access(GnuTime, X_OK) == 0;
    std::vector<char*> argv;
    if (timed) {
        for (const char* arg : {GnuTime, "-f", "%M", "-o"})
            argv.push_back(const_cast<char*>(arg));
        argv.push_back(const_cast<char*>(memory.constData()));
    }
    for (const char* arg : {"find", dir.constData(), "-name", "*.rtf"})
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        run.found += std::count(buffer, buffer + n, '\n');
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.cpuMs = cpuSeconds(usage) * 1000.0;
    run.peakKiB = usage.ru_maxrss;
    if (timed) {
        QFile report(memoryFile);
        if (report.open(QIODevice::ReadOnly))
            run.peakKiB = report.readAll().trimmed().toLong();
    }
    return run;
}

Run best(const QList<Run>& runs)
{
    Run b = runs.first();
    for (const Run& r : runs) {
        b.wallMs = std::min(b.wallMs, r.wallMs);
        b.cpuMs = std::min(b.cpuMs, r.cpuMs);
        b.peakKiB = std::max(b.peakKiB, r.peakKiB);
        b.totalKiB = std::max(b.totalKiB, r.totalKiB);
    }
    return b;
}

bool measure(const char* name, const QString& root, int rounds, const QString& memoryFile)
{
    QList<Run> scans;
    QList<Run> finds;
    const Run first = scanOnce(root); // fills the file system's cache for both, and shows the scan's memory
    for (int i = 0; i < rounds; ++i) {
        finds << findOnce(root, memoryFile);
        scans << scanOnce(root);
    }
    Run scan = best(scans);
    scan.peakKiB = std::max(scan.peakKiB, first.peakKiB);
    scan.totalKiB = std::max(scan.totalKiB, first.totalKiB);
    const Run find = best(finds);
    std::printf("%s tree (best of %d):\n", name, rounds);
    std::printf("  scan: %8.1f ms wall, %8.1f ms CPU, %lld files, peak growth %ld KiB (process peak %ld KiB)\n",
                scan.wallMs, scan.cpuMs, qint64(scan.found), scan.peakKiB, scan.totalKiB);
    std::printf("  find: %8.1f ms wall, %8.1f ms CPU, %lld files, peak %ld KiB\n", find.wallMs, find.cpuMs,
                qint64(find.found), find.peakKiB);
    std::printf("  speed ratio (find time / scan time): %.2f wall, %.2f CPU; memory ratio (scan / find): %.2f\n",
                find.wallMs / scan.wallMs, find.cpuMs / std::max(scan.cpuMs, 0.001),
                double(scan.peakKiB) / double(std::max(find.peakKiB, 1L)));
    std::fflush(stdout);
    return scan.found == find.found;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // A folder given as the second argument keeps the trees between runs; they are made when missing.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/velmorin-scan-bench-XXXXXX"));
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    if (!tmp.isValid())
        return 1;
    const QString wide = base + QStringLiteral("/wide");
    const QString deep = base + QStringLiteral("/deep");
    if (!QFileInfo::exists(base + QStringLiteral("/complete"))) {
        std::printf("Generating %s ...\n", qPrintable(base));
        std::fflush(stdout);
        QFile done(base + QStringLiteral("/complete"));
        if (!makeWideTree(wide) || !makeDeepTree(deep) || !done.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "could not generate the trees\n");
            return 1;
        }
    }
    if (access(GnuTime, X_OK) != 0)
        std::printf("No %s: find's peak memory includes this process's pages.\n", GnuTime);
    const QString memoryFile = tmp.path() + QStringLiteral("/find-memory");
    const bool sameWide = measure("wide", wide, rounds, memoryFile);
    const bool sameDeep = measure("deep", deep, rounds, memoryFile);
    return sameWide && sameDeep ? 0 : 2;
}
