#pragma once

#include "platform/Printers.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class Clock;

/** How the printer's side of one document ended. */
struct JobResult
{
    enum class Kind {
        Completed,       // every job of the document ended successfully: the printer says it wrote the PDF
        Failed,          // the printer aborted, cancelled or stopped a job, or the queue cannot print it
        NeverReceived,   // no job of ours reached the queue
        Overdue,         // a job had not ended when the per-document limit passed; it was cancelled
        QueueUnreadable, // the spooler could not be asked
        Vanished,        // the job left the spooler's history before it was seen to end
        Interrupted,     // the run was ended while the job was under way; it was cancelled
    };
    Kind kind = Kind::NeverReceived;
    int jobId = 0;     // the document's first job
    int lastJobId = 0; // the newest of its jobs
    int parts = 1;     // how many jobs the office split the document into (pages of another orientation or size)
    QString reason;    // why the job gave no PDF, as the final report shows it; empty when it completed
};

/** Whether the print program reported the document handed over to the spooler. */
enum class Spooled {
    Yes,     // the office reported it spooled: a job must reach the queue within the grace time
    No,      // printing failed: one look for a job that may have left before the failure
    Unknown, // the stand-in gives no word: its job may come at any time within the per-document limit
};

/** Seconds that a job may take to reach the queue after the office reported the document spooled. */
constexpr double JobGraceSeconds = 10.0;
/** Milliseconds between two looks at the queue while the run waits for a job. */
constexpr int JobPollMs = 20;

/**
 * The handshake with the PDF printer for one document, by job identity: before the print the newest job ID is
 * noted; the document's jobs are then the jobs on the printer's queue, owned by this user, with a higher ID, and
 * named after the document (the office names its job after the document's file name, and the further jobs of a
 * document that it splits "<name> 1", "<name> 2", ...). A job for another queue, of another user or of another
 * name is never taken for the document's.
 */
class JobHandshake final
{
public:
    /** `limitSeconds` is the per-document limit, counted from begin() on the clock's monotonic time.
        `documentName` is the file name of the document; empty takes any name. */
    JobHandshake(Printers& printers, Clock& clock, QString queue, double limitSeconds, QString documentName = {});

    /** Before the document's job values are written: notes the newest job and starts the per-document limit.
        A spooler that cannot be read is remembered and reported by wait(). `after`, when not negative, is a job ID
        known to be older than the document's jobs (the newest one a run has already taken), which spares asking
        the spooler for its whole history. */
    void begin(int after = -1);

    /** One look at the spooler: the document's first job, once it has one (and no longer, should the spooler
        drop it). Throws AppError when the spooler cannot be read. */
    std::optional<PrintJob> look();

    /**
     * After the print call: waits, delivering window events, until every job of the document has ended, no job came
     * (within the grace time after `spooled` Yes, at once after No, by the per-document limit after Unknown), the
     * queue cannot print it, `stop` answers true, or the limit has passed. A job that is still open then is
     * cancelled, so that it cannot read the next document's values; so is a job the printer left stopped.
     */
    JobResult wait(Spooled spooled, const std::function<bool()>& stop = {});

private:
    /** The document's jobs in the spooler now, by part number. */
    QMap<int, PrintJob> lookAll();
    void cancel(const PrintJob& job);

    Printers& m_printers;
    Clock& m_clock;
    QString m_queue;
    double m_limitSeconds;
    QString m_documentName;
    double m_start = 0;
    int m_after = 0;
    QMap<int, int> m_seen; // part -> job ID, once seen
    QString m_user;
    QString m_beginError;
};

/** The reason text for a job that ended without success ("the printer stopped the job: <message>"). */
QString StoppedJobReason(const PrintJob& job);
