#pragma once

#include <QString>

#include <optional>

/** The per-user store of text settings, addressed by application, section and key. */
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    /** The stored text, or nothing when the key was never written. Throws AppError when the store cannot be read. */
    virtual std::optional<QString> read(const QString& app, const QString& section, const QString& key) = 0;
    /** Stores the text, replacing any previous value. Throws AppError when the store cannot be written. */
    virtual void write(const QString& app, const QString& section, const QString& key, const QString& value) = 0;
};
