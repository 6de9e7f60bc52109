/*
 * Implements the in-memory fakes that tests use in place of the platform services: settings, a
 * clock, a shell with its watched children, printers, a registry and a skin control. Most fakes
 * append each call to a public log (writes, started, calls) that tests read back, and several
 * throw AppError once a test sets a fail flag. The registry tracks open handles in m_open, so
 * value calls work only between openKey or createKey and closeKey. FakeServices points every field
 * of its Services at its own members, so that Services is valid only while the struct lives.
 */
#include "fakes/FakeServices.h"

#include "util/Settings.h"

std::optional<QString> MemorySettings::read(const QString& app, const QString& section, const QString& key)
{
    // Only the address named by SettingsApp and SettingsSection is stored; any other address reads
    // as absent, whereas write throws for it.
    if (app != SettingsApp || section != SettingsSection || !values.contains(key))
        return std::nullopt;
    return values.value(key);
}

void MemorySettings::write(const QString& app, const QString& section, const QString& key, const QString& value)
{
    // failWrites is checked before the address, so a failing store throws error 75 even for a
    // wrong address and records nothing.
    if (failWrites)
        throw AppError(75, QStringLiteral("Path/File access error"));
    if (app != SettingsApp || section != SettingsSection)
        throw AppError(5, QStringLiteral("unexpected settings address"));
    values.insert(key, value);
    // Key K with value V is logged as "K=V", after the value is stored.
    writes << key + QLatin1Char('=') + value;
}

double FakeClock::secondsSinceMidnight()
{
    // The value before advancing is returned, so the first read gives `now` itself; with now
    // 86399.5 and step 1 the read returns 86399.5 and leaves now at 0.5, wrapping at midnight.
    const double t = now;
    now += step;
    if (now >= 86400.0)
        now -= 86400.0;
    return t;
}

double FakeClock::monotonicSeconds()
{
    // Unlike secondsSinceMidnight this clock never wraps.
    const double t = monotonic;
    monotonic += step;
    return t;
}

void FakeShell::startProcess(const QStringList& argv)
{
    // The argv is logged before failStart is checked, so a refused start still appears in
    // `started`, while onStart runs only for starts that succeed.
    started << argv;
    if (failStart)
        throw AppError(53, QStringLiteral("File not found"));
    if (onStart)
        onStart(argv);
}

std::unique_ptr<ChildProcess> FakeShell::startWatchedProcess(const QStringList& argv)
{
    startProcess(argv);
    // The child is copied from the `watched` template as it stands now, so changing `watched`
    // later affects only later starts.
    auto child = std::make_shared<FakeChildProcess>(watched);
    children << child;
    // The caller owns its handle; the test keeps looking at the same program through `children`.
    class Handle final : public ChildProcess
    {
    public:
        explicit Handle(std::shared_ptr<FakeChildProcess> child) : m_child(std::move(child)) {}
        // Each call goes to the shared child, so polls made through the handle show up in the
        // test's entry in `children`.
        bool hasEnded() override { return m_child->hasEnded(); }
        int exitCode() override { return m_child->exitCode(); }
        QString errorOutput() override { return m_child->errorOutput(); }
        void kill() override { m_child->kill(); }

    private:
        std::shared_ptr<FakeChildProcess> m_child;
    };
    return std::make_unique<Handle>(child);
}

bool FakeChildProcess::hasEnded()
{
    // Every call counts as a look, even after a kill; with endsAfterPolls 2, calls one and two
    // return false and call three returns true, with 0 the first call ends, and a negative value
    // ends only by kill.
    ++polls;
    return killed || (endsAfterPolls >= 0 && polls > endsAfterPolls);
}

QStringList FakePrinters::deviceNames()
{
    // Logged before the failure check, so a failing list still shows "list".
    calls << QStringLiteral("list");
    if (failList)
        throw AppError(440, QStringLiteral("The printer list cannot be read"));
    return names;
}

QString FakePrinters::defaultPrinter()
{
    calls << QStringLiteral("default");
    if (failDefault)
        throw AppError(440, QStringLiteral("No default printer could be read"));
    return current;
}

QString FakePrinters::defaultDestination()
{
    // Goes through defaultPrinter, so it also logs "default" and honours failDefault.
    return defaultPrinter();
}

void FakePrinters::setDefaultPrinter(const QString& name)
{
    calls << QStringLiteral("set:") + name;
    // An empty name clears the default unchecked; a name in neither names nor queues is logged but
    // leaves current unchanged.
    if (!name.isEmpty() && !names.contains(name) && !queues.contains(name))
        throw AppError(440, QStringLiteral("Printer not found: %1").arg(name));
    current = name;
}

