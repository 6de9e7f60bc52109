#include "convert/AutomationWorker.h"
#include "platform/Clock.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> g_slowDetach{false};

} // namespace

// Letting a thread go takes its time here while a test asks for it, so that whatever the thread does in the meantime
// really happens before it.
extern "C" int pthread_detach(pthread_t thread)
{
    using Detach = int (*)(pthread_t);
    static const auto real = reinterpret_cast<Detach>(::dlsym(RTLD_NEXT, "pthread_detach"));
    if (g_slowDetach.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return real(thread);
}

namespace {

// A clock whose every read is past any deadline, and that lets the work finish at that very moment: the work ends as
// the waiter gives up on it.
class ReleasingClock final : public Clock
{
public:
    explicit ReleasingClock(std::shared_ptr<std::atomic<bool>> release) : m_release(std::move(release)) {}
    double secondsSinceMidnight() override { return 0; }
    double monotonicSeconds() override
    {
        m_release->store(true);
        return 1e9;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_release;
};

} // namespace

class TestAutomationWorker final : public QObject
{
    Q_OBJECT

private slots:
    void workEndingAsItIsGivenUpIsSafe();
    void exitDuringAHungCallDoesNotWaitForIt();
};

void TestAutomationWorker::workEndingAsItIsGivenUpIsSafe()
{
    g_slowDetach = true;
    const auto fast = qScopeGuard([] { g_slowDetach = false; });
    int givenUp = 0;
    for (int i = 0; i < 100; ++i) {
        auto release = std::make_shared<std::atomic<bool>>(false);
        ReleasingClock clock(release);
        const std::optional<Variant> result = RunOnAutomationWorker(
            [release] {
                while (!release->load()) {
                }
                return Variant(std::int32_t(7));
            },
            clock, 0.0);
        if (!result)
            ++givenUp;
        else
            QCOMPARE(variantToInt(*result), 7);
    }
    QVERIFY(givenUp > 0); // the race was run
}

void TestAutomationWorker::exitDuringAHungCallDoesNotWaitForIt()
{
    QProcess probe;
    probe.start(QStringLiteral(WORKER_EXIT_PROBE));
    const bool ended = probe.waitForFinished(10000);
    if (!ended)
        probe.kill();
    QVERIFY2(ended, "exit() waited for the worker that sits in the hung call");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestAutomationWorker)
#include "TestAutomationWorker.moc"
