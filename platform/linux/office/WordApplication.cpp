#include "platform/linux/office/WordApplication.h"

#include "platform/AppError.h"
#include "platform/linux/office/OfficeBridge.h"
#include "platform/linux/office/OfficeProcess.h"

#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <dlfcn.h>

namespace {

constexpr double ConnectSeconds = 60.0;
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

    std::unique_ptr<OfficeBridge> bridge;
    OfficeProcess process;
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

std::shared_ptr<WordApplication> WordApplication::create()
{
    const CreateOfficeBridgeFn createBridge = bridgeFactory();
    auto instance = std::make_shared<OfficeInstance>();
    instance->bridge.reset(createBridge());
    instance->process.start();
    try {
        instance->bridge->connect(instance->process.pipeName().toStdString(), ConnectSeconds,
                                  [office = instance.get()] { return office->process.isRunning(); });
    } catch (const std::exception& e) {
        instance->shutdown();
        throw AppError(429,
                       QStringLiteral("ActiveX component can't create object: %1").arg(QString::fromUtf8(e.what())));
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
            throw officeFailure(QStringLiteral("Printing \"%1\" failed: the job could not be handed to the printer")
                                    .arg(office.activeName));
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
        try {
            office.bridge->print();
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

void registerWordAutomation(AutomationFactory& factory)
{
    factory.registerProgId(QStringLiteral("Word.Application"), [] { return WordApplication::create(); });
}