void FakePrinters::cancelJob(const QString& queue, int id)
{
    calls << QStringLiteral("cancel:%1-%2").arg(queue).arg(id);
}

QString MemoryRegistry::path(Hive hive, const QString& subKey)
{
    // Only CurrentUser maps to "HKCU\\"; every other hive gives "HKCR\\".
    return (hive == Hive::CurrentUser ? QStringLiteral("HKCU\\") : QStringLiteral("HKCR\\")) + subKey;
}

long MemoryRegistry::createKey(Hive hive, const QString& subKey, RegKey* key)
{
    const QString p = path(hive, subKey);
    calls << QStringLiteral("create:") + p;
    // An existing key keeps its values; each call hands out a fresh handle, so two handles may
    // name one key.
    if (!keys.contains(p))
        keys.insert(p, {});
    *key = m_next++;
    m_open.insert(*key, p);
    return RegOk;
}

long MemoryRegistry::openKey(Hive hive, const QString& subKey, RegKey* key)
{
    const QString p = path(hive, subKey);
    calls << QStringLiteral("open:") + p;
    // A missing key gets no handle and *key is left untouched.
    if (!keys.contains(p))
        return RegFileNotFound;
    *key = m_next++;
    m_open.insert(*key, p);
    return RegOk;
}

long MemoryRegistry::setStringValue(RegKey key, const QString& valueName, const QString& data)
{
    if (!m_open.contains(key))
        return RegInvalidHandle;
    calls << QStringLiteral("set:") + valueName + QLatin1Char('=') + data;
    // operator[] inserts, so writing through a handle whose key deleteKey removed recreates that
    // key.
    keys[m_open.value(key)].insert(valueName, data);
    return RegOk;
}

long MemoryRegistry::queryValue(RegKey key, const QString& subKey, QString* data)
{
    if (!m_open.contains(key))
        return RegInvalidHandle;
    QString p = m_open.value(key);
    // A handle on "HKCU\\A" with subKey "B" reads "HKCU\\A\\B"; only the unnamed default value is
    // returned.
    if (!subKey.isEmpty())
        p += QLatin1Char('\\') + subKey;
    calls << QStringLiteral("query:") + p;
    if (!keys.contains(p) || !keys.value(p).contains(QString()))
        return RegFileNotFound;
    *data = keys.value(p).value(QString());
    return RegOk;
}

long MemoryRegistry::deleteValue(RegKey key, const QString& valueName)
{
    if (!m_open.contains(key))
        return RegInvalidHandle;
    calls << QStringLiteral("delete:") + valueName;
    // remove returns the count removed, so zero means the value did not exist.
    return keys[m_open.value(key)].remove(valueName) ? RegOk : RegFileNotFound;
}

long MemoryRegistry::deleteKey(Hive hive, const QString& subKey)
{
    const QString p = path(hive, subKey);
    calls << QStringLiteral("deletekey:") + p;
    bool found = false;
    for (auto it = keys.begin(); it != keys.end();) {
        // Matches the key and everything below it, case-insensitively; the added separator keeps
        // "HKCU\\AB" when "HKCU\\A" is deleted. Handles on removed keys stay in m_open.
        const bool below = it.key().compare(p, Qt::CaseInsensitive) == 0 ||
                           it.key().startsWith(p + QLatin1Char('\\'), Qt::CaseInsensitive);
        found = found || below;
        // erase returns the following iterator, so advancing only when nothing was erased skips no
        // entry.
        it = below ? keys.erase(it) : std::next(it);
    }
    return found ? RegOk : RegFileNotFound;
}

long MemoryRegistry::closeKey(RegKey key)
{
    calls << QStringLiteral("close");
    // Logged even for an unknown handle; closing the same handle twice fails the second time.
    return m_open.remove(key) ? RegOk : RegInvalidHandle;
}

Variant AcceptingSkin::invoke(int dispId, DispatchKind kind, const QVector<Variant>&)
{
    calls << QStringLiteral("%1:%2").arg(dispId).arg(int(kind));
    // Every call gets the same 32-bit zero, whatever dispId or kind.
    return std::int32_t(0);
}

FakeServices::FakeServices()
{
    services.skin = &skin;
    services.fileSystem = &fileSystem;
    services.settings = &settings;
    services.registry = &registry;
    services.printers = &printers;
    services.automation = &automation;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.shellFolders = &shellFolders;
    services.clock = &clock;
    services.random = &random;
    services.programFolder = QStringLiteral("/opt/velmorin");
}
