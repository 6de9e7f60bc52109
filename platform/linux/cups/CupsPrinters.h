#pragma once

#include "platform/Printers.h"

/**
 * Printers over libcups. The list and the default come from cupsGetDests2, so the user's own default
 * (lpoptions) wins over the server's; setting the default writes the user's lpoptions, as `lpoptions -d` does.
 * Jobs are read with Get-Jobs (which-jobs=all), which also returns the jobs that have ended.
 */
class CupsPrinters final : public Printers
{
public:
    CupsPrinters() = default;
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
    /** Started as velmorin-printer-guard, beside the program. */
    std::unique_ptr<DefaultPrinterKeeper> keepDefault(const QString& destination) override;

    /** The queue name behind a device name (a description or a queue name). Throws AppError when unknown. */
    QString queueName(const QString& deviceName);
};
