#include "convert/JobHandshake.h"

#include "platform/AppError.h"
#include "platform/Clock.h"
#include "util/EventPump.h"

JobHandshake::JobHandshake(Printers& printers, Clock& clock, QString queue, double limitSeconds)
    : m_printers(printers), m_clock(clock), m_queue(std::move(queue)), m_limitSeconds(limitSeconds)
{
}

void JobHandshake::begin()
{
    m_start = m_clock.monotonicSeconds();
    m_jobId = 0;
    m_beginError.clear();
    try {
        m_user = m_printers.userName();
        m_after = m_printers.newestJobId();
    } catch (const AppError& e) {
        m_beginError = e.description();
    }
}

std::optional<PrintJob> JobHandshake::look()
{
    if (!m_beginError.isEmpty())
        throw AppError(440, m_beginError);
    // Once found, the job is followed by its ID alone.
    const QList<PrintJob> jobs = m_printers.jobsAfter(m_jobId > 0 ? m_jobId - 1 : m_after);
    for (const PrintJob& job : jobs) {
        if (m_jobId > 0) {
            if (job.id == m_jobId)
                return job;
            continue;
        }
        // Queue names are not case-sensitive in CUPS.
        if (job.id > m_after && job.queue.compare(m_queue, Qt::CaseInsensitive) == 0 && job.user == m_user) {
            m_jobId = job.id;
            return job;
        }
    }
    return std::nullopt;
}

JobResult JobHandshake::wait(Spooled spooled)
{
    const double deadline = m_start + m_limitSeconds;
    double noJobBy = deadline;
    if (spooled == Spooled::Yes)
        noJobBy = std::min(deadline, m_clock.monotonicSeconds() + JobGraceSeconds);
    JobResult result;
    for (;;) {
        std::optional<PrintJob> job;
        try {
            job = look();
        } catch (const AppError& e) {
            result.kind = JobResult::Kind::QueueUnreadable;
            result.reason = QStringLiteral("the printer's queue cannot be read: %1").arg(e.description());
            return result;
        }
        if (job) {
            result.jobId = job->id;
            if (job->isFinal()) {
                const bool completed = job->state == PrintJob::State::Completed;
                result.kind = completed ? JobResult::Kind::Completed : JobResult::Kind::Failed;
                result.reason = completed ? QString() : StoppedJobReason(*job);
                return result;
            }
        }
        if (!job && m_jobId > 0) {
            // A spooler that keeps no job history drops a job as it ends: only the PDF can tell how it went.
            result.kind = JobResult::Kind::Vanished;
            result.jobId = m_jobId;
            result.reason = QStringLiteral("the printer's queue dropped the job before it was seen to end");
            return result;
        }
        const double now = m_clock.monotonicSeconds();
        if (!job && (spooled == Spooled::No || now >= noJobBy)) {
            result.kind = JobResult::Kind::NeverReceived;
            result.reason = QStringLiteral("the printer never received the job");
            return result;
        }
        if (job && now >= deadline) {
            try {
                m_printers.cancelJob(job->queue, job->id);
            } catch (const AppError&) {
                // Nothing more can be done for it; the report names the document either way.
            }
            result.kind = JobResult::Kind::Overdue;
            result.reason = QStringLiteral("not printed within %1 seconds").arg(m_limitSeconds);
            return result;
        }
        DoEventsWaiting(JobPollMs);
    }
}

QString StoppedJobReason(const PrintJob& job)
{
    QString detail = job.message;
    if (detail.isEmpty()) {
        QStringList reasons = job.reasons;
        reasons.removeAll(QStringLiteral("none"));
        reasons.removeAll(QStringLiteral("processing-to-stop-point"));
        detail = reasons.join(QStringLiteral(", "));
    }
    if (detail.isEmpty()) {
        switch (job.state) {
        case PrintJob::State::Canceled:
            detail = QStringLiteral("the job was cancelled");
            break;
        case PrintJob::State::Stopped:
            detail = QStringLiteral("the job was stopped");
            break;
        default:
            detail = QStringLiteral("the job was aborted");
            break;
        }
    }
    return QStringLiteral("the printer stopped the job: ") + detail;
}
