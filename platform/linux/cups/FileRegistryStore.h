#pragma once

#include "platform/RegistryStore.h"

/** The registry as one text file per hive. (stub until the printer work lands) */
class FileRegistryStore final : public RegistryStore
{
public:
    long createKey(Hive, const QString&, RegKey*) override { return RegAccessDenied; }
    long openKey(Hive, const QString&, RegKey*) override { return RegFileNotFound; }
    long setStringValue(RegKey, const QString&, const QString&) override { return RegInvalidHandle; }
    long queryValue(RegKey, const QString&, QString*) override { return RegInvalidHandle; }
    long closeKey(RegKey) override { return RegOk; }
};
