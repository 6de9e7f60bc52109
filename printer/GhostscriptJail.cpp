/*
 * Starts Ghostscript in a jail on the supervisor's side and feeds it on the worker's side. start
 * forks a child that, still root, takes private mount and IPC namespaces (and a network one when
 * it can), mounts a size-limited tmpfs on /tmp, sets resource limits, replaces the environment,
 * becomes the Ghostscript account and runs gs as a filter from PostScript on stdin to PDF on
 * stdout. The supervisor keeps the child's stderr and the writing end of the verdict pipe, and the
 * worker gets the other three ends through GhostscriptPipes. convertPostScript pumps the job in
 * and the PDF out until Ghostscript's stdout ends, then blocks on the byte that reap writes after
 * waitpid, so the worker finishes only once the supervisor has reaped.
 */
#include "printer/GhostscriptJail.h"

#include "printer/PdfOutput.h"
#include "printer/Status.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cpw2 {

namespace {

// Where the jail's private temporary space is mounted, inside its own mount namespace.
constexpr const char* JailTemp = "/tmp";
// Exit status of the jail's child when the jail could not be made.
constexpr int NoJailStatus = 126;

// Only the forked child calls this. stderr is flushed by hand because _exit skips stdio flushing,
// and status 126 is what reap turns into NoJail.
[[noreturn]] void jailFailed(const char* step)
{
    std::fprintf(stderr, "cannot make the jail (%s): %s\n", step, std::strerror(errno));
    std::fflush(stderr);
    ::_exit(NoJailStatus);
}

// Soft and hard limits are set together; a failure ends the child with the limit's name as the
// step.
void setLimit(int resource, rlim_t soft, rlim_t hard, const char* name)
{
    const rlimit limit{soft, hard};
    if (::setrlimit(resource, &limit) != 0)
        jailFailed(name);
}

// Runs in the child, as root, until the exec.
[[noreturn]] void enterJail(const passwd& account, long cpuSeconds, pid_t supervisor)
{
    // The signal mask and ignored dispositions survive exec, so anything cupsd blocked or ignored
    // is undone before gs starts.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGTERM, SIGCHLD, SIGPIPE, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
    // A file that grows past the limit fails to write instead of killing Ghostscript without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    ::setsid();

    // The mount namespace is required, but a missing network namespace is only reported and the
    // jail goes on.
    if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0)
        jailFailed("mount namespace");
    if (::unshare(CLONE_NEWNET) != 0)
        std::fprintf(stderr, "no network namespace of its own (%s): Ghostscript keeps the host's network\n",
                     std::strerror(errno));
    // Making every mount private first keeps the tmpfs below from propagating into the host's
    // /tmp.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        jailFailed("private mounts");
    // For example: "size=268435456,nr_inodes=4096,mode=0700,uid=U,gid=G", a 256 MiB space owned by
    // the account and readable by it alone.
    const std::string options = "size=" + std::to_string(GhostscriptTempSpace) +
                                ",nr_inodes=4096,mode=0700,uid=" + std::to_string(account.pw_uid) +
                                ",gid=" + std::to_string(account.pw_gid);
    if (::mount("tmpfs", JailTemp, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0)
        jailFailed("temporary space");
    if (::chdir(JailTemp) != 0)
        jailFailed("temporary space");

    setLimit(RLIMIT_AS, rlim_t(GhostscriptMemory), rlim_t(GhostscriptMemory), "memory limit");
    setLimit(RLIMIT_FSIZE, rlim_t(GhostscriptTempSpace), rlim_t(GhostscriptTempSpace), "file size limit");
    // Only a backstop: the supervisor's deadline on the wall clock comes first.
    setLimit(RLIMIT_CPU, rlim_t(cpuSeconds + 10), rlim_t(cpuSeconds + 15), "CPU limit");
    setLimit(RLIMIT_CORE, 0, 0, "core limit");
    // RLIMIT_NPROC counts every process of the Ghostscript account's real uid, so jails running at
    // the same time share the 16.
    setLimit(RLIMIT_NPROC, 16, 16, "process limit");

    // Nothing of cupsd's environment: Ghostscript reads GS_OPTIONS, GS_LIB and the temporary folder from it.
    ::clearenv();
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    ::setenv("HOME", JailTemp, 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // clearenv has emptied the environment, so only these values reach gs, and all temporary files
    // land in the jail's tmpfs.
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        ::setenv(name, JailTemp, 1);

    // The order matters: groups and gid can only be changed while still root. The checks after
    // setuid make sure the real and effective uids both changed and that root cannot be regained.
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.pw_gid) != 0 || ::setuid(account.pw_uid) != 0 ||
        ::getuid() != account.pw_uid || ::geteuid() != account.pw_uid || ::setuid(0) == 0)
        jailFailed("account");
    // With no_new_privs, gs or anything it runs cannot gain rights through setuid or file
    // capabilities.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        jailFailed("no_new_privs");
    // Changing the uid clears the parent-death signal: set it now, and make sure the parent has not gone already.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::getppid() != supervisor)
        jailFailed("parent-death signal");

