/*
 * Pumps the Qt event queue, either once or with a bounded wait so polling loops sleep rather than
 * spin.
 */
#include "util/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DoEventsWaiting(int maxWaitMs)
{
    DoEventsWaiting(maxWaitMs, {});
}

void DoEventsWaiting(int maxWaitMs, const std::function<bool()>& ready)
{
    // Pending events go first so that ready sees their effects before the function decides to
    // block.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ready && ready())
        return;
    // The timer wakes the dispatcher when no event arrives in time.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxWaitMs);
    // Blocks until an event arrives or the wake timer fires, so the call lasts at most about
    // maxWaitMs.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
