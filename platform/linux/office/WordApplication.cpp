#include "platform/linux/office/WordApplication.h"

void registerWordAutomation(AutomationFactory&) {}
