#pragma once

#include <QString>
#include <QStringList>

/**
 * The printers of the user. A printer's device name is its description when it has one, else its
 * queue name; every method that takes a name accepts a device name.
 */
class Printers
{
public:
    virtual ~Printers() = default;
    /** Device names of every printer available to the user, in the platform's order. Throws AppError on failure. */
    virtual QStringList deviceNames() = 0;
    /** Device name of the user's default printer; empty when there is none. Throws AppError on failure. */
    virtual QString defaultPrinter() = 0;
    /** Makes the named printer the user's default; an empty name leaves the user without a default printer.
        Throws AppError when the name is unknown or the change fails. */
    virtual void setDefaultPrinter(const QString& deviceName) = 0;
    /** Number of jobs on the named printer that have not reached a final state. Throws AppError on failure. */
    virtual int pendingJobs(const QString& deviceName) = 0;
};
