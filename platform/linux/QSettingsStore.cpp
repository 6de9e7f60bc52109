/*
 * Keeps settings as INI files, one per application name, opening a fresh QSettings for each read
 * or write so that every call sees the file as it stands on disk and each write is synced at once.
 */
#include "platform/linux/QSettingsStore.h"

#include "platform/AppError.h"

#include <QSettings>
#include <QStandardPaths>

QSettingsStore::QSettingsStore(QString folder) : m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString QSettingsStore::fileFor(const QString& app) const
{
    return m_folder + QStringLiteral("/") + app + QStringLiteral(".conf");
}

std::optional<QString> QSettingsStore::read(const QString& app, const QString& section, const QString& key)
{
    QSettings settings(fileFor(app), QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        throw AppError(75, QStringLiteral("Path/File access error: %1").arg(fileFor(app)));
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
    // A key absent from the section yields nullopt rather than an empty string, so callers can
    // tell missing from empty.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void QSettingsStore::write(const QString& app, const QString& section, const QString& key, const QString& value)
{
    QSettings settings(fileFor(app), QSettings::IniFormat);
    settings.beginGroup(section);
    settings.setValue(key, value);
    settings.endGroup();
    // sync() writes now, and only after it does status() report a failed write, which becomes
    // AppError 75.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw AppError(75, QStringLiteral("Path/File access error: %1").arg(fileFor(app)));
}
