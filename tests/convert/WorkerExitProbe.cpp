// Calls a member of an object that never answers, on the office's worker, and calls exit() while the call hangs,
// as Qt's X11 plugin does when the connection to the display breaks during a run. Ends with status 0 once exit()
// has done its work.
#include "convert/AutomationWorker.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <future>

namespace {

class SteadyClock final : public Clock
{
public:
    double secondsSinceMidnight() override { return 0; }
    double monotonicSeconds() override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

class MuteObject final : public AutomationObject
{
public:
    Variant get(const QString&) override
    {
        std::promise<void> never;
        never.get_future().wait();
        return {};
    }
    Variant call(const QString& member, const QVector<Variant>&) override { return get(member); }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    SteadyClock clock;
    QTimer::singleShot(200, [] { std::exit(0); });
    GetOnWorker(std::make_shared<MuteObject>(), QStringLiteral("BackgroundPrintingStatus"), clock,
                clock.monotonicSeconds() + 3600);
    return 1;
}
