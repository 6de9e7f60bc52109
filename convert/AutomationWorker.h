#pragma once

#include "platform/Automation.h"

#include <functional>
#include <optional>

class Clock;

/**
 * Runs automation work on the office's worker thread while the window goes on delivering its events (repaints,
 * clicks, closing), until the work returns or the monotonic clock reaches `deadline`. Called from the window's
 * thread. Returns the work's result and rethrows its failure on the calling thread. Returns std::nullopt when the
 * deadline came first: the work is then still running, and the caller ends the server it is blocked in.
 *
 * The work may outlive the call, so it must own what it uses (capture by value). It is released on the worker
 * before the result is handed back. Worker threads are never joined, at the process's exit neither: exit() never
 * waits for one that sits in a hung call.
 */
std::optional<Variant> RunOnAutomationWorker(std::function<Variant()> work, Clock& clock, double deadline);

/** Reads a property on the worker thread; see RunOnAutomationWorker. */
std::optional<Variant> GetOnWorker(const AutomationObjectPtr& object, const QString& member, Clock& clock,
                                   double deadline);

/** Calls a method on the worker thread; see RunOnAutomationWorker. */
std::optional<Variant> CallOnWorker(const AutomationObjectPtr& object, const QString& member,
                                    const QVector<Variant>& args, Clock& clock, double deadline);
