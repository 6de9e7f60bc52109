#pragma once

#include "platform/Printers.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct KeptDefault;

/**
 * Printers over libcups. The list and the default come from cupsGetDests2, so the user's own default (lpoptions) wins
 * over the server's. Setting the default changes only the "Default" line of the user's own lpoptions (as `lpoptions
 * -d` does for a user; root's own file too, never /etc/cups/lpoptions), and giving back the default that
 * defaultDestination() read puts back exactly what the user's file held then: a default that came from the server or
 * the system's file is not pinned into the user's. Jobs are read with Get-Jobs (which-jobs=all), which also returns
 * the jobs that have ended.
 *
 * Every call to the scheduler runs on a thread of its own over a connection of its own, and fails within
 * `callLimitSeconds` with "the printing system does not answer" when the scheduler is stopped or hung; meanwhile a
 * caller on the window's thread goes on delivering the window's events. Safe to use from several threads at once.
 */
class CupsPrinters final : public Printers
{
public:
    static constexpr double DefaultCallLimitSeconds = 10.0;

    explicit CupsPrinters(double callLimitSeconds = DefaultCallLimitSeconds);
    ~CupsPrinters() override;
    CupsPrinters(const CupsPrinters&) = delete;
    CupsPrinters& operator=(const CupsPrinters&) = delete;

    QStringList deviceNames() override;
    QString defaultPrinter() override;
    QString defaultDestination() override;
    void setDefaultPrinter(const QString& name) override;
    QString userName() override;
    int newestJobId() override;
    QList<PrintJob> jobsAfter(int afterId) override;
    void cancelJob(const QString& queue, int id) override;
    QueueState queueState(const QString& queue) override;
    /** Started as velmorin-printer-guard, beside the program, in a session of its own. */
    std::unique_ptr<DefaultPrinterKeeper> keepDefault(const QString& destination) override;

    /** The queue name behind a device name (a description or a queue name). Throws AppError when unknown. */
    QString queueName(const QString& deviceName);
    /** Why the queue would refuse a job now ("The printer or class does not exist.", "QUEUE is not accepting jobs
        (the reason it was given)"); empty text when it would take one. Throws AppError when the scheduler cannot be
        asked. */
    QString refusal(const QString& queue);

private:
    void givenBack(const QString& userDefault);

    /** What the user's own lpoptions named as the default when defaultDestination() last answered, if it answered
        `destination`; nothing otherwise. */
    std::optional<QString> userDefaultWhenRead(const QString& destination);

    const double m_limit;
    std::mutex m_lock;
    // What defaultDestination() last answered, and what the user's own lpoptions named as the default then.
    std::optional<QString> m_readDestination;
    QString m_readUserDefault;
    std::vector<std::weak_ptr<KeptDefault>> m_kept;
};
