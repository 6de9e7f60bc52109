#pragma once

#include "platform/RegistryStore.h"

#include <QHash>
#include <QString>

#include <string>

class RegistryFile;

/**
 * The registry as one text file per hive (RegistryFile): HKEY_CURRENT_USER in the user's folder;
 * HKEY_CLASSES_ROOT read from the user's folder first and then from the machine's. Every write goes to
 * the user's file and replaces it atomically; the companion PDF printer reads the same HKEY_CURRENT_USER file.
 */
class FileRegistryStore final : public RegistryStore
{
public:
    /** The user's hive folder as the companion printer looks for it: ~/.config/Tamberlyn/registry. */
    static QString defaultUserFolder();
    /** The machine-wide hive folder: /etc/Tamberlyn/registry. */
    static QString defaultMachineFolder();

    explicit FileRegistryStore(QString userFolder = defaultUserFolder(),
                               QString machineFolder = defaultMachineFolder());
    FileRegistryStore(const FileRegistryStore&) = delete;
    FileRegistryStore& operator=(const FileRegistryStore&) = delete;

    long createKey(Hive hive, const QString& subKey, RegKey* key) override;
    long openKey(Hive hive, const QString& subKey, RegKey* key) override;
    long setStringValue(RegKey key, const QString& valueName, const QString& data) override;
    long queryValue(RegKey key, const QString& subKey, QString* data) override;
    long deleteValue(RegKey key, const QString& valueName) override;
    long deleteKey(Hive hive, const QString& subKey) override;
    long closeKey(RegKey key) override;

    /** Whether each write is flushed to the disk before it returns (the default). The program's own store writes
        only values that live as long as a run, where seeing the change at once is what counts. */
    void setWritesToDisk(bool toDisk) { m_toDisk = toDisk; }

    /** The file that holds the user's part of a hive. */
    QString userFile(Hive hive) const;
    /** The machine-wide file of a hive. */
    QString machineFile(Hive hive) const;

private:
    struct OpenKey
    {
        Hive hive;
        std::string path;
    };

    /** The files to read for a hive, in order of precedence. */
    QStringList readOrder(Hive hive) const;
    bool keyExists(Hive hive, const std::string& path) const;
    RegKey newHandle(Hive hive, const std::string& path);
    /** Writes the user's file of a hive (owner-only): RegOk, or RegAccessDenied when it cannot be written. */
    long saveUserFile(const RegistryFile& file, const QString& fileName) const;

    QString m_userFolder;
    QString m_machineFolder;
    QHash<RegKey, OpenKey> m_open;
    bool m_toDisk = true;
    RegKey m_next = 1;
};
