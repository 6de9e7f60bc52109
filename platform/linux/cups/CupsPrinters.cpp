#include "platform/linux/cups/CupsPrinters.h"

#include "platform/AppError.h"
#include "platform/linux/BesideProgram.h"
#include "platform/linux/Spawn.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const PrinterGuardName = "velmorin-printer-guard";

/** The other end of velmorin-printer-guard's input: "done" when we gave the default back ourselves; our end closing
    without it (we have gone) makes the guard give it back. */
class GuardKeeper final : public DefaultPrinterKeeper
{
public:
    GuardKeeper(pid_t guard, int link) : m_guard(guard), m_link(link) {}
    ~GuardKeeper() override
    {
        static const char done[] = "done\n";
        ::send(m_link, done, sizeof done - 1, MSG_NOSIGNAL);
        ::close(m_link);
        // It ends at once on "done"; a guard that does not is not kept waiting for.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_guard, nullptr, WNOHANG) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_guard, SIGKILL);
        ::waitpid(m_guard, nullptr, 0);
    }
    GuardKeeper(const GuardKeeper&) = delete;
    GuardKeeper& operator=(const GuardKeeper&) = delete;

private:
    pid_t m_guard;
    int m_link;
};

// The automation error number that a failing printer call reports.
constexpr int PrinterError = 440;

AppError cupsFailure(const QString& what)
{
    return AppError(PrinterError, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(cupsLastErrorString())));
}

