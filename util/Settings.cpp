/*
 * Reads and writes text settings under the fixed SettingsApp and SettingsSection, converting typed
 * defaults to text so every ReadSetting overload ends in the QString one; SettingToBool parses
 * stored text and SettingIsOn turns its failure into a fallback.
 */
#include "util/Settings.h"

#include "platform/AppError.h"
#include "platform/SettingsStore.h"

QString ReadSetting(SettingsStore& store, const QString& key, const QString& defaultValue)
{
    return store.read(SettingsApp, SettingsSection, key).value_or(defaultValue);
}

QString ReadSetting(SettingsStore& store, const QString& key, const char* defaultValue)
{
    return ReadSetting(store, key, QString::fromUtf8(defaultValue));
}

QString ReadSetting(SettingsStore& store, const QString& key, bool defaultValue)
{
    // BoolText keeps a Boolean default in the same form the writers store.
    return ReadSetting(store, key, BoolText(defaultValue));
}

QString ReadSetting(SettingsStore& store, const QString& key, int defaultValue)
{
    return ReadSetting(store, key, QString::number(defaultValue));
}

void WriteSetting(SettingsStore& store, const QString& key, const QString& value)
{
    store.write(SettingsApp, SettingsSection, key, value);
}

bool SettingToBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Any number counts after trimming: "-1" is true, " 0.0 " is false, and "yes" fails.
    const double n = t.toDouble(&ok);
    if (ok)
        return n != 0.0;
    throw AppError(13, QStringLiteral("Type mismatch"));
}

bool SettingIsOn(const QString& text, bool fallback)
{
    try {
        return SettingToBool(text);
    } catch (const AppError&) {
        return fallback;
    }
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
