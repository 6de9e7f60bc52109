#pragma once

#include <QString>

#include <cstdint>

/**
 * The small registry of the program: hives of keys holding named string values. Operations have the
 * shape of the registry calls (create or open a key, set or query a string value, close) and return
 * a result code: 0 (RegOk) on success, another number on failure. They never throw.
 * The HKEY_CURRENT_USER hive is the file that the companion PDF printer reads.
 */
enum class Hive { CurrentUser, ClassesRoot };

using RegKey = std::uintptr_t;

constexpr long RegOk = 0;
constexpr long RegFileNotFound = 2;
constexpr long RegAccessDenied = 5;
constexpr long RegInvalidHandle = 6;

class RegistryStore
{
public:
    virtual ~RegistryStore() = default;
    /** Opens the key below the hive, creating it (and its parents) when missing. */
    virtual long createKey(Hive hive, const QString& subKey, RegKey* key) = 0;
    /** Opens an existing key; RegFileNotFound when it does not exist. */
    virtual long openKey(Hive hive, const QString& subKey, RegKey* key) = 0;
    /** Sets a string value of an open key and writes the hive at once (atomically). */
    virtual long setStringValue(RegKey key, const QString& valueName, const QString& data) = 0;
    /** Reads the default (unnamed) value of `subKey` below an open key (empty subKey: the key itself). */
    virtual long queryValue(RegKey key, const QString& subKey, QString* data) = 0;
    /** Deletes a named value of an open key and writes the hive at once (atomically); RegFileNotFound when the
        value does not exist. */
    virtual long deleteValue(RegKey key, const QString& valueName) = 0;
    /** Deletes the key below the hive with its values and every key below it, and writes the hive at once
        (atomically); RegFileNotFound when the key does not exist. Open handles to it stay valid to close. */
    virtual long deleteKey(Hive hive, const QString& subKey) = 0;
    /** Closes a key handle. */
    virtual long closeKey(RegKey key) = 0;
};
