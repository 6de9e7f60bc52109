#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

/** What a failure says when the printing system (a stopped or hung scheduler) does not answer in time. */
inline const QString NoAnswerFromPrintingSystem = QStringLiteral("the printing system does not answer");

/** One print job as the spooler reports it. */
struct PrintJob
{
    enum class State { Pending, Held, Processing, Stopped, Canceled, Aborted, Completed };

    int id = 0;
    QString queue; // the queue name the job was sent to
    QString user;  // the job's owner as the spooler shows it to us
    QString name;  // the job's name (the office names a job after the document's file name)
    State state = State::Pending;
    QString message;     // the printer's last message about the job (job-printer-state-message)
    QStringList reasons; // job-state-reasons keywords

    /** Whether the job has ended for good, successfully or not. */
    bool isFinal() const
    {
        return state == State::Completed || state == State::Aborted || state == State::Canceled ||
               state == State::Stopped;
    }
};

/** Whether a queue takes and prints jobs, as the spooler says. */
struct QueueState
{
    bool exists = true;
    bool accepting = true; // takes new jobs
    bool stopped = false;  // holds its jobs instead of printing them
    QString message;       // the queue's printer-state-message
};

/**
 * Keeps a saved default printer safe while a run has switched it: should this process end before the keeper is
 * destroyed, in any way (a crash and SIGKILL included), the default is given back from outside it. Destroying the
 * keeper once setDefaultPrinter has given the kept default back dismisses it; destroying it before then has the
 * default given back from outside too.
 */
class DefaultPrinterKeeper
{
public:
    virtual ~DefaultPrinterKeeper() = default;
};

/**
 * The printers of the user. A printer's device name is its description when it has one, else its
 * queue name. A destination is a queue name, with "/instance" for one of the user's saved option sets
 * of that queue, exactly as lpoptions holds it.
 */
class Printers
{
public:
    virtual ~Printers() = default;
    /** Device names of every printer available to the user, in the platform's order. Throws AppError on failure. */
    virtual QStringList deviceNames() = 0;
    /** Device name of the user's default printer; empty when there is none. Throws AppError on failure. */
    virtual QString defaultPrinter() = 0;
    /** The user's default destination exactly ("queue" or "queue/instance"), which setDefaultPrinter accepts
        back; empty when there is none. Throws AppError on failure. */
    virtual QString defaultDestination() = 0;
    /** Makes the named printer the user's default. The name is a destination ("queue" or "queue/instance") or,
        failing that, a device name; an empty name leaves the user without a default printer.
        Throws AppError when the name is unknown or the change fails. */
    virtual void setDefaultPrinter(const QString& name) = 0;

    /** The user name that the spooler records as the owner of this program's jobs. */
    virtual QString userName() = 0;
    /** The highest job ID that the spooler holds, on any queue, of any user and in any state; 0 when it holds
        none. Job IDs are shared by every queue and only grow. Throws AppError on failure. */
    virtual int newestJobId() = 0;
    /** Every job that the spooler holds with an ID above `afterId`, on any queue, of any user, in any state, in
        rising ID order. Throws AppError on failure. */
    virtual QList<PrintJob> jobsAfter(int afterId) = 0;
    /** Cancels the job on the queue. Throws AppError on failure. */
    virtual void cancelJob(const QString& queue, int id) = 0;
    /** The state of a queue. Throws AppError when the spooler cannot be asked. By default every queue works. */
    virtual QueueState queueState(const QString& queue)
    {
        Q_UNUSED(queue);
        return {};
    }
    /** A keeper for `destination` (as defaultDestination() gave it); nothing when none can be had. Never throws. */
    virtual std::unique_ptr<DefaultPrinterKeeper> keepDefault(const QString& destination)
    {
        Q_UNUSED(destination);
        return nullptr;
    }
};
