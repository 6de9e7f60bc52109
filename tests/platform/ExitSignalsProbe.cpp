// A program whose main thread is stuck: it never gets to read what ExitSignals hands it, so only the forced end can
// end it. Says "ready" once its signals are handled.
//   exit-signals-probe SECONDS
#include "platform/linux/ExitSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ExitSignals exitSignals(nullptr, unsigned(std::atoi(argv[1])));
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
