#include "convert/Renderers.h"

#include "platform/AppError.h"

// Stub until the renderer work lands.
AutomationObjectPtr CreateWordApp(AutomationFactory& automation)
{
    return automation.create(QStringLiteral("Word.Application"));
}
void QuitWordApp(const AutomationObjectPtr&) {}
PrintOutcome PrintWithWord(const AutomationObjectPtr&, const QString&, ErrorTrap&, int, StatusDisplay&, std::int32_t&,
                           Clock&, double)
{
    return {};
}
QString FindWordPadPath(RegistryStore&)
{
    return {};
}
void PrintWithWordPad(RegistryStore&, Shell&, Clock&, const QString&, const std::function<void()>&) {}
