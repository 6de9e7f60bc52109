#pragma once

#include "platform/SettingsStore.h"

/** Settings in INI form: one file per application name in the user's config folder (or in `folder`). */
class QSettingsStore final : public SettingsStore
{
public:
    /** An empty folder means the user's config folder. */
    explicit QSettingsStore(QString folder = QString());
    QSettingsStore(const QSettingsStore&) = delete;
    QSettingsStore& operator=(const QSettingsStore&) = delete;

    std::optional<QString> read(const QString& app, const QString& section, const QString& key) override;
    void write(const QString& app, const QString& section, const QString& key, const QString& value) override;

    QString fileFor(const QString& app) const;

private:
    QString m_folder;
};
