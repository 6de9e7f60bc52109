#pragma once

#include <QString>

class SettingsStore;

/** The support address that ends the common error box (setting "SupportEmail"). Never throws. */
QString SupportEmail(SettingsStore* store);
/** The maker's home page (setting "HomePage"). Never throws. */
QString HomePage(SettingsStore* store);
