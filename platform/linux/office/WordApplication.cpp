#include "platform/linux/office/WordApplication.h"

#include "platform/AppError.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/office/OfficeBridge.h"
#include "platform/linux/office/OfficeProcess.h"

#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <dlfcn.h>

namespace {

constexpr double QuitGraceSeconds = 5.0;
const char* const ModuleName = "libvelmorin-office-uno.so";

bool sameMember(const QString& member, const char* name)
{
    return member.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

AppError officeFailure(const QString& description)
{
    return AppError(440, description);
}

// The UNO side is loaded on first use, so a machine without LibreOffice still starts the program.
CreateOfficeBridgeFn bridgeFactory()
{
    static std::mutex lock;
    static CreateOfficeBridgeFn create = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (create)
        return create;
    const QString path = OfficeProcess::besideProgram(QLatin1String(ModuleName));
    QString error = QStringLiteral("%1 not found").arg(QLatin1String(ModuleName));
    if (!path.isEmpty()) {
        if (void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
            create = reinterpret_cast<CreateOfficeBridgeFn>(::dlsym(handle, "velmorinCreateOfficeBridge"));
            if (create)
                return create;
            error = QStringLiteral("%1 has no entry point").arg(path);
        } else {
            error = QString::fromLocal8Bit(::dlerror());
        }
    }
    throw AppError(
        429, QStringLiteral("ActiveX component can't create object: LibreOffice is not available (%1)").arg(error));
}

} // namespace

/** What Word.Application, its Documents and its ActiveDocument share: one office and its connection. */
struct OfficeInstance
{
    ~OfficeInstance() { shutdown(); }

    bool alive()
    {
        // The bridge notices a death only when its thread reads the pipe; the process group tells at once.
        return !ended && !bridge->lost() && process.isRunning();
    }

    void requireAlive()
    {
        if (ended)
            throw AppError(ServerGoneError, QStringLiteral("The word processor has been told to quit"));
        if (!alive())
            throw gone();
    }

    AppError gone() const
    {
        return AppError(
            ServerGoneError,
            activeName.isEmpty()
                ? QStringLiteral("The word processor has ended unexpectedly")
                : QStringLiteral("The word processor has ended unexpectedly while working on \"%1\"").arg(activeName));
    }

    // A call that failed because the office went down under it says so; the death may not have reached us yet.
    AppError failure(const QString& description)
    {
        return alive() && bridge->answers() ? officeFailure(description) : gone();
    }

    void shutdown()
    {
        if (ended.exchange(true))
            return;
        if (!bridge) {
            process.stop(0.0);
            return;
        }
        // terminate() can hang on an office that stopped answering; killing the office releases it.
        std::thread terminator([b = bridge.get()] { b->terminate(); });
        process.stop(QuitGraceSeconds);
        terminator.join();
        bridge->disconnect();
    }

    // The queue to print on: the default when the instance was made, as Word's printer is.
    QString printerQueue()
    {
        if (printer.isEmpty()) {
            try {
                printer = printers.defaultDestination().section(QLatin1Char('/'), 0, 0);
            } catch (const AppError& e) {
                throw AppError(PrinterRefusedError,
                               QStringLiteral("The printer to print on cannot be known: %1").arg(e.description()));
            }
            if (printer.isEmpty())
                throw AppError(PrinterRefusedError, QStringLiteral("There is no default printer to print on"));
        }
        return printer;
    }

    // Why the printer would refuse a job now, as a refused print reports it; empty text when it would take one.
    QString refusalOf(const QString& queue)
    {
        try {
            const QString why = printers.refusal(queue);
            return why.isEmpty() ? QString() : QStringLiteral("The printer refused the job: %1").arg(why);
        } catch (const AppError& e) {
            return e.description();
        }
    }

    std::unique_ptr<OfficeBridge> bridge;
    OfficeProcess process;
    CupsPrinters printers;
    QString printer;
    QString activeName; // the document being worked on, for the failure texts
    std::atomic<bool> ended{false};
};

namespace {

class WordDocument final : public AutomationObject
{
public:
    explicit WordDocument(std::shared_ptr<OfficeInstance> instance) : m_instance(std::move(instance)) {}

