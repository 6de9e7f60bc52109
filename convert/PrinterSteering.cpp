#include "convert/PrinterSteering.h"

// Stub until the printer work lands.
void WriteJobSettings(RegistryStore&, const QString&) {}
QString GetDefaultPrinter(Printers&, Dialogs&, QWidget*)
{
    return {};
}
void SwitchDefaultPrinter(AutomationFactory&, const QString&) {}
