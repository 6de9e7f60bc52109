/*
 * Looks up the support address and home page in the settings, falling back to a built-in value
 * when no store is given or when the read throws anything at all.
 */
#include "util/Contact.h"

#include "util/Settings.h"

namespace {
QString readOr(SettingsStore* store, const QString& key, const QString& fallback)
{
    if (!store)
        return fallback;
    try {
        return ReadSetting(*store, key, fallback);
    } catch (...) {
        return fallback;
    }
}
} // namespace

QString SupportEmail(SettingsStore* store)
{
    return readOr(store, QStringLiteral("SupportEmail"), QStringLiteral("support@tamberlyn.example"));
}

QString HomePage(SettingsStore* store)
{
    return readOr(store, QStringLiteral("HomePage"), QStringLiteral("https://www.tamberlyn.example/velmorin"));
}
