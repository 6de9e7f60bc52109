#include "convert/AutomationWorker.h"

#include "platform/Clock.h"
#include "util/EventPump.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One piece of work and its outcome, shared by the waiting thread and the worker.
struct Job
{
    std::function<Variant()> work;
    Variant result;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    // Guards the wake-up against the waiter giving up (and maybe ending its event loop) at the same moment.
    std::mutex wakeLock;
    QAbstractEventDispatcher* wake = nullptr;
};

// What a worker's thread shares with the worker object: the thread may outlive the object.
struct WorkerState
{
    std::mutex lock;
    std::condition_variable ready;
    std::shared_ptr<Job> job;
    bool stop = false;
};

// A thread that runs one job at a time. It is never joined, at exit neither: a thread stuck in a call that passed its
// deadline is let go to finish (or die with its server) on its own, and the next call gets a new worker.
class Worker
{
public:
    Worker() : m_state(std::make_shared<WorkerState>())
    {
        std::thread([state = m_state] { loop(*state); }).detach();
    }

    /** The thread ends once the job it may be running returns. */
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->stop = true;
        }
        m_state->ready.notify_one();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->job = std::move(job);
        }
        m_state->ready.notify_one();
    }

private:
    static void loop(WorkerState& state)
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> guard(state.lock);
                state.ready.wait(guard, [&] { return state.stop || state.job; });
                if (!state.job)
                    return;
                job = std::move(state.job);
                state.job.reset();
            }
            run(*job);
        }
    }

    static void run(Job& job)
    {
        try {
            job.result = job.work();
        } catch (...) {
            job.failure = std::current_exception();
        }
        // What the work held (the office's objects among them) goes here, not whenever the waiter looks.
        job.work = nullptr;
        std::lock_guard<std::mutex> guard(job.wakeLock);
        job.done.store(true, std::memory_order_release);
        if (job.wake)
            job.wake->wakeUp();
    }

    std::shared_ptr<WorkerState> m_state;
};

// Each thread that drives an office (the window's, or a lane of a run) hands its calls to a worker of its own.
std::unique_ptr<Worker>& currentWorker()
{
    static thread_local std::unique_ptr<Worker> worker;
    return worker;
}

AutomationObjectPtr requireObject(const AutomationObjectPtr& object)
{
    if (!object)
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
    return object;
}

} // namespace

std::optional<Variant> RunOnAutomationWorker(std::function<Variant()> work, Clock& clock, double deadline)
{
    std::unique_ptr<Worker>& worker = currentWorker();
    if (!worker)
        worker = std::make_unique<Worker>();
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->wake = QThread::currentThread()->eventDispatcher();
    worker->post(job);

    while (!job->done.load(std::memory_order_acquire)) {
        if (clock.monotonicSeconds() >= deadline) {
            {
                std::lock_guard<std::mutex> guard(job->wakeLock);
                job->wake = nullptr;
            }
            if (job->done.load(std::memory_order_acquire))
                break;      // it made it after all
            worker.reset(); // let go: it ends by itself once its call returns
            return std::nullopt;
        }
        DoEventsWaiting(10, [&] { return job->done.load(std::memory_order_acquire); });
    }
    if (job->failure)
        std::rethrow_exception(job->failure);
    return std::move(job->result);
}

std::optional<Variant> GetOnWorker(const AutomationObjectPtr& object, const QString& member, Clock& clock,
                                   double deadline)
{
    return RunOnAutomationWorker([o = requireObject(object), member] { return o->get(member); }, clock, deadline);
}

std::optional<Variant> CallOnWorker(const AutomationObjectPtr& object, const QString& member,
                                    const QVector<Variant>& args, Clock& clock, double deadline)
{
    return RunOnAutomationWorker([o = requireObject(object), member, args] { return o->call(member, args); }, clock,
                                 deadline);
}
