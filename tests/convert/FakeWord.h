#pragma once

#include "platform/Automation.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

/**
 * A scripted "Word.Application": status reads answer from queues (std::nullopt makes that read fail), every member
 * access is logged as "get:Member" or "Member(arg, arg)" with omitted arguments shown as "<omitted>". The run calls
 * it from the office's worker thread; the test reads what it recorded once the calls have returned.
 */
class FakeWord final : public AutomationObject, public std::enable_shared_from_this<FakeWord>
{
public:
    Variant get(const QString& member) override;
    Variant call(const QString& member, const QVector<Variant>& args) override;
    /** Ends the "server": a call blocked in it, and every later one, fails with error 462. */
    void terminateServer() override;

    QStringList log;
    QList<std::optional<std::int32_t>> printingStatus; // read in turn; the last one repeats
    QList<std::optional<std::int32_t>> savingStatus;
    bool failOpen = false;
    int openError = 440; // 462: the server went away during Open
    bool failPrint = false;
    /** The error of a failing PrintOut or status read: 440, or 482 for a print that the printer refused. */
    int printError = 440;
    bool failClose = false;
    bool failQuit = false;
    bool documentOpen = false;
    /** A member ("Open", "PrintOut", "BackgroundPrintingStatus", …) that stops answering until the server is ended. */
    QString hangIn;
    std::atomic<int> terminations{0};
    std::atomic<bool> hanging{false}; // a call is stuck in `hangIn` right now

private:
    class Child;
    std::int32_t next(QList<std::optional<std::int32_t>>& queue, const QString& member);
    // Blocks while `member` is the one that hangs; throws 462 once the server has been ended.
    void enter(const QString& member);

    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_terminated = false;
};
