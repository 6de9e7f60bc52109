#pragma once

#include "fakes/FakeDialogs.h"
#include "platform/Automation.h"
#include "platform/Clock.h"
#include "platform/Printers.h"
#include "platform/RandomSource.h"
#include "platform/RegistryStore.h"
#include "platform/Services.h"
#include "platform/SettingsStore.h"
#include "platform/linux/files/PosixFileSystem.h"
#include "platform/Shell.h"
#include "platform/SkinControl.h"
#include "platform/ShellFolders.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

/** Settings in memory; `failWrites` makes every write throw as an unwritable store would. */
class MemorySettings final : public SettingsStore
{
public:
    std::optional<QString> read(const QString& app, const QString& section, const QString& key) override;
    void write(const QString& app, const QString& section, const QString& key, const QString& value) override;
    /** Values of the program's section by key. */
    QMap<QString, QString> values;
    QStringList writes; // "key=value" in order
    bool failWrites = false;
};

/** A clock that tests set; each read of either clock advances that clock by `step`. */
class FakeClock final : public Clock
{
public:
    double secondsSinceMidnight() override;
    double monotonicSeconds() override;
    double now = 36000.0;
    double monotonic = 1000.0;
    double step = 0.0;
};

class FakeRandom final : public RandomSource
{
public:
    void randomize(double seed) override { seeds << seed; }
    double next() override { return value; }
    double value = 0.5;
    QList<double> seeds;
};

/** A program that a FakeShell started for watching: it ends with `exitCode` once `endsAfterPolls` looks at it have
    passed (never while that is negative), unless it is killed first. */
class FakeChildProcess final : public ChildProcess
{
public:
    bool hasEnded() override;
    int exitCode() override { return killed ? -1 : exit; }
    QString errorOutput() override { return error; }
    void kill() override { killed = true; }

    int endsAfterPolls = 0;
    int exit = 0;
    QString error;
    bool killed = false;
    int polls = 0;
};

class FakeShell final : public Shell
{
public:
    bool open(const QString& urlOrPath) override
    {
        opened << urlOrPath;
        return true;
    }
    void startProcess(const QStringList& argv) override;
    std::unique_ptr<ChildProcess> startWatchedProcess(const QStringList& argv) override;
    QStringList opened;
    QList<QStringList> started;
    bool failStart = false;
    /** Runs for every started program (a test's stand-in for what the program does). */
    std::function<void(const QStringList&)> onStart;
    /** How the next watched programs behave; each started one is kept here (shared) so that tests can look. */
    FakeChildProcess watched;
    QList<std::shared_ptr<FakeChildProcess>> children;
};

class FakeShellFolders final : public ShellFolders
{
public:
    QString specialFolderPath(int id) override { return id == 0 ? desktop : QString(); }
    QString desktop = QStringLiteral("/home/user1/Desktop");
};

/** Printers in memory, with no print jobs; every call is logged ("default", "set:NAME", "list"). */
class FakePrinters final : public Printers
{
public:
    QStringList deviceNames() override;
    QString defaultPrinter() override;
    QString defaultDestination() override;
    void setDefaultPrinter(const QString& name) override;
    QString userName() override { return QStringLiteral("user1"); }
    int newestJobId() override { return 0; }
    QList<PrintJob> jobsAfter(int) override { return {}; }
    void cancelJob(const QString& queue, int id) override;

    QStringList names{QStringLiteral("Office Laser"), QStringLiteral("Tamberlyn PDF Writer")};
    /** The queue names, which setDefaultPrinter accepts as well as the device names. */
    QStringList queues{QStringLiteral("Office_Laser"), QStringLiteral("Tamberlyn_PDF_Writer")};
    /** The default as last set (a device name or a queue name). */
    QString current = QStringLiteral("Office Laser");
    QStringList calls;
    bool failList = false;
    bool failDefault = false;
};

/** A registry in memory, keyed "HIVE\\key" → value name → data; calls are logged. */
class MemoryRegistry final : public RegistryStore
{
public:
    long createKey(Hive hive, const QString& subKey, RegKey* key) override;
    long openKey(Hive hive, const QString& subKey, RegKey* key) override;
    long setStringValue(RegKey key, const QString& valueName, const QString& data) override;
    long queryValue(RegKey key, const QString& subKey, QString* data) override;
    long deleteValue(RegKey key, const QString& valueName) override;
    long deleteKey(Hive hive, const QString& subKey) override;
    long closeKey(RegKey key) override;

    static QString path(Hive hive, const QString& subKey);
    QMap<QString, QMap<QString, QString>> keys;
    QStringList calls;

private:
    QHash<RegKey, QString> m_open;
    RegKey m_next = 1;
};

/** A skin control that accepts every call and records it as "dispId:kind". */
class AcceptingSkin final : public SkinControl
{
public:
    Variant invoke(int dispId, DispatchKind kind, const QVector<Variant>& args) override;
    QStringList calls;
};

/** A "Word.Application" that is created and quits without a word, so that the start-up check passes. */
class QuietWord final : public AutomationObject
{
public:
    Variant get(const QString&) override { return {}; }
    Variant call(const QString&, const QVector<Variant>&) override { return {}; }
};

/** Every fake, wired into one Services (the file system is the real one: tests use temporary folders). */
struct FakeServices
{
    FakeServices();
    MemorySettings settings;
    MemoryRegistry registry;
    FakePrinters printers;
    AutomationFactory automation;
    FakeDialogs dialogs;
    FakeShell shell;
    FakeShellFolders shellFolders;
    FakeClock clock;
    FakeRandom random;
    AcceptingSkin skin;
    PosixFileSystem fileSystem;
    Services services;
};
