#include "platform/linux/cups/CupsPrinters.h"

#include "platform/AppError.h"

#include <cups/cups.h>

namespace {

// The automation error number that a failing printer call reports.
constexpr int PrinterError = 440;

/** The destinations of the user, freed on scope exit. */
class Dests final
{
public:
    Dests()
    {
        m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests);
        if (m_count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            throw AppError(PrinterError, QStringLiteral("The printers cannot be read from CUPS: %1")
                                             .arg(QString::fromUtf8(cupsLastErrorString())));
    }
    ~Dests() { cupsFreeDests(m_count, m_dests); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;

    cups_dest_t* begin() { return m_dests; }
    cups_dest_t* end() { return m_dests + m_count; }
    int count() const { return m_count; }
    cups_dest_t* data() { return m_dests; }

private:
    cups_dest_t* m_dests = nullptr;
    int m_count = 0;
};

QString deviceName(const cups_dest_t& dest)
{
    const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
    return info && *info ? QString::fromUtf8(info) : QString::fromUtf8(dest.name);
}

// The printer itself, not one of the user's saved option sets (instances) of it.
cups_dest_t* findPrinter(Dests& dests, const QString& name)
{
    for (cups_dest_t& dest : dests) {
        if (!dest.instance && deviceName(dest) == name)
            return &dest;
    }
    for (cups_dest_t& dest : dests) {
        if (!dest.instance && QString::fromUtf8(dest.name) == name)
            return &dest;
    }
    return nullptr;
}

} // namespace

QStringList CupsPrinters::deviceNames()
{
    Dests dests;
    QStringList names;
    for (const cups_dest_t& dest : dests) {
        if (!dest.instance)
            names << deviceName(dest);
    }
    return names;
}

QString CupsPrinters::defaultPrinter()
{
    Dests dests;
    for (const cups_dest_t& dest : dests) {
        if (!dest.is_default)
            continue;
        if (!dest.instance)
            return deviceName(dest);
        // A default instance prints on its printer.
        if (const cups_dest_t* printer = cupsGetDest(dest.name, nullptr, dests.count(), dests.data()))
            return deviceName(*printer);
        return QString::fromUtf8(dest.name);
    }
    return {};
}

void CupsPrinters::setDefaultPrinter(const QString& deviceName)
{
    Dests dests;
    // An empty name gives back "no default printer", the state a run may have found.
    cups_dest_t* target = deviceName.isEmpty() ? nullptr : findPrinter(dests, deviceName);
    if (!target && !deviceName.isEmpty())
        throw AppError(PrinterError, QStringLiteral("The printer name is invalid: %1").arg(deviceName));
    for (cups_dest_t& dest : dests)
        dest.is_default = 0;
    if (target)
        target->is_default = 1;
    if (cupsSetDests2(CUPS_HTTP_DEFAULT, dests.count(), dests.data()) != 0)
        throw AppError(PrinterError, QStringLiteral("%1 cannot be made the default printer: %2")
                                         .arg(deviceName, QString::fromUtf8(cupsLastErrorString())));
}

QString CupsPrinters::queueName(const QString& deviceName)
{
    Dests dests;
    const cups_dest_t* dest = findPrinter(dests, deviceName);
    if (!dest)
        throw AppError(PrinterError, QStringLiteral("The printer name is invalid: %1").arg(deviceName));
    return QString::fromUtf8(dest->name);
}

int CupsPrinters::pendingJobs(const QString& deviceName)
{
    const QByteArray queue = queueName(deviceName).toUtf8();
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count < 0 ? 0 : count, jobs);
    if (count < 0)
        throw AppError(PrinterError, QStringLiteral("The jobs of %1 cannot be read from CUPS: %2")
                                         .arg(deviceName, QString::fromUtf8(cupsLastErrorString())));
    return count;
}
