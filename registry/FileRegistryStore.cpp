/*
 * Implements the registry calls over one text file per hive, using RegistryFile. Every call loads
 * the file it needs afresh, changes it and saves it whole, so no parsed content is kept between
 * calls. createKey and openKey hand out numbered handles that only record a hive and a normalized
 * path in m_open. The value calls look up that handle and reread the file. Reads of
 * HKEY_CLASSES_ROOT try the user's file before the machine's, while every write and deletion
 * touches only the user's file.
 */
#include "registry/FileRegistryStore.h"

#include "registry/RegistryFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace {

// ERROR_INVALID_PARAMETER of the registry calls.
constexpr long RegInvalidParameter = 87;

// Any hive other than CurrentUser maps to the classes-root name, which also serves as the base
// name of the hive's file.
QString hiveName(Hive hive)
{
    return hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_CLASSES_ROOT");
}

// Refuses the same control bytes that RegistryFile::parse refuses in key lines, so a key made from
// an accepted name can be saved and read back.
bool validKeyName(const QString& subKey)
{
    return std::none_of(subKey.begin(), subKey.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Load failures are not reported. A missing, unreadable or damaged file yields an empty
// RegistryFile, so a later save writes back only what the caller added to it.
RegistryFile loaded(const QString& fileName)
{
    RegistryFile file;
    file.load(QFile::encodeName(fileName).toStdString()); // damaged reads as empty
    return file;
}

} // namespace

QString FileRegistryStore::defaultUserFolder()
{
    // The printer finds the job owner's hive through the password database, so this side must too: a $HOME
    // that points elsewhere (sudo -E, say) would steer a printer that never reads it.
    const passwd* pw = ::getpwuid(::getuid());
    // Falls back to Qt's home path only when the password database has no entry or an empty home
    // for this user.
    const QString home = pw && pw->pw_dir && *pw->pw_dir ? QFile::decodeName(pw->pw_dir) : QDir::homePath();
    return home + QStringLiteral("/.config/Tamberlyn/registry");
}

QString FileRegistryStore::defaultMachineFolder()
{
    return QStringLiteral("/etc/Tamberlyn/registry");
}

FileRegistryStore::FileRegistryStore(QString userFolder, QString machineFolder)
    : m_userFolder(std::move(userFolder)), m_machineFolder(std::move(machineFolder))
{
}

QString FileRegistryStore::userFile(Hive hive) const
{
    return m_userFolder + QLatin1Char('/') + hiveName(hive) + QStringLiteral(".reg");
}

QString FileRegistryStore::machineFile(Hive hive) const
{
    return m_machineFolder + QLatin1Char('/') + hiveName(hive) + QStringLiteral(".reg");
}

// In the returned list the first file wins. Only ClassesRoot has a machine-wide layer below the
// user's file.
QStringList FileRegistryStore::readOrder(Hive hive) const
{
    if (hive == Hive::ClassesRoot)
        return {userFile(hive), machineFile(hive)};
    return {userFile(hive)};
}

bool FileRegistryStore::keyExists(Hive hive, const std::string& path) const
{
    // The empty path is the hive's root, which counts as present even when neither file exists.
    if (path.empty())
        return true;
    const QStringList files = readOrder(hive);
    // Loads the files one at a time and stops at the first one that holds the key, so each check
    // rereads the files from disk.
    return std::any_of(files.begin(), files.end(), [&](const QString& f) { return loaded(f).findKey(path); });
}

RegKey FileRegistryStore::newHandle(Hive hive, const std::string& path)
{
    // Handles count up from 1 and are not handed out again after closeKey. m_open maps each handle
    // to its hive and normalized path.
    const RegKey handle = m_next++;
    m_open.insert(handle, OpenKey{hive, path});
    return handle;
}

long FileRegistryStore::saveUserFile(const RegistryFile& file, const QString& fileName) const
{
    return file.save(QFile::encodeName(fileName).toStdString(), 0600, nullptr, m_toDisk) ? RegOk : RegAccessDenied;
}

long FileRegistryStore::createKey(Hive hive, const QString& subKey, RegKey* key)
{
    if (!key || !validKeyName(subKey))
        return RegInvalidParameter;
    // For example, "\\Software\\\\X\\" becomes "Software\X", and an empty subKey becomes the root.
    const std::string path = RegistryFile::normalizePath(subKey.toStdString());
    // A ClassesRoot key found only in the machine's file gets a handle without any write. A
    // missing key is added to the user's file together with its missing parents.
    if (!keyExists(hive, path)) {
        RegistryFile file = loaded(userFile(hive));
        file.ensureKey(path);
        if (const long saved = saveUserFile(file, userFile(hive)); saved != RegOk)
            return saved;
    }
    *key = newHandle(hive, path);
    return RegOk;
}

long FileRegistryStore::openKey(Hive hive, const QString& subKey, RegKey* key)
{
    if (!key || !validKeyName(subKey))
        return RegInvalidParameter;
    const std::string path = RegistryFile::normalizePath(subKey.toStdString());
    if (!keyExists(hive, path))
        return RegFileNotFound;
    *key = newHandle(hive, path);
    return RegOk;
}

long FileRegistryStore::setStringValue(RegKey key, const QString& valueName, const QString& data)
{
    const auto it = m_open.constFind(key);
    if (it == m_open.constEnd())
        return RegInvalidHandle;
    if (it->path.empty())
        return RegAccessDenied; // values live in keys, not in the hive's root
    const QString fileName = userFile(it->hive);
    RegistryFile file = loaded(fileName);
    // setValue recreates the key if it has vanished from the user's file since the handle was
    // opened. A key that exists only in the machine's file gains a copy in the user's file here.
    file.setValue(it->path, valueName.toStdString(), data.toStdString());
    return saveUserFile(file, fileName);
}

long FileRegistryStore::queryValue(RegKey key, const QString& subKey, QString* data)
{
    const auto it = m_open.constFind(key);
    if (it == m_open.constEnd())
        return RegInvalidHandle;
    if (!validKeyName(subKey))
        return RegInvalidParameter;
    // Appends subKey to the handle's path; for example, handle "Software\X" and subKey "Y" give
    // "Software\X\Y". An empty subKey leaves a trailing separator that normalizing drops, so the
    // handle's own key is read.
    const std::string path = RegistryFile::normalizePath(it->path + "\\" + subKey.toStdString());
    bool exists = false;
    for (const QString& fileName : readOrder(it->hive)) {
        const RegistryFile file = loaded(fileName);
        // The empty name selects the default value. The first file in readOrder that has the value
        // decides, so the user's file shadows the machine's.
        if (const std::string* value = file.value(path, "")) {
            if (data)
                *data = QString::fromStdString(*value);
            return RegOk;
        }
        // Records whether the key exists in any file, so that a key without a default value is
        // told apart from a missing key.
        exists = exists || file.findKey(path);
    }
    if (!exists)
        return RegFileNotFound;
    // A key without a default value reads as empty text.
    if (data)
        data->clear();
    return RegOk;
}

long FileRegistryStore::deleteValue(RegKey key, const QString& valueName)
{
    const auto it = m_open.constFind(key);
    if (it == m_open.constEnd())
        return RegInvalidHandle;
    // Only the user's own file is ever written: a value of the machine's file cannot be deleted from here.
    const QString fileName = userFile(it->hive);
    RegistryFile file = loaded(fileName);
    // Fails with RegFileNotFound when the user's file lacks the key or the value, even if the
    // machine's file holds it.
    if (!file.deleteValue(it->path, valueName.toStdString()))
        return RegFileNotFound;
    return saveUserFile(file, fileName);
}

long FileRegistryStore::deleteKey(Hive hive, const QString& subKey)
{
    if (!validKeyName(subKey))
        return RegInvalidParameter;
    const std::string path = RegistryFile::normalizePath(subKey.toStdString());
    if (path.empty())
        return RegAccessDenied; // the hive itself stays
    const QString fileName = userFile(hive);
    // Removes the key and every key below it from the user's file only. A ClassesRoot key that
    // also lives in the machine's file still exists afterwards.
    RegistryFile file = loaded(fileName);
    if (!file.deleteKey(path))
        return RegFileNotFound;
    return saveUserFile(file, fileName);
}

long FileRegistryStore::closeKey(RegKey key)
{
    // An unknown or already closed handle gives RegInvalidHandle.
    return m_open.remove(key) ? RegOk : RegInvalidHandle;
}
