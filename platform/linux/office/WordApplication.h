#pragma once

class AutomationFactory;

/** Registers "Word.Application", answered by a headless LibreOffice driven through UNO. */
void registerWordAutomation(AutomationFactory& factory);
