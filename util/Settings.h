#pragma once

#include <QString>

class SettingsStore;

inline const QString SettingsApp = QStringLiteral("Tamberlyn");
inline const QString SettingsSection = QStringLiteral("Velmorin");

/** The stored text of `key`, or the default converted to text when the key does not exist. Store failures throw. */
QString ReadSetting(SettingsStore& store, const QString& key, const QString& defaultValue);
QString ReadSetting(SettingsStore& store, const QString& key, const char* defaultValue);
/** A Boolean default arrives as "True" or "False". */
QString ReadSetting(SettingsStore& store, const QString& key, bool defaultValue);
/** A number default arrives as its decimal text ("1", "0"). */
QString ReadSetting(SettingsStore& store, const QString& key, int defaultValue);
/** Stores the text under `key`, replacing any previous value. Store failures throw. */
void WriteSetting(SettingsStore& store, const QString& key, const QString& value);

/** "True"/"False" in any letter case, or a number (0 is false). Anything else throws AppError 13 (type mismatch). */
bool SettingToBool(const QString& text);
/** As SettingToBool, but a text that is no Boolean reads as `fallback` instead of failing. */
bool SettingIsOn(const QString& text, bool fallback = false);
/** The text form the writers store: "True" or "False". */
QString BoolText(bool value);