    Variant get(const QString& member) override
    {
        throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
    }

    Variant call(const QString& member, const QVector<Variant>& args) override
    {
        if (!sameMember(member, "Close"))
            return get(member);
        // The document was opened read-only: whatever SaveChanges says, nothing is saved.
        Q_UNUSED(args);
        OfficeInstance& office = *m_instance;
        office.requireAlive();
        if (!office.bridge->hasDocument())
            throw officeFailure(QStringLiteral("This command is not available because no document is open"));
        try {
            office.bridge->close();
        } catch (const std::exception& e) {
            throw office.failure(
                QStringLiteral("\"%1\" could not be closed: %2").arg(office.activeName, QString::fromUtf8(e.what())));
        }
        office.activeName.clear();
        return {};
    }

private:
    std::shared_ptr<OfficeInstance> m_instance;
};

class WordDocuments final : public AutomationObject
{
public:
    explicit WordDocuments(std::shared_ptr<OfficeInstance> instance) : m_instance(std::move(instance)) {}

    Variant get(const QString& member) override
    {
        throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
    }

    Variant call(const QString& member, const QVector<Variant>& args) override
    {
        if (!sameMember(member, "Open"))
            return get(member);
        const auto* path = args.isEmpty() ? nullptr : std::get_if<QString>(&args.first());
        if (!path || path->isEmpty())
            throw AppError(5, QStringLiteral("Invalid procedure call or argument: Open needs a file name"));
        const bool readOnly =
            args.size() > 2 && !std::holds_alternative<std::monostate>(args[2]) && variantToInt(args[2]) != 0;

        OfficeInstance& office = *m_instance;
        office.requireAlive();
        const QFileInfo file(*path);
        if (!file.exists())
            throw officeFailure(QStringLiteral("\"%1\" could not be opened: the file does not exist").arg(*path));
        if (!file.isFile() || !file.isReadable())
            throw officeFailure(QStringLiteral("\"%1\" could not be opened: it is not a readable file").arg(*path));
        // A proper file URL: the path may hold spaces, quotes, '#', '%' or any letters.
        const QString url = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        try {
            office.bridge->load(url.toStdString(), readOnly);
        } catch (const std::exception& e) {
            throw office.failure(
                QStringLiteral("\"%1\" could not be opened: %2").arg(*path, QString::fromUtf8(e.what())));
        }
        office.activeName = file.fileName();
        return std::make_shared<WordDocument>(m_instance);
    }

private:
    std::shared_ptr<OfficeInstance> m_instance;
};

} // namespace

namespace {

// Ends an office whose start passes its limit, so that a call blocked in it returns; until told to stop, it ends
// whatever office the start has got to since.
class StartWatch final
{
public:
    StartWatch(OfficeProcess& process, double seconds)
        : m_thread([this, &process, seconds] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (m_stopped.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return m_stop; }))
                  return;
              m_fired = true;
              while (!m_stop) {
                  hold.unlock();
                  process.kill();
                  hold.lock();
                  m_stopped.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_stop; });
              }
          })
    {
    }
    ~StartWatch() { stop(); }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    /** True when the limit had passed. */
    bool stop()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_stopped.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stop = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

std::shared_ptr<WordApplication> WordApplication::create(double startLimitSeconds)
{
    const CreateOfficeBridgeFn createBridge = bridgeFactory();
    auto instance = std::make_shared<OfficeInstance>();
    instance->bridge.reset(createBridge());
    // Word prints on the printer that is the default when it starts; one that cannot be read now is read at the
    // first print.
    try {
        instance->printerQueue();
    } catch (const AppError&) {
    }
    const auto started = std::chrono::steady_clock::now();
    StartWatch watch(instance->process, startLimitSeconds);
    const auto tooLate = [&] {
        return AppError(429, QStringLiteral("ActiveX component can't create object: the word processor did not "
                                            "start within %1 seconds")
                                 .arg(startLimitSeconds));
    };
    try {
        instance->process.start();
        const double left =
            startLimitSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        instance->bridge->connect(instance->process.pipeName().toStdString(), std::max(0.0, left),
                                  [office = instance.get()] { return office->process.isRunning(); });
    } catch (const std::exception& e) {
        const bool late = watch.stop();
        instance->shutdown();
        if (late)
            throw tooLate();
        if (dynamic_cast<const AppError*>(&e))
            throw;
        throw AppError(429,
                       QStringLiteral("ActiveX component can't create object: %1").arg(QString::fromUtf8(e.what())));
    }
    if (watch.stop()) {
        instance->shutdown();
        throw tooLate();
    }
    return std::shared_ptr<WordApplication>(new WordApplication(std::move(instance)));
}

