#pragma once

#include "platform/Automation.h"

class Printers;

/** "WScript.Network": the one member the program calls, SetDefaultPrinter(name), over the printers service. */
class WScriptNetwork final : public AutomationObject
{
public:
    explicit WScriptNetwork(Printers& printers);

    /** No readable properties: throws AppError 438. */
    Variant get(const QString& member) override;
    /** SetDefaultPrinter(name) makes the printer the default (the printers' AppError on failure); any other member
        throws AppError 438, a missing or non-text name AppError 13 or 450. */
    Variant call(const QString& member, const QVector<Variant>& args) override;

private:
    Printers& m_printers;
};

/** Registers "WScript.Network" (SetDefaultPrinter) over the printers service. */
void registerNetworkAutomation(AutomationFactory& factory, Printers& printers);
