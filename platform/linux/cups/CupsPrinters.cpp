#include "platform/linux/cups/CupsPrinters.h"

#include "platform/AppError.h"
#include "platform/linux/BesideProgram.h"
#include "platform/linux/Spawn.h"
#include "platform/linux/cups/CupsCall.h"
#include "platform/linux/cups/UserDefault.h"

#include <QFile>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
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

/** A default that a keeper holds: what the user's own lpoptions is to name again, and whether it does so now. */
struct KeptDefault
{
    explicit KeptDefault(QString userDefault) : userDefault(std::move(userDefault)) {}
    const QString userDefault;
    std::atomic<bool> givenBack{false};
};

namespace {

const char* const PrinterGuardName = "velmorin-printer-guard";

/** The other end of velmorin-printer-guard's input: "done" once the default has been given back; our end closing
    without it makes the guard give it back, as when we have gone. */
class GuardKeeper final : public DefaultPrinterKeeper
{
public:
    GuardKeeper(pid_t guard, int link, std::shared_ptr<KeptDefault> kept)
        : m_guard(guard), m_link(link), m_kept(std::move(kept))
    {
    }
    ~GuardKeeper() override
    {
        if (!m_kept->givenBack.load()) {
            // The default is not back: the guard gives it back now, and is let finish however long that takes.
            ::close(m_link);
            std::thread([guard = m_guard] { ::waitpid(guard, nullptr, 0); }).detach();
            return;
        }
        static const char done[] = "done\n";
        ::send(m_link, done, sizeof done - 1, MSG_NOSIGNAL);
        ::close(m_link);
        // It ends at once on "done"; a guard that does not is not kept waiting for. Ours to reap: its id is its own
        // until then.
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
    std::shared_ptr<KeptDefault> m_kept;
};

const QString ReadPrinters = QStringLiteral("The printers cannot be read from CUPS");
const QString ReadDefault = QStringLiteral("The default printer cannot be read from CUPS");
const QString ReadJobs = QStringLiteral("The print jobs cannot be read from CUPS");

bool failed(const ipp_t* response)
{
    return !response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

/** Runs `ask` on the scheduler within the limit (see AskScheduler) and hands back its answer. */
template <typename T, typename Ask> T askScheduler(const QString& what, double limitSeconds, Ask ask)
{
    auto answer = std::make_shared<T>(); // the asking thread may outlive our wait
    AskScheduler(what, limitSeconds, [answer, ask](http_t* http) { *answer = ask(http); });
    return std::move(*answer);
}

/** The destinations of the user, freed on scope exit. */
class Dests final
{
public:
    explicit Dests(http_t* http)
    {
        m_count = cupsGetDests2(http, &m_dests);
        if (m_count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            throw CupsFailure(ReadPrinters);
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

// The scheduler's own default queue, asked directly: cupsGetDefault2 would answer with LPDEST too.
QString schedulerDefault(http_t* http)
{
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    const Response response(cupsDoRequest(http, request, "/"));
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return {};
    if (failed(response.get()))
        throw CupsFailure(ReadDefault);
    ipp_attribute_t* name = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    return name ? QString::fromUtf8(ippGetString(name, 0, nullptr)) : QString();
}

// What the user saved as their default (their lpoptions, then the system's), else the scheduler's default, the way
// libcups picks it when the environment names no printer.
QString savedDefault(http_t* http, Dests& dests)
{
    const char* root = std::getenv("CUPS_SERVERROOT");
    const QString files[] = {UserLpoptionsPath(),
                             QString::fromLocal8Bit(root && *root ? root : "/etc/cups") + QStringLiteral("/lpoptions")};
    for (const QString& file : files) {
        const QString token = LpoptionsDefault(file);
        if (!token.isEmpty() && findDestination(dests, token))
            return destinationOf(*findDestination(dests, token));
    }
    return schedulerDefault(http);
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
ipp_t* getJobs(http_t* http, int firstJobId, const char* const* attributes, int attributeCount)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    if (firstJobId > 1)
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", firstJobId);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", attributeCount, nullptr,
                  attributes);
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (failed(response) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        throw CupsFailure(ReadJobs);
    }
    return response;
}

QList<PrintJob> readJobs(ipp_t* response, int afterId)
{
    QList<PrintJob> jobs;
    PrintJob job;
    const auto finish = [&] {
        if (job.id > afterId)
            jobs << job;
        job = PrintJob();
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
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

} // namespace

CupsPrinters::CupsPrinters(double callLimitSeconds) : m_limit(callLimitSeconds) {}

CupsPrinters::~CupsPrinters() = default;

QStringList CupsPrinters::deviceNames()
{
    return askScheduler<QStringList>(ReadPrinters, m_limit, [](http_t* http) {
        Dests dests(http);
        QStringList names;
        for (const cups_dest_t& dest : dests) {
            if (!dest.instance)
                names << deviceName(dest);
        }
        return names;
    });
}

QString CupsPrinters::defaultPrinter()
{
    return askScheduler<QString>(ReadDefault, m_limit, [](http_t* http) {
        Dests dests(http);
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
        return QString();
    });
}

QString CupsPrinters::defaultDestination()
{
    // What the user's own file holds is what giving this default back will put there again.
    const QString userDefault = LpoptionsDefault(UserLpoptionsPath());
    const auto remember = [&](const QString& destination) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_readDestination = destination;
        m_readUserDefault = userDefault;
    };
    QString destination;
    try {
        destination = askScheduler<QString>(ReadDefault, m_limit, [](http_t* http) {
            Dests dests(http);
            // With LPDEST or PRINTER set, libcups marks their printer as the default and ignores the user's own;
            // giving that back at the end of a run would overwrite what the user saved.
            if (environmentNamesDefault())
                return savedDefault(http, dests);
            for (const cups_dest_t& dest : dests) {
                if (dest.is_default)
                    return destinationOf(dest);
            }
            return QString();
        });
    } catch (const AppError&) {
        remember(QString()); // the empty text that a failed read hands on gives back the user's file all the same
        throw;
    }
    remember(destination);
    return destination;
}

void CupsPrinters::setDefaultPrinter(const QString& name)
{
    const std::optional<QString> read = userDefaultWhenRead(name);
    QString userDefault = read.value_or(name);
    // An empty name gives back "no default printer", the state a run may have found.
    if (!read && !name.isEmpty()) {
        userDefault = askScheduler<QString>(ReadPrinters, m_limit, [name](http_t* http) {
            Dests dests(http);
            cups_dest_t* target = findDestination(dests, name);
            if (!target)
                target = findByDeviceName(dests, name);
            if (!target)
                throw AppError(PrinterError, QStringLiteral("The printer name is invalid: %1").arg(name));
            return destinationOf(*target);
        });
    }
    WriteUserDefault(userDefault);
    givenBack(userDefault);
}

std::optional<QString> CupsPrinters::userDefaultWhenRead(const QString& destination)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_readDestination != destination)
        return std::nullopt;
    return m_readUserDefault;
}

void CupsPrinters::givenBack(const QString& userDefault)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::erase_if(m_kept, [](const std::weak_ptr<KeptDefault>& k) { return k.expired(); });
    for (const std::weak_ptr<KeptDefault>& weak : m_kept) {
        if (const std::shared_ptr<KeptDefault> kept = weak.lock();
            kept && SameDestination(kept->userDefault, userDefault))
            kept->givenBack = true;
    }
}

QString CupsPrinters::queueName(const QString& deviceName)
{
    return askScheduler<QString>(ReadPrinters, m_limit, [deviceName](http_t* http) {
        Dests dests(http);
        const cups_dest_t* dest = findByDeviceName(dests, deviceName);
        if (!dest)
            throw AppError(PrinterError, QStringLiteral("The printer name is invalid: %1").arg(deviceName));
        return QString::fromUtf8(dest->name);
    });
}

QueueState CupsPrinters::queueState(const QString& queue)
{
    const QString what = QStringLiteral("The printer %1 cannot be asked in CUPS").arg(queue);
    return askScheduler<QueueState>(what, m_limit, [queue, what](http_t* http) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         queue.toUtf8().constData());
        static const char* const attributes[] = {"printer-is-accepting-jobs", "printer-state", "printer-state-message"};
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(attributes)),
                      nullptr, attributes);
        const Response response(cupsDoRequest(http, request, "/"));
        if (!response.get() && httpError(http) != 0)
            throw CupsFailure(what);
        QueueState state;
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
            state.exists = false;
            state.accepting = false;
            state.message = QString::fromUtf8(cupsLastErrorString());
            return state;
        }
        if (ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
            state.accepting = ippGetBoolean(accepting, 0);
        if (ipp_attribute_t* printerState = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
            state.stopped = ippGetInteger(printerState, 0) == IPP_PSTATE_STOPPED;
        if (ipp_attribute_t* message = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
            state.message = QString::fromUtf8(ippGetString(message, 0, nullptr)).trimmed();
        return state;
    });
}