    ::execlp("gs", "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr", "-sDEVICE=pdfwrite",
             "-sOutputFile=-", "-", static_cast<char*>(nullptr));
    // Reached only when execlp fails; 127 rather than 126 makes reap report Failed, not NoJail.
    std::fprintf(stderr, "cannot run gs: %s\n", std::strerror(errno));
    ::_exit(127);
}

// Idempotent: a descriptor already at -1 is left alone, so repeated closes are harmless.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// kill waits for the child before the verdict end closes. A worker still waiting then reads end of
// file instead of a byte, and convertPostScript reports NotConverted.
GhostscriptJail::~GhostscriptJail()
{
    kill();
    closeMessages();
    closeFd(m_verdict);
}

bool GhostscriptJail::start(long cpuSeconds, GhostscriptPipes& pipes, std::string& detail)
{
    // getpwnam leaves errno unchanged when there is simply no such entry.
    errno = 0;
    const passwd* found = ::getpwnam(GhostscriptAccount);
    if (!found) {
        detail = std::string("There is no account \"") + GhostscriptAccount + "\" for Ghostscript";
        return false;
    }
    // Copied because getpwnam's storage may be reused; the child uses only pw_uid and pw_gid.
    const passwd account = *found;
    if (account.pw_uid == 0) {
        detail = std::string("The account \"") + GhostscriptAccount + "\" is root's";
        return false;
    }
    int in[2], out[2], err[2], verdict[2];
    // O_CLOEXEC keeps every pipe end out of gs except the three that dup2 installs, because dup2
    // clears the flag on the copy.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(verdict, O_CLOEXEC) != 0) {
        detail = std::string("No pipe for Ghostscript: ") + std::strerror(errno);
        return false; // the descriptors go with the backend
    }
    // Taken before fork, so the child can compare getppid against it after setting the
    // parent-death signal.
    const pid_t supervisor = ::getpid();
    m_pid = ::fork();
    // In the child, close_range closes everything from 3 up, including all original pipe ends and
    // the verdict pipe.
    if (m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        enterJail(account, cpuSeconds, supervisor);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends were already closed above, so only the remaining five are closed here.
    if (m_pid < 0) {
        detail = std::string("Cannot start Ghostscript: ") + std::strerror(errno);
        for (const int fd : {in[1], out[0], err[0], verdict[0], verdict[1]})
            ::close(fd);
        return false;
    }
    // The supervisor keeps Ghostscript's stderr and the verdict's writing end; all other ends
    // belong to the worker.
    m_messages = err[0];
    m_verdict = verdict[1];
    pipes = GhostscriptPipes{in[1], out[0], verdict[0]};
    return true;
}

// Does not write a verdict. Setting m_pid to -1 makes a second call, or the one from the
// destructor, return at once.
void GhostscriptJail::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

