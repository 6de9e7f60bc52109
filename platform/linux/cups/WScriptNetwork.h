#pragma once

class AutomationFactory;
class Printers;

/** Registers "WScript.Network" (SetDefaultPrinter) over the printers service. */
void registerNetworkAutomation(AutomationFactory& factory, Printers& printers);