QString CupsPrinters::refusal(const QString& queue)
{
    const QueueState state = queueState(queue);
    if (!state.exists)
        return state.message; // "The printer or class does not exist."
    if (state.accepting)
        return QString();
    return state.message.isEmpty() ? QStringLiteral("%1 is not accepting jobs").arg(queue)
                                   : QStringLiteral("%1 is not accepting jobs (%2)").arg(queue, state.message);
}

QString CupsPrinters::userName()
{
    return QString::fromUtf8(cupsUser());
}

int CupsPrinters::newestJobId()
{
    return askScheduler<int>(ReadJobs, m_limit, [](http_t* http) {
        static const char* const attributes[] = {"job-id"};
        const Response response(getJobs(http, 0, attributes, 1));
        int newest = 0;
        for (ipp_attribute_t* attr = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER); attr;
             attr = ippFindNextAttribute(response.get(), "job-id", IPP_TAG_INTEGER))
            newest = std::max(newest, ippGetInteger(attr, 0));
        return newest;
    });
}

QList<PrintJob> CupsPrinters::jobsAfter(int afterId)
{
    return askScheduler<QList<PrintJob>>(ReadJobs, m_limit, [afterId](http_t* http) {
        static const char* const attributes[] = {"job-id",
                                                 "job-state",
                                                 "job-printer-uri",
                                                 "job-originating-user-name",
                                                 "job-printer-state-message",
                                                 "job-state-reasons",
                                                 "job-name"};
        const Response response(getJobs(http, afterId + 1, attributes, int(std::size(attributes))));
        return readJobs(response.get(), afterId);
    });
}

