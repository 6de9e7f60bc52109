#pragma once

#include <functional>

/** Delivers every pending window event and returns at once. */
void DoEvents();

/**
 * Delivers pending window events, waiting up to maxWaitMs for the next one when none is pending, so
 * that a wait or a status poll does not keep a processor core busy.
 */
void DoEventsWaiting(int maxWaitMs = 10);

/** DoEventsWaiting, except that it does not wait for the next event once `ready` answers true after the pending
    ones were delivered: what makes `ready` true wakes the event loop, and that wake-up must not be spent unseen. */
void DoEventsWaiting(int maxWaitMs, const std::function<bool()>& ready);
