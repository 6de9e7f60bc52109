// velmorin-printer-guard DESTINATION: gives the user's default printer back to DESTINATION ("queue",
// "queue/instance", or empty for none) should Velmorin end during a run without doing so itself, a crash and SIGKILL
// included. Velmorin holds the other end of our standard input: "done" means it gave the default back itself; the
// input ending without it means Velmorin has gone.
#include "platform/AppError.h"
#include "platform/linux/cups/CupsPrinters.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <cerrno>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmorin-printer-guard DESTINATION\n");
        return 2;
    }
    // The terminal's signals are for Velmorin to act on; its end reaches us through our input.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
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
        CupsPrinters().setDefaultPrinter(QString::fromLocal8Bit(argv[1]));
    } catch (const AppError& e) {
        std::fprintf(stderr, "velmorin-printer-guard: %s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