void CupsPrinters::cancelJob(const QString& queue, int id)
{
    const QString what = QStringLiteral("Job %1 cannot be cancelled in CUPS").arg(id);
    askScheduler<bool>(what, m_limit, [queue, id, what](http_t* http) {
        if (cupsCancelJob2(http, queue.toUtf8().constData(), id, 0) > IPP_STATUS_OK_EVENTS_COMPLETE)
            throw CupsFailure(what);
        return true;
    });
}

std::unique_ptr<DefaultPrinterKeeper> CupsPrinters::keepDefault(const QString& destination)
{
    // What the user's own lpoptions is to name again: what it named when this default was read.
    const QString userDefault = userDefaultWhenRead(destination).value_or(destination);
    const QString guard = BesideProgram(QLatin1String(PrinterGuardName));
    if (guard.isEmpty())
        return nullptr;
    // Only we hold our end (close-on-exec: no other child of ours may keep it open after we have gone).
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
        return nullptr;
    const std::string program = QFile::encodeName(guard).toStdString();
    const std::string saved = userDefault.toLocal8Bit().toStdString();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(saved.c_str()), nullptr};
    int error = 0;
    // A session of its own: what ends our process group, or our terminal, leaves it to act.
    const pid_t pid = SpawnProgram(argv, environ, link[1], SpawnPlace::NewSession, &error);
    ::close(link[1]);
    if (pid <= 0) {
        ::close(link[0]);
        return nullptr;
    }
    auto kept = std::make_shared<KeptDefault>(userDefault);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_kept.push_back(kept);
    }
    return std::make_unique<GuardKeeper>(pid, link[0], std::move(kept));
}
