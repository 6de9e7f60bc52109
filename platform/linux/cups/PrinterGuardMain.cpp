// velmorin-printer-guard USER_DEFAULT: gives the user's default printer back should Velmorin end during a run
// without doing so itself, a crash and SIGKILL included: it makes the user's own lpoptions name USER_DEFAULT
// ("queue" or "queue/instance") as the default again, or none when it is empty, as the file held before the run.
// Velmorin holds the other end of our standard input: "done" means it gave the default back itself; the input ending
// without it means Velmorin has gone, or dismissed us without having given it back.
//
// Velmorin starts us in a session of our own, so that what ends its process group (Ctrl+\, kill -9 -PGID) leaves us
// to act; a termination signal for us alone waits for Velmorin's end too.
#include "platform/AppError.h"
#include "platform/linux/cups/UserDefault.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <cerrno>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmorin-printer-guard USER_DEFAULT\n");
        return 2;
    }
    // Velmorin's end reaches us through our input, whatever ends it.
    for (int s : {SIGINT, SIGHUP, SIGPIPE, SIGTERM, SIGQUIT})
        std::signal(s, SIG_IGN);
    if (::chdir("/") != 0)
        return 1;

    std::string said;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        said.append(buffer, size_t(n));
        if (said.find("done\n") != std::string::npos)
            return 0;
    }
    try {
        WriteUserDefault(QString::fromLocal8Bit(argv[1]));
    } catch (const AppError& e) {
        std::fprintf(stderr, "velmorin-printer-guard: %s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
