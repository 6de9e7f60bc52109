/*
 * Builds one instance of each concrete Linux service inside a single heap-allocated Owned block
 * and publishes plain pointers to them in the Services table that services() hands out. Those
 * pointers stay valid only while this LinuxServices object lives, since Owned is released with it.
 */
#include "platform/linux/LinuxServices.h"

#include "platform/Automation.h"
#include "platform/linux/DesktopShell.h"
#include "platform/linux/QSettingsStore.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "platform/linux/cups/WScriptNetwork.h"
#include "platform/linux/files/PosixFileSystem.h"
#include "platform/linux/office/WordApplication.h"
#include "registry/FileRegistryStore.h"

// Holds every service by value, so one allocation creates them all and one destruction ends them,
// in reverse order of declaration.
struct LinuxServices::Owned
{
    QSettingsStore settings;
    FileRegistryStore registry;
    CupsPrinters printers;
    AutomationFactory automation;
    QtDialogs dialogs;
    DesktopShell shell;
    PosixFileSystem fileSystem;
    StandardShellFolders shellFolders;
    SystemClock clock;
    SystemRandom random;
};

LinuxServices::LinuxServices(const QString& programFolder) : m_owned(std::make_unique<Owned>())
{
    Owned& o = *m_owned;
    // The program writes only the printer's steering, which lives as long as a run; a flush to the disk per value
    // would cost more than the printing.
    o.registry.setWritesToDisk(false);
    registerNetworkAutomation(o.automation, o.printers);
    registerWordAutomation(o.automation);
    m_services.settings = &o.settings;
    m_services.registry = &o.registry;
    m_services.printers = &o.printers;
    m_services.automation = &o.automation;
    m_services.dialogs = &o.dialogs;
    m_services.shell = &o.shell;
    m_services.fileSystem = &o.fileSystem;
    m_services.shellFolders = &o.shellFolders;
    m_services.clock = &o.clock;
    m_services.random = &o.random;
    m_services.programFolder = programFolder;
}

// Defined here, where Owned is a complete type, because the unique_ptr's deleter needs its full
// definition.
LinuxServices::~LinuxServices() = default;
