#pragma once

#include "platform/Automation.h"

#include <memory>

#include <sys/types.h>

class AutomationFactory;
struct OfficeInstance;

/** Registers "Word.Application", answered by a headless LibreOffice driven through UNO. */
void registerWordAutomation(AutomationFactory& factory);

/**
 * "Word.Application" over a LibreOffice of its own: Documents.Open, PrintOut, BackgroundPrintingStatus,
 * ActiveDocument.Close, BackgroundSavingStatus and quit. Dropping the last reference without quit ends the office
 * all the same.
 */
class WordApplication final : public AutomationObject
{
public:
    /** Starts the office and connects to it. Throws AppError 429 when it cannot (LibreOffice missing or mute). */
    static std::shared_ptr<WordApplication> create();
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
