#pragma once

#include "platform/Printers.h"

#include <QString>

#include <optional>

class Clock;

/** How the printer's side of one document ended. */
struct JobResult
{
    enum class Kind {
        Completed,       // the job ended successfully: the printer says it wrote the PDF
        Failed,          // the printer aborted, cancelled or stopped the job
        NeverReceived,   // no job of ours reached the queue
        Overdue,         // the job had not ended when the per-document limit passed; it was cancelled
        QueueUnreadable, // the spooler could not be asked
        Vanished,        // the job left the spooler's history before it was seen to end
    };
    Kind kind = Kind::NeverReceived;
    int jobId = 0;
    QString reason; // why the job gave no PDF, as the final report shows it; empty when it completed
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
 * noted; the document's job is then the first job on the printer's queue, owned by this user, with a higher ID.
 * A job for another queue or of another user is never taken for it.
 */
class JobHandshake final
{
public:
    /** `limitSeconds` is the per-document limit, counted from begin() on the clock's monotonic time. */
    JobHandshake(Printers& printers, Clock& clock, QString queue, double limitSeconds);

    /** Before the document's job values are written: notes the newest job and starts the per-document limit.
        A spooler that cannot be read is remembered and reported by wait(). */
    void begin();

    /** One look at the spooler: the document's job, once it has one (and no longer, should the spooler drop it).
        Throws AppError when the spooler cannot be read. */
    std::optional<PrintJob> look();

    /**
     * After the print call: waits, delivering window events, until the document's job has ended, no job came
     * (within the grace time after `spooled` Yes, at once after No, by the per-document limit after Unknown), or
     * the limit has passed. A job that is still open at the limit is cancelled, so that it cannot read the next
     * document's values.
     */
    JobResult wait(Spooled spooled);

private:
    Printers& m_printers;
    Clock& m_clock;
    QString m_queue;
    double m_limitSeconds;
    double m_start = 0;
    int m_after = 0;
    int m_jobId = 0;
    QString m_user;
    QString m_beginError;
};

/** The reason text for a job that ended without success ("the printer stopped the job: <message>"). */
QString StoppedJobReason(const PrintJob& job);
