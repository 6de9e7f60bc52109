/*
 * Runs one job under a time limit as root while a forked worker does the work as the owner.
 * superviseJob turns SIGTERM into a signal descriptor, opens the print file or standard input, and
 * reads the first bytes to tell a PDF from anything else. For a non-PDF it starts Ghostscript,
 * then forks the worker, which drops to the owner and runs work. The supervisor polls the signals,
 * the worker, Ghostscript and its messages until the worker ends, the job is cancelled or the
 * deadline passes, and it then ends whatever still runs.
 */
#include "printer/Supervisor.h"

#include "printer/GhostscriptJail.h"
#include "printer/JobOwner.h"
#include "printer/PdfOutput.h"
#include "printer/Status.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cpw2 {

namespace {

using Clock = std::chrono::steady_clock;

// The whole job's time: the PPD's *TamberlynTimeLimit, else this.
constexpr long DefaultTimeLimit = 600;
constexpr const char* TimeLimitKeyword = "*TamberlynTimeLimit:";
constexpr const char* TimeLimitOption = "tamberlyn-time-limit";
// How long a worker told to stop may take to clean up before it is killed.
constexpr auto GraceTime = std::chrono::seconds(2);
// Bytes that tell a PDF from PostScript.
constexpr size_t HeadSize = 8;

// A passed deadline gives 0, never a negative and so endless poll timeout. The value is at most 60
// 000, so poll wakes at least once a minute and the value fits an int.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

int pidfdOpen(pid_t pid)
{
    // Returns -1 where the kernel has no pidfd_open; callers then poll every 20 ms instead.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits for `pid` until `deadline`; its wait status, or -1 when it is still running then.
int waitUntil(pid_t pid, int pidfd, Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;
        if (Clock::now() >= deadline)
            return -1;
        // Without a pidfd this poll watches nothing and only sleeps for 20 ms.
        pollfd fd{pidfd, POLLIN, 0};
        ::poll(&fd, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? millisecondsUntil(deadline) : 20);
    }
}

// Tells the worker to stop, gives it a moment to clean up, then kills it.
void endWorker(pid_t worker, int pidfd)
{
    ::kill(worker, SIGTERM);
    ::kill(worker, SIGCONT); // a worker its owner stopped cannot hear SIGTERM
    if (waitUntil(worker, pidfd, Clock::now() + GraceTime) < 0) {
        ::kill(worker, SIGKILL);
        // SIGKILL cannot be caught, so this wait only reaps the worker.
        waitUntil(worker, pidfd, Clock::now() + std::chrono::hours(1));
    }
}

// Reads the job's first bytes within the deadline; false when the job was cancelled or the time ran out.
bool readHead(Input& input, int signals, Clock::time_point deadline, bool& timedOut)
{
    char buffer[HeadSize];
    // At most HeadSize bytes are taken, and each read asks only for what is missing, so the worker
    // reads the rest of the input from where this stops.
    while (input.head.size() < HeadSize) {
        pollfd fds[2] = {{input.fd, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = ::poll(fds, 2, millisecondsUntil(deadline));
        if (ready < 0 && errno != EINTR)
            return false;
        // A pending SIGTERM ends the wait without setting timedOut, because the job was cancelled.
        if (fds[1].revents & POLLIN)
            return false;
        if (ready == 0 && Clock::now() >= deadline) {
            timedOut = true;
            return false;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::read(input.fd, buffer, HeadSize - input.head.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of input stops early: a job shorter than HeadSize keeps what it had, and the caller
        // catches an empty one.
        if (n == 0)
            break;
        input.head.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

long timeLimit(const std::string& options)
{
    long limit = DefaultTimeLimit;
    // The last keyword line with a positive number wins, and a job option can only lower that.
    // With the PPD at 300, an option of 900 leaves 300 and an option of 120 gives 120.
    if (const char* ppd = std::getenv("PPD"); ppd && *ppd) {
        if (FILE* file = std::fopen(ppd, "re")) {
            char line[256];
            const size_t keywordLength = std::strlen(TimeLimitKeyword);
            while (std::fgets(line, sizeof line, file)) {
                if (std::strncmp(line, TimeLimitKeyword, keywordLength) != 0)
                    continue;
                const char* value = line + keywordLength;
                // Skips blanks and an opening quote, so a quoted "300" reads as 300; strtol stops
                // at the closing quote.
                value += std::strspn(value, " \t\"");
                if (const long n = std::strtol(value, nullptr, 10); n > 0)
                    limit = n;
            }
            std::fclose(file);
        }
    }
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &parsed);
    if (const long asked = positiveNumber(cupsGetOption(TimeLimitOption, count, parsed)); asked && asked < limit)
        limit = asked;
    cupsFreeOptions(count, parsed);
    return limit;
}

int superviseJob(const Job& job, const Owner& owner, long limitSeconds, Work work)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limitSeconds);
    const auto tooSlow = [limitSeconds] {
        return fail(reason::TooSlow, "The job was stopped after " + std::to_string(limitSeconds) + " seconds");
    };

    // The scheduler's SIGTERM (a cancelled job) and the children's ends arrive as readable descriptors.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);
    if (signals < 0)
        return fail(reason::BadSetup, std::string("No signal descriptor: ") + std::strerror(errno));

    Input input;
    // Without a file, the job comes on standard input, which is Input's default descriptor 0.
    if (job.file) {
        input.fd = ::open(job.file, O_RDONLY | O_CLOEXEC);
        if (input.fd < 0)
            return fail(reason::UnreadableJob, std::string("Cannot open the print file: ") + std::strerror(errno));
    }
    bool timedOut = false;
    if (!readHead(input, signals, deadline, timedOut))
        return timedOut ? tooSlow() : BackendFailed;
    if (input.head.empty())
        return fail(reason::EmptyDocument);
    const bool pdf = input.isPdf();
    debug(pdf ? "The job is a PDF: keeping it as it is" : "The job is not a PDF: converting it with Ghostscript");

    GhostscriptJail ghostscript;
    GhostscriptPipes pipes;
    if (!pdf) {
        std::string detail;
        // Ghostscript starts before the fork, so the supervisor knows its pid and can kill it.
        if (!ghostscript.start(limitSeconds, pipes, detail))
            return fail(reason::BadSetup, detail + " (run printer/setup.sh, or reinstall the package)");
    }

    const pid_t worker = ::fork();
    if (worker == 0) {
        ::close(signals);
        ghostscript.closeMessages();
        if (ghostscript.verdict() >= 0)
            ::close(ghostscript.verdict());
        struct sigaction term
        {
        };
        term.sa_handler = [](int) { g_cancelled = 1; };
        ::sigaction(SIGTERM, &term, nullptr);
        ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
        // _exit ends the worker without running the destructors of the objects it copied from the
        // supervisor.
        if (!dropPrivileges(owner))
            ::_exit(fail(reason::BadSetup,
                         "Cannot act as user \"" + owner.name +
                             "\" (the backend must be owned by root, mode 0700): " + std::strerror(errno)));
        ::_exit(work(job, owner, input, pdf ? nullptr : &pipes));
    }
    // The supervisor closes its copies of the pipe ends meant for the worker, and does so even
    // when fork failed.
    for (const int fd : {pipes.in, pipes.out, pipes.verdict}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (worker < 0)
        return fail(reason::BadSetup, std::string("Cannot start the worker: ") + std::strerror(errno));
    const int workerFd = pidfdOpen(worker);
    const int ghostscriptFd = ghostscript.pid() > 0 ? pidfdOpen(ghostscript.pid()) : -1;

    MessageLines messages("Ghostscript: ");
    bool ghostscriptRunning = ghostscript.pid() > 0;
    for (;;) {
        pollfd fds[4] = {{signals, POLLIN, 0},
                         {workerFd, POLLIN, 0},
                         {ghostscriptRunning ? ghostscriptFd : -1, POLLIN, 0},
                         {ghostscript.messages(), POLLIN, 0}};
        // Without a worker pidfd the loop polls every 20 ms; poll ignores a negative descriptor in
        // the set.
        const int ready = ::poll(fds, 4, workerFd >= 0 ? millisecondsUntil(deadline) : 20);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[3].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::read(ghostscript.messages(), buffer, sizeof buffer);
            if (n > 0)
                messages.add(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                ghostscript.closeMessages();
        }
        if (fds[0].revents & POLLIN) {
            // Cancelled: the worker cleans up, Ghostscript simply goes.
            ghostscript.kill();
            endWorker(worker, workerFd);
            // A cancelled job ends without an ERROR line of its own.
            return BackendFailed;
        }
        // Without a pidfd, waitid with WNOWAIT checks whether Ghostscript has exited without
        // reaping it, and leaves the reaping to reap().
        if (ghostscriptRunning && ((fds[2].revents & POLLIN) || ghostscriptFd < 0)) {
            siginfo_t info{};
            if (ghostscriptFd >= 0 ||
                (::waitid(P_PID, id_t(ghostscript.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid)) {
                ghostscriptRunning = false;
                ghostscript.reap();
            }
        }
        // A deadline of now makes this a check that never waits.
        const int status = waitUntil(worker, -1, Clock::now());
        if (status >= 0) {
            ghostscript.kill();
            messages.finish();
            // The worker's exit code becomes the backend's.
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return fail(reason::NotWritten,
                        "The worker was ended by signal " + std::to_string(WTERMSIG(status)) + " before it was done");
        }
        if (Clock::now() >= deadline) {
            ghostscript.kill();
            endWorker(worker, workerFd);
            messages.finish();
            return tooSlow();
        }
    }
    // Reached only when poll fails.
    ghostscript.kill();
    endWorker(worker, workerFd);
    return fail(reason::BadSetup, std::string("The supervisor cannot wait: ") + std::strerror(errno));
}

} // namespace cpw2
