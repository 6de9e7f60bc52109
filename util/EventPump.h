#pragma once

/** Delivers every pending window event and returns at once. */
void DoEvents();

/**
 * Delivers pending window events, waiting up to maxWaitMs for the next one when none is pending, so
 * that a wait or a status poll does not keep a processor core busy.
 */
void DoEventsWaiting(int maxWaitMs = 10);
