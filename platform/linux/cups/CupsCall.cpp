#include "platform/linux/cups/CupsCall.h"

#include "util/EventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What the caller waits beyond the limit for the call to report its own end.
constexpr double ReportGraceSeconds = 1.0;
constexpr auto RetryPause = std::chrono::milliseconds(100);

// Once the scheduler has answered, one that cannot be reached is taken to be restarting.
std::atomic<bool> g_reachedBefore{false};

struct CallState
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    QAbstractEventDispatcher* wake = nullptr; // the waiting window's, while it waits
};

AppError noAnswer(const QString& what)
{
    return AppError(PrinterError, QStringLiteral("%1: %2").arg(what, NoAnswerFromPrintingSystem));
}

double secondsLeft(Clock::time_point deadline)
{
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

int giveUp(http_t*, void*)
{
    return 0; // a wait that reaches the connection's timeout is not extended
}

// A connection of the call's own; none is ever shared with another thread.
class Connection final
{
public:
    Connection(const QString& what, Clock::time_point deadline)
    {
        for (;;) {
            const double left = secondsLeft(deadline);
            if (left <= 0)
                throw noAnswer(what);
            m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                  std::max(1, int(left * 1000)), nullptr);
            if (m_http)
                break;
            const int error = errno;
            if (!g_reachedBefore.load())
                throw AppError(PrinterError, QStringLiteral("%1: %2").arg(
                                                 what, QString::fromLocal8Bit(std::strerror(error ? error : EIO))));
            std::this_thread::sleep_for(RetryPause);
            // Where the scheduler listens is looked up again: with its socket gone for the restart, libcups has
            // settled on its network port instead.
            cupsSetServer(nullptr);
        }
        httpSetTimeout(m_http, std::max(0.001, secondsLeft(deadline)), giveUp, nullptr);
    }
    ~Connection() { httpClose(m_http); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* get() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

void run(const QString& what, Clock::time_point deadline, const std::function<void(http_t*)>& call)
{
    for (;;) {
        Connection connection(what, deadline);
        try {
            call(connection.get());
            g_reachedBefore = true;
            return;
        } catch (const AppError&) {
            if (secondsLeft(deadline) <= 0)
                throw noAnswer(what);
            // A scheduler that went away under the request (a restart) is asked again.
            if (!g_reachedBefore.load() || httpError(connection.get()) == 0)
                throw;
        }
        std::this_thread::sleep_for(RetryPause);
    }
}

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && QThread::currentThread()->eventDispatcher();
}

} // namespace

AppError CupsFailure(const QString& what)
{
    return AppError(PrinterError, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(cupsLastErrorString())));
}

void AskScheduler(const QString& what, double limitSeconds, std::function<void(http_t*)> call)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, limitSeconds)));
    auto state = std::make_shared<CallState>();
    try {
        std::thread([state, what, deadline, call = std::move(call)] {
            std::exception_ptr failure;
            try {
                run(what, deadline, call);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(state->lock);
            state->failure = failure;
            state->done = true;
            state->ended.notify_all();
            if (state->wake)
                state->wake->wakeUp();
        }).detach();
    } catch (const std::system_error& e) {
        throw AppError(PrinterError, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(e.what())));
    }

    const auto waitUntil =
        deadline + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ReportGraceSeconds));
    if (onWindowThread()) {
        // The window goes on answering: a stopped scheduler must not freeze it.
        const auto done = [&] {
            std::lock_guard<std::mutex> hold(state->lock);
            return state->done;
        };
        {
            std::lock_guard<std::mutex> hold(state->lock);
            state->wake = QThread::currentThread()->eventDispatcher();
        }
        while (!done() && Clock::now() < waitUntil)
            DoEventsWaiting(10, done);
        std::lock_guard<std::mutex> hold(state->lock);
        state->wake = nullptr;
    } else {
        std::unique_lock<std::mutex> hold(state->lock);
        state->ended.wait_until(hold, waitUntil, [&] { return state->done; });
    }
    std::lock_guard<std::mutex> hold(state->lock);
    if (!state->done)
        throw noAnswer(what);
    if (state->failure)
        std::rethrow_exception(state->failure);
}
