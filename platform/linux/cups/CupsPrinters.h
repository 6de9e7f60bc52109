#pragma once

#include "platform/Printers.h"

/** Printers over libcups. (stub until the printer work lands) */
class CupsPrinters final : public Printers
{
public:
    QStringList deviceNames() override { return {}; }
    QString defaultPrinter() override { return {}; }
    void setDefaultPrinter(const QString&) override {}
    int pendingJobs(const QString&) override { return 0; }
};
