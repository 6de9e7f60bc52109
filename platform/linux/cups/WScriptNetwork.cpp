#include "platform/linux/cups/WScriptNetwork.h"

void registerNetworkAutomation(AutomationFactory&, Printers&) {}
