#pragma once

#include "platform/Automation.h"

#include <QString>

#include <cstdint>
#include <functional>

class Clock;
class ErrorTrap;
class RegistryStore;
class Shell;

/** Where a renderer shows its progress: the run's status text and the window's repaint. */
class StatusDisplay
{
public:
    virtual ~StatusDisplay() = default;
    virtual void setStatusText(const QString& text) = 0;
    virtual void refresh() = 0;
};

/** How one document went through Word. */
struct PrintOutcome
{
    bool stepFailed = false;   // some step failed (its error box was shown through the trap)
    bool rendererLost = false; // a status read failed or the document passed its time limit: the instance is unusable
    QString reason;            // why the document did not print, for the run's report; empty when nothing failed
};

/** A new "Word.Application". Failures throw. */
AutomationObjectPtr CreateWordApp(AutomationFactory& automation);

/** Tells Word to quit. Failures throw. */
void QuitWordApp(const AutomationObjectPtr& wordApp);

/**
 * Prints one document through Word: Open (read-only), PrintOut (background), poll while printing, Close without
 * saving, poll while saving, showing "Processing: name (n)" as it goes. Every step runs through the caller's
 * error trap at `line`, so a failing step shows one error box and the next step runs. The polling ends when a
 * status read fails or when the document has taken more than limitSeconds.
 */
PrintOutcome PrintWithWord(const AutomationObjectPtr& wordApp, const QString& source, ErrorTrap& trap, int line,
                           StatusDisplay& status, std::int32_t& stepCounter, Clock& clock, double limitSeconds);

/** The WordPad location from HKEY_CLASSES_ROOT\Wordpad.Document.1\Protocol\StdFileEditing\Server; empty text when
    the key or its value cannot be read. */
QString FindWordPadPath(RegistryStore& registry);

/** Starts WordPad (location, "/p", the source path) and returns 2 s later; `afterStart` runs right after the
    start (the run sets the hourglass again there). A failed start throws. */
void PrintWithWordPad(RegistryStore& registry, Shell& shell, Clock& clock, const QString& source,
                      const std::function<void()>& afterStart);