bool failed(const ipp_t* response)
{
    return !response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

/** The destinations of the user, freed on scope exit. */
class Dests final
{
public:
    Dests()
    {
        m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests);
        if (m_count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            throw cupsFailure(QStringLiteral("The printers cannot be read from CUPS"));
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

/** An IPP response, freed on scope exit. */
class Response final
{
public:
    explicit Response(ipp_t* response) : m_response(response) {}
    ~Response() { ippDelete(m_response); }
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;
    ipp_t* get() const { return m_response; }

private:
    ipp_t* m_response;
};

QString deviceName(const cups_dest_t& dest)
{
    const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
    return info && *info ? QString::fromUtf8(info) : QString::fromUtf8(dest.name);
}

QString destinationOf(const cups_dest_t& dest)
{
    QString token = QString::fromUtf8(dest.name);
    if (dest.instance)
        token += QLatin1Char('/') + QString::fromUtf8(dest.instance);
    return token;
}

// A destination exactly ("queue" or "queue/instance"); queue names cannot hold "/", so the first one starts the
// instance.
cups_dest_t* findDestination(Dests& dests, const QString& token)
{
    const qsizetype slash = token.indexOf(QLatin1Char('/'));
    const QByteArray queue = (slash < 0 ? token : token.left(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : token.mid(slash + 1).toUtf8();
    if (queue.isEmpty() || (slash >= 0 && instance.isEmpty()))
        return nullptr;
    return cupsGetDest(queue.constData(), slash < 0 ? nullptr : instance.constData(), dests.count(), dests.data());
}

// The printer itself, not one of the user's saved option sets (instances) of it.
cups_dest_t* findByDeviceName(Dests& dests, const QString& name)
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

// LPDEST, or PRINTER unless it is "lp", makes libcups report that printer as the default, whatever the user saved.
bool environmentNamesDefault()
{
    const char* printer = std::getenv("PRINTER");
    return std::getenv("LPDEST") || (printer && std::strcmp(printer, "lp") != 0);
}

// The destination of the last "Default" line of an lpoptions file; empty when it has none.
QString lpoptionsDefault(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString found;
    while (!f.atEnd()) {
        const QStringList words = QString::fromUtf8(f.readLine()).split(blanks, Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.front().compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
            found = words.at(1);
    }
    return found;
}

// The scheduler's own default queue, asked directly: cupsGetDefault2 would answer with LPDEST too.
QString schedulerDefault()
{
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    const Response response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return {};
    if (failed(response.get()))
        throw cupsFailure(QStringLiteral("The default printer cannot be read from CUPS"));
    ipp_attribute_t* name = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    return name ? QString::fromUtf8(ippGetString(name, 0, nullptr)) : QString();
}

// What the user saved as their default (their lpoptions, then the system's), else the scheduler's default, the way
// libcups picks it when the environment names no printer.
QString savedDefault(Dests& dests)
{
    const char* root = std::getenv("CUPS_SERVERROOT");
    const QString files[] = {QDir::homePath() + QStringLiteral("/.cups/lpoptions"),
                             QString::fromLocal8Bit(root && *root ? root : "/etc/cups") + QStringLiteral("/lpoptions")};
    for (const QString& file : files) {
        const QString token = lpoptionsDefault(file);
        if (!token.isEmpty() && findDestination(dests, token))
            return destinationOf(*findDestination(dests, token));
    }
    return schedulerDefault();
}

PrintJob::State stateOf(int value)
{
    switch (value) {
    case IPP_JSTATE_HELD:
        return PrintJob::State::Held;
    case IPP_JSTATE_PROCESSING:
        return PrintJob::State::Processing;
    case IPP_JSTATE_STOPPED:
        return PrintJob::State::Stopped;
    case IPP_JSTATE_CANCELED:
        return PrintJob::State::Canceled;
    case IPP_JSTATE_ABORTED:
        return PrintJob::State::Aborted;
    case IPP_JSTATE_COMPLETED:
        return PrintJob::State::Completed;
    default:
        return PrintJob::State::Pending;
    }
}

// The queue name at the end of a job-printer-uri (".../printers/NAME" or ".../classes/NAME").
QString queueOfUri(const char* uri)
{
    const QString text = QString::fromUtf8(uri);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// One Get-Jobs over every queue, which-jobs=all; `attributes` are the ones asked for.
ipp_t* getJobs(int firstJobId, const char* const* attributes, int attributeCount)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    if (firstJobId > 1)
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", firstJobId);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", attributeCount, nullptr,
                  attributes);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (failed(response) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        throw cupsFailure(QStringLiteral("The print jobs cannot be read from CUPS"));
    }
    return response;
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

QString CupsPrinters::defaultDestination()
{
    Dests dests;
    // With LPDEST or PRINTER set, libcups marks their printer as the default and ignores the user's own; giving
    // that back at the end of a run would overwrite what the user saved.
    if (environmentNamesDefault())
        return savedDefault(dests);
    for (const cups_dest_t& dest : dests) {
        if (dest.is_default)
            return destinationOf(dest);
    }
    return {};
}

void CupsPrinters::setDefaultPrinter(const QString& name)
{
    Dests dests;
    // An empty name gives back "no default printer", the state a run may have found.
    cups_dest_t* target = nullptr;
    if (!name.isEmpty()) {
        target = findDestination(dests, name);
        if (!target)
            target = findByDeviceName(dests, name);
        if (!target)
            throw AppError(PrinterError, QStringLiteral("The printer name is invalid: %1").arg(name));
    }
    for (cups_dest_t& dest : dests)
        dest.is_default = 0;
    if (target)
        target->is_default = 1;
    if (cupsSetDests2(CUPS_HTTP_DEFAULT, dests.count(), dests.data()) != 0)
        throw cupsFailure(QStringLiteral("%1 cannot be made the default printer").arg(name));
}

QString CupsPrinters::queueName(const QString& deviceName)
{
    Dests dests;
    const cups_dest_t* dest = findByDeviceName(dests, deviceName);
    if (!dest)
        throw AppError(PrinterError, QStringLiteral("The printer name is invalid: %1").arg(deviceName));
    return QString::fromUtf8(dest->name);
}

QString CupsPrinters::userName()
{
    return QString::fromUtf8(cupsUser());
}

int CupsPrinters::newestJobId()
{
    static const char* const attributes[] = {"job-id"};
    const Response response(getJobs(0, attributes, 1));
    int newest = 0;
    for (ipp_attribute_t* attr = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER); attr;
         attr = ippFindNextAttribute(response.get(), "job-id", IPP_TAG_INTEGER))
        newest = std::max(newest, ippGetInteger(attr, 0));
    return newest;
}

QList<PrintJob> CupsPrinters::jobsAfter(int afterId)
{
    static const char* const attributes[] = {"job-id",           "job-state",       "job-printer-uri",
                                             "job-originating-user-name", "job-printer-state-message",
                                             "job-state-reasons", "job-name"};
    const Response response(getJobs(afterId + 1, attributes, int(std::size(attributes))));
    QList<PrintJob> jobs;
    PrintJob job;
    const auto finish = [&] {
        if (job.id > afterId)
            jobs << job;
        job = PrintJob();
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr; attr = ippNextAttribute(response.get())) {
        const char* name = ippGetName(attr);
        if (ippGetGroupTag(attr) != IPP_TAG_JOB || !name) {
            finish(); // a separator between jobs, or the operation group
            continue;
        }
        if (!std::strcmp(name, "job-id"))
            job.id = ippGetInteger(attr, 0);
        else if (!std::strcmp(name, "job-state"))
            job.state = stateOf(ippGetInteger(attr, 0));
        else if (!std::strcmp(name, "job-printer-uri"))
            job.queue = queueOfUri(ippGetString(attr, 0, nullptr));
        else if (!std::strcmp(name, "job-originating-user-name"))
            job.user = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (!std::strcmp(name, "job-name"))
            job.name = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (!std::strcmp(name, "job-printer-state-message"))
            job.message = QString::fromUtf8(ippGetString(attr, 0, nullptr)).trimmed();
        else if (!std::strcmp(name, "job-state-reasons")) {
            for (int i = 0; i < ippGetCount(attr); ++i)
                job.reasons << QString::fromUtf8(ippGetString(attr, i, nullptr));
        }
    }
    finish();
    return jobs;
}

void CupsPrinters::cancelJob(const QString& queue, int id)
{
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), id, 0) > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw cupsFailure(QStringLiteral("Job %1 cannot be cancelled in CUPS").arg(id));
}

std::unique_ptr<DefaultPrinterKeeper> CupsPrinters::keepDefault(const QString& destination)
{
    const QString guard = BesideProgram(QLatin1String(PrinterGuardName));
    if (guard.isEmpty())
        return nullptr;
    // Only we hold our end (close-on-exec: no other child of ours may keep it open after we have gone).
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
        return nullptr;
    const std::string program = QFile::encodeName(guard).toStdString();
    const std::string saved = destination.toLocal8Bit().toStdString();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(saved.c_str()), nullptr};
    int error = 0;
    const pid_t pid = SpawnProgram(argv, environ, link[1], false, &error);
    ::close(link[1]);
    if (pid <= 0) {
        ::close(link[0]);
        return nullptr;
    }
    return std::make_unique<GuardKeeper>(pid, link[0]);
}
