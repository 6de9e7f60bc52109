#include "platform/linux/ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
unsigned g_endWithinSeconds = ExitSignals::DefaultEndWithinSeconds;
volatile sig_atomic_t g_ending = 0;
const int Handled[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signalNumber)
{
    const int saved = errno;
    const char byte = char(signalNumber);
    (void)!::write(g_pipe[1], &byte, 1);
    // Should the main thread be stuck, the process still ends (and our office with it, through its guard). Counted
    // from the first signal: more of them must not put the end off.
    if (!g_ending) {
        g_ending = 1;
        ::alarm(g_endWithinSeconds);
    }
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject* parent, unsigned endWithinSeconds) : QObject(parent)
{
    g_endWithinSeconds = endWithinSeconds;
    g_ending = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default action: the process ends all the same
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : Handled)
        ::sigaction(s, &action, nullptr);
}

ExitSignals::~ExitSignals()
{
    for (int s : Handled)
        std::signal(s, SIG_DFL);
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void ExitSignals::readPipe()
{
    char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(int(byte));
}
