// velmorin-office-guard: stands between a program of ours and the headless office it uses, so that the office never
// outlives that program, however it ends (a crash and SIGKILL included).
//
//   velmorin-office-guard PROFILE PIPE_NAME OFFICE [ARG...]
//
// Standard input is a socket whose other end only the program holds: it closes when the program ends. The guard
// starts OFFICE in a process group of its own, answers with that group's id and a newline on the socket ("!" and a
// message when the start failed), and when the program's end closes the socket, when the program shuts down its
// sending side (it wants the office gone now), or on SIGTERM, kills the whole group. Once the office has gone, for
// whatever reason, it removes the private profile folder PROFILE and the office's pipe files, and exits: the socket's
// end tells the program that the office has gone. The program starts the guard in a session of its own, so that
// what ends the program's process group leaves the guard to act.
#include "platform/linux/Spawn.h"
#include "platform/linux/office/StalePipes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int Link = STDIN_FILENO;

void say(const std::string& line)
{
    const std::string text = line + "\n";
    (void)!::write(Link, text.data(), text.size());
}

// Reaps every ended child but the office, orphans of the office included. True once the office has ended: it is
// left unreaped, so that its process id, and with it the id of its group, cannot be taken by another process before
// the group has been killed.
bool reapOthers(pid_t office)
{
    for (;;) {
        siginfo_t info = {};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return false;
        if (info.si_pid == office)
            return true;
        ::waitpid(info.si_pid, nullptr, 0);
    }
}

// Kills the office's group while its leader, our child, is still unreaped, then reaps until no child of ours is
// left: every process of the group is our descendant, and its orphans come to us.
void endGroup(pid_t office)
{
    ::kill(-office, SIGKILL);
    for (int i = 0; i < 500; ++i) {
        pid_t pid;
        while ((pid = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (pid < 0 && errno == ECHILD)
            return;
        ::usleep(10000);
    }
}

void removeLeftovers(const std::string& profile, const std::string& pipeName)
{
    std::error_code ignored;
    if (!profile.empty() && profile[0] == '/')
        std::filesystem::remove_all(profile, ignored);
    ::unlink(OfficePipePath(pipeName).c_str());
    RemoveStaleOfficePipes();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: velmorin-office-guard PROFILE PIPE_NAME OFFICE [ARG...]\n");
        return 2;
    }
    const std::string profile = argv[1];
    const std::string pipeName = argv[2];

    // The terminal's signals are for the program to act on; its end reaches us through the socket.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &watched, nullptr);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    // The office's launcher leaves its real process behind when it goes: those orphans must come to us.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    int rc = 0;
    const pid_t office = SpawnProgram(argv + 3, environ, -1, SpawnPlace::NewGroup, &rc);
    if (rc != 0) {
        say(std::string("!") + argv[3] + ": " + std::strerror(rc));
        removeLeftovers(profile, pipeName);
        return 1;
    }
    say(std::to_string(office));

    pollfd fds[2] = {{Link, POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            if (::read(signals, &info, sizeof info) == sizeof info && info.ssi_signo == SIGTERM)
                break;
            if (reapOthers(office))
                break; // the office has ended
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char byte;
            const ssize_t n = ::read(Link, &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break; // the program has ended, or wants its office gone
        }
    }
    endGroup(office);
    removeLeftovers(profile, pipeName);
    return 0;
}