WordApplication::WordApplication(std::shared_ptr<OfficeInstance> instance) : m_instance(std::move(instance)) {}

WordApplication::~WordApplication()
{
    // Documents or ActiveDocument objects still held elsewhere must not keep the office alive.
    m_instance->shutdown();
}

Variant WordApplication::get(const QString& member)
{
    OfficeInstance& office = *m_instance;
    if (sameMember(member, "Documents")) {
        office.requireAlive();
        return std::make_shared<WordDocuments>(m_instance);
    }
    if (sameMember(member, "ActiveDocument")) {
        office.requireAlive();
        if (!office.bridge->hasDocument())
            throw officeFailure(QStringLiteral("This command is not available because no document is open"));
        return std::make_shared<WordDocument>(m_instance);
    }
    if (sameMember(member, "BackgroundPrintingStatus")) {
        const OfficeBridge::JobState state = office.bridge ? office.bridge->jobState() : OfficeBridge::JobState::None;
        office.requireAlive();
        if (state == OfficeBridge::JobState::Failed) {
            office.bridge->clearJob();
            // The office says no more than that it failed; the printer can say why.
            const QString why = office.refusalOf(office.printer);
            throw AppError(PrinterRefusedError,
                           why.isEmpty() ? QStringLiteral("Printing \"%1\" failed: the job could not be handed to "
                                                          "the printer")
                                               .arg(office.activeName)
                                         : why);
        }
        return std::int32_t(state == OfficeBridge::JobState::Running ? 1 : 0);
    }
    if (sameMember(member, "BackgroundSavingStatus")) {
        office.requireAlive();
        return std::int32_t(0);
    }
    throw AppError(438, QStringLiteral("Object doesn't support this property or method: %1").arg(member));
}

Variant WordApplication::call(const QString& member, const QVector<Variant>& args)
{
    OfficeInstance& office = *m_instance;
    if (sameMember(member, "PrintOut")) {
        // Background or not, the run polls BackgroundPrintingStatus until the job has spooled.
        Q_UNUSED(args);
        office.requireAlive();
        if (!office.bridge->hasDocument())
            throw officeFailure(QStringLiteral("This command is not available because no document is open"));
        const QString queue = office.printerQueue();
        // A queue that has gone or rejects jobs: the office would not say so, and one that has gone would lose the
        // job without a word.
        if (const QString why = office.refusalOf(queue); !why.isEmpty())
            throw AppError(PrinterRefusedError, why);
        try {
            office.bridge->print(queue.toStdString());
        } catch (const std::exception& e) {
            throw office.failure(
                QStringLiteral("\"%1\" could not be printed: %2").arg(office.activeName, QString::fromUtf8(e.what())));
        }
        return {};
    }
    if (sameMember(member, "quit")) {
        office.shutdown();
        return {};
    }
    return get(member);
}

pid_t WordApplication::officeProcessGroup() const
{
    return m_instance->process.pid();
}

void WordApplication::terminateServer()
{
    m_instance->process.kill();
}

QString WordApplication::officeProfile() const
{
    return m_instance->process.profilePath();
}

void registerWordAutomation(AutomationFactory& factory, double startLimitSeconds)
{
    factory.registerProgId(QStringLiteral("Word.Application"),
                           [startLimitSeconds] { return WordApplication::create(startLimitSeconds); });
}
