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

/** A new "Word.Application", started on the office's worker while the window keeps answering. Failures throw. */
AutomationObjectPtr CreateWordApp(AutomationFactory& automation, Clock& clock);

/** Tells Word to quit, on the office's worker while the window keeps answering; an office that does not quit in
    time is ended. Failures throw. */
void QuitWordApp(const AutomationObjectPtr& wordApp, Clock& clock);

/**
 * Prints one document through Word: Open (read-only), PrintOut (background), poll while printing, Close without
 * saving, poll while saving, showing "Processing: name (n)" as it goes. Every call into Word runs on the office's
 * worker while the window keeps delivering its events, within what is left of limitSeconds (on the monotonic
 * clock) from the start of the document. A failing step shows one error box through the caller's trap at `line`
 * and the steps that only make sense after it are skipped, so a document shows at most one box. When the limit
 * passes, when a status read fails or when Word has gone (error 462), the instance is ended and reported lost. A
 * print that the printer refused (error 482, at PrintOut or at a status read) fails the document with the error's
 * description as its reason; the document is closed and the instance kept.
 */
PrintOutcome PrintWithWord(const AutomationObjectPtr& wordApp, const QString& source, ErrorTrap& trap, int line,
                           StatusDisplay& status, std::int32_t& stepCounter, Clock& clock, double limitSeconds);

/** The WordPad location from HKEY_CLASSES_ROOT\Wordpad.Document.1\Protocol\StdFileEditing\Server; empty text when
    the key or its value cannot be read. */
QString FindWordPadPath(RegistryStore& registry);

/**
 * Starts WordPad (location, "/p", the source path); `afterStart` runs right after the start (the run sets the
 * hourglass again there). Returns once WordPad has ended well, and not before 2 s after the start. Throws, without
 * waiting any longer, when it cannot be started or ends with an error (with what it said); throws after ending it
 * when it is still at work limitSeconds (monotonic) after the start. When it throws, `reason` (if given) gets the
 * short words the run's report uses.
 */
void PrintWithWordPad(RegistryStore& registry, Shell& shell, Clock& clock, const QString& source,
                      const std::function<void()>& afterStart, double limitSeconds, QString* reason = nullptr);
