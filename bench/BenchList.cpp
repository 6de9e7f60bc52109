// Times appending 100 000 entries to the file list and ListHasItem over it (a hit at the end, and a miss).
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_list
#include "filelist/FileListView.h"
#include "filelist/ListOps.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

// Fills the list with count paths spread over 100 folder numbers. It then times ListHasItem,
// averaged over 20 searches each, for the last entry and for a path never added. An argument
// replaces the default count of 100 000.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    FileListView list;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("/home/user/Documents/reports/%1/report-%2.rtf").arg(i % 100).arg(i));
    const double appendMs = timer.nsecsElapsed() / 1e6;

    // The entry at text(count) serves as the last one appended, which puts the hit at the list's
    // far end.
    const QString last = list.text(count);
    timer.restart();
    const int rounds = 20;
    // Hits are summed and printed so that every search's result is used; the expected total is 20.
    int hits = 0;
    for (int r = 0; r < rounds; ++r)
        hits += ListHasItem(list, last) ? 1 : 0;
    const double hitMs = timer.nsecsElapsed() / 1e6 / rounds;
    timer.restart();
    for (int r = 0; r < rounds; ++r)
        hits += ListHasItem(list, QStringLiteral("/nowhere.rtf")) ? 1 : 0;
    const double missMs = timer.nsecsElapsed() / 1e6 / rounds;

    std::printf("entries: %d\nappend all: %.1f ms (%.2f us per entry)\nListHasItem hit at end: %.2f ms\n"
                "ListHasItem miss: %.2f ms\n(hits %d)\n",
                count, appendMs, appendMs * 1000.0 / count, hitMs, missMs, hits);
    return 0;
}
