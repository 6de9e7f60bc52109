#pragma once

#include <QString>

class AutomationFactory;
class Clock;
class Dialogs;
class FileSystem;
class Printers;
class RandomSource;
class RegistryStore;
class SettingsStore;
class Shell;
class SkinControl;
class ShellFolders;

/** The outside services, built once in main (or from fakes in tests) and handed down. */
struct Services
{
    SettingsStore* settings = nullptr;
    RegistryStore* registry = nullptr;
    Printers* printers = nullptr;
    AutomationFactory* automation = nullptr;
    Dialogs* dialogs = nullptr;
    Shell* shell = nullptr;
    FileSystem* fileSystem = nullptr;
    ShellFolders* shellFolders = nullptr;
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    SkinControl* skin = nullptr;
    /** The folder that holds the executable, without a trailing separator. */
    QString programFolder;
};
