#pragma once

#include "platform/AppError.h"

#include <QString>

#include <exception>
#include <functional>

class Dialogs;
class SettingsStore;
class QWidget;

/** The text of the common error box. */
QString CommonErrorText(const QString& description, const QString& location, int line, const QString& supportEmail);

/**
 * The error trap of one handler: each numbered step runs through step(); a failure shows the common
 * error box ("Application Error", exclamation, OK) with the handler's location and the step's number,
 * and the handler goes on with its next step.
 */
class ErrorTrap final
{
public:
    ErrorTrap(Dialogs& dialogs, SettingsStore* settings, QWidget* owner, QString location);

    /** Runs one step; returns false when it failed (and the box was shown). */
    template <class F> bool step(int line, F&& work)
    {
        try {
            work();
            return true;
        } catch (const AppError& e) {
            report(line, e.description());
        } catch (const std::exception& e) {
            report(line, QString::fromUtf8(e.what()));
        }
        return false;
    }

    /** Shows the common error box for a failure at `line`, or hands it to the reporter when one is set. */
    void report(int line, const QString& description);

    /** Where failures go instead of the box (an unattended run keeps them for its report); empty: the box. */
    void setReporter(std::function<void(int line, const QString& description)> reporter)
    {
        m_reporter = std::move(reporter);
    }

    const QString& location() const { return m_location; }

private:
    Dialogs& m_dialogs;
    SettingsStore* m_settings;
    QWidget* m_owner;
    QString m_location;
    std::function<void(int, const QString&)> m_reporter;
};
