#pragma once

#include "platform/Automation.h"

#include <memory>

#include <sys/types.h>

class AutomationFactory;
struct OfficeInstance;

/** The longest that starting the office and connecting to it may take. */
constexpr double OfficeStartLimitSeconds = 60.0;

/** Registers "Word.Application", answered by a headless LibreOffice driven through UNO. */
void registerWordAutomation(AutomationFactory& factory, double startLimitSeconds = OfficeStartLimitSeconds);

/**
 * "Word.Application" over a LibreOffice of its own: Documents.Open, PrintOut, BackgroundPrintingStatus,
 * ActiveDocument.Close, BackgroundSavingStatus and quit. Dropping the last reference without quit ends the office
 * all the same.
 *
 * Like Word, it prints on the printer that was the default when it was created, by that printer's name: a document
 * that names a printer of its own is never printed there. A print that the printer refuses (a queue that rejects
 * jobs, or has gone) fails with error 482 and the scheduler's reason, at PrintOut or at the status read that follows.
 */
class WordApplication final : public AutomationObject
{
public:
    /** Starts the office and connects to it. Throws AppError 429 when it cannot (LibreOffice missing or mute); a start
        that has not ended within `startLimitSeconds` is ended, its office killed and its profile removed. */
    static std::shared_ptr<WordApplication> create(double startLimitSeconds = OfficeStartLimitSeconds);
    ~WordApplication() override;

    /** Answers Documents, ActiveDocument, BackgroundPrintingStatus, BackgroundSavingStatus. */
    Variant get(const QString& member) override;
    /** Answers PrintOut and quit. */
    Variant call(const QString& member, const QVector<Variant>& args) override;

    /** Kills the office's whole process group at once, from any thread: calls blocked in it fail with error 462. */
    void terminateServer() override;

    /** The office's process group (for tests that need the office to die); 0 after quit. */
    pid_t officeProcessGroup() const;
    /** The office's private profile folder. */
    QString officeProfile() const;

private:
    explicit WordApplication(std::shared_ptr<OfficeInstance> instance);
    std::shared_ptr<OfficeInstance> m_instance;
};
