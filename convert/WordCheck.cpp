/*
 * Tests whether Word automation works by creating a "Word.Application" object through the
 * automation service and quitting it straight away. A missing service, a thrown error and a null
 * object are all treated as Word missing: the numbered instructions are shown and the result is
 * false. A created object gives true, even when quitting it fails.
 */
#include "convert/WordCheck.h"

#include "platform/Automation.h"
#include "platform/Services.h"
#include "util/MsgBox.h"

#include <QStringList>

namespace {

QString wordMissingText()
{
    const QStringList paragraphs = {
        QStringLiteral("Error 842001. A normal instance of Word could not be created."),
        QStringLiteral("1. Please make sure Word is installed on this computer."),
        QStringLiteral("2. Please open Word normally and make sure a blank document opens immediately without any "
                       "interrupting window (such as an Word file recovery window)."),
        QStringLiteral("3. Please make sure that when you double-click on a DOC or DOCX file that Word opens normally "
                       "without any interrupting messages."),
        QStringLiteral("4. All versions of Word are supported by this software except for the rare Word Starter and "
                       "Student editions."),
    };
    // Each paragraph is separated by a blank line, written as "\r\n" pairs.
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

} // namespace

bool CheckWordInstalled(Services& services, QWidget* owner)
{
    // Every error is ignored here: only whether an object came back counts.
    AutomationObjectPtr word;
    try {
        // Without an automation service, no object comes back, so the result is the same as Word
        // not being installed.
        if (services.automation)
            word = services.automation->create(QStringLiteral("Word.Application"));
    } catch (...) {
        word.reset();
    }
    if (!word) {
        // services.dialogs is dereferenced without a check, so it must be set even when automation
        // is not.
        MsgBox(*services.dialogs, owner, wordMissingText(), MsgButtons::Ok);
        return false;
    }
    try {
        // Quitting ends the instance that was created only for this test.
        word->call(QStringLiteral("quit"), {});
    } catch (...) {
        // A test instance that will not quit is no reason to stop.
    }
    return true;
}
