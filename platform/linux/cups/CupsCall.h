#pragma once

#include "platform/Printers.h"

#include "platform/AppError.h"

#include <QString>

#include <functional>

typedef struct _http_s http_t;

/** The words of every printer call that the scheduler did not answer within its limit. */

/**
 * Runs `call` on a thread of its own over a connection of its own to the scheduler, so that any number of threads
 * may ask at once and a scheduler that is stopped or hung never holds the caller: on the window's thread the caller
 * goes on delivering the window's events while it waits. Gives up after `limitSeconds` with AppError 440 "`what`:
 * the printing system does not answer"; the call's thread then ends by its own time limit. A scheduler that cannot
 * be reached at all fails at once, unless this process has reached it before: then it is taken to be restarting and
 * is waited for within the limit. Rethrows the call's own AppError. `call` must own what it uses (capture by value).
 */
void AskScheduler(const QString& what, double limitSeconds, std::function<void(http_t*)> call);

/** The automation error number that a failing printer call reports. */
constexpr int PrinterError = 440;

/** The AppError 440 that a failed request reports: "`what`: " and the scheduler's (or the connection's) words.
    Call it on the thread that made the request. */
AppError CupsFailure(const QString& what);