// Expects a started child that has not been reaped. Exit 0 gives Converted ('y'), exit 126 gives
// NoJail ('s'), and any other exit or a signal, such as the kill from the CPU limit, gives Failed
// ('n').
GhostscriptVerdict GhostscriptJail::reap()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    GhostscriptVerdict verdict = GhostscriptVerdict::Converted;
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoJailStatus) {
        verdict = GhostscriptVerdict::NoJail;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        debug(std::string("Ghostscript failed (") + (WIFEXITED(status) ? "exit status " : "signal ") +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) + ")");
        verdict = GhostscriptVerdict::Failed;
    }
    const char byte = static_cast<char>(verdict);
    // Exactly one byte is written, then the end is closed, so the worker's single-byte read always
    // sees either the verdict or end of file.
    writeAll(m_verdict, &byte, 1);
    closeFd(m_verdict);
    return verdict;
}

void GhostscriptJail::closeMessages()
{
    closeFd(m_messages);
}

// The worker's pump loop. Stdin is non-blocking so a partial write into a full pipe returns EAGAIN
// instead of blocking while Ghostscript waits for its stdout to be drained.
const char* convertPostScript(Input& input, PdfOutput& output, const GhostscriptPipes& pipes)
{
    int in = pipes.in;
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
    // The bytes already read from the job go to Ghostscript first.
    std::string pending = input.head;
    bool inputDone = false;
    char buffer[65536];
    const auto stopFeeding = [&] {
        if (in >= 0)
            ::close(in);
        in = -1;
    };
    // The loop ends only on end of file from Ghostscript's stdout, not when the input runs out.
    for (bool open = true; open;) {
        // The second slot either writes pending bytes or reads more input, never both, so pending
        // holds at most one 64 KiB read beyond the head. A slot left at -1 is ignored by poll.
        pollfd fds[2] = {{pipes.out, POLLIN, 0}, {-1, 0, 0}};
        if (in >= 0 && !pending.empty())
            fds[1] = {in, POLLOUT, 0};
        else if (in >= 0 && !inputDone)
            fds[1] = {input.fd, POLLIN, 0};
        // No limit here: the supervisor ends the whole job at its deadline.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return reason::NotConverted;
        // Checked after every wakeup, including an EINTR from the signal that sets the flag.
        if (g_cancelled)
            return reason::UnreadableJob;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(pipes.out, buffer, sizeof buffer);
            if (n == 0) {
                open = false;
            } else if (n > 0 && !output.write(buffer, static_cast<size_t>(n))) {
                debug(std::string("Cannot write the PDF: ") + std::strerror(output.error()));
                return reasonFor(output.error());
            } else if (n < 0 && errno != EINTR) {
                return reason::NotConverted;
            }
        }
        // Both kinds of work share fds[1], so the fd comparison tells which one was polled.
        if (fds[1].fd == in && in >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(in, pending.data(), pending.size());
            if (n > 0)
                pending.erase(0, static_cast<size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                stopFeeding(); // Ghostscript stopped reading (an error in the document): its verdict tells
            // Closing stdin after the last byte gives Ghostscript the end of file it needs to
            // finish.
            if (pending.empty() && inputDone)
                stopFeeding();
        } else if (fds[1].fd == input.fd && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = input.read(buffer, sizeof buffer);
            if (n < 0) {
                if (!g_cancelled)
                    debug(std::string("Cannot read the print job: ") + std::strerror(errno));
                return reason::UnreadableJob;
            }
            if (n == 0) {
                inputDone = true;
                if (pending.empty())
                    stopFeeding();
            } else {
                pending.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    // Also covers the case where Ghostscript closed its stdout before all input was fed.
    stopFeeding();
    char verdict = 0;
    // Blocks until reap writes; end of file leaves verdict at 0, which the switch maps to
    // NotConverted.
    for (ssize_t n = -1; n < 0;) {
        n = ::read(pipes.verdict, &verdict, 1);
        if (n < 0 && (errno != EINTR || g_cancelled))
            return reason::UnreadableJob;
    }
    switch (GhostscriptVerdict(verdict)) {
    case GhostscriptVerdict::Converted:
        return nullptr;
    case GhostscriptVerdict::NoJail:
        return reason::BadSetup;
    default:
        return reason::NotConverted;
    }
}

} // namespace cpw2
