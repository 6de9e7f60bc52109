/*
 * Builds the common error box text and shows it through Dialogs, unless a reporter has been set on
 * the trap, in which case the failure goes only to that reporter.
 */
#include "util/ErrorTrap.h"

#include "platform/Dialogs.h"
#include "util/Contact.h"

QString CommonErrorText(const QString& description, const QString& location, int line, const QString& supportEmail)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line) +
           QStringLiteral("\r\rPlease email screenshot of this message to ") + supportEmail;
}

ErrorTrap::ErrorTrap(Dialogs& dialogs, SettingsStore* settings, QWidget* owner, QString location)
    : m_dialogs(dialogs), m_settings(settings), m_owner(owner), m_location(std::move(location))
{
}

void ErrorTrap::report(int line, const QString& description)
{
    if (m_reporter) {
        m_reporter(line, description);
        return;
    }
    // The support address is read at each report, so a changed setting shows in the next box.
    m_dialogs.messageBox(m_owner, CommonErrorText(description, m_location, line, SupportEmail(m_settings)),
                         QStringLiteral("Application Error"), MsgButtons::Ok, MsgIcon::Exclamation);
}
