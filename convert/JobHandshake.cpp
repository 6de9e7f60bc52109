/*
 * Follows one document's print jobs in the printer's queue until they all end, one of them fails,
 * or the time limit passes. begin() must come first: it records the start time, the user and a
 * baseline job id. lookAll() picks the jobs after the baseline that belong to this queue, user and
 * document name. It remembers each part's job id in m_seen, so that later looks follow those same
 * jobs. wait() polls lookAll(), delivering events between polls, and turns what it sees into a
 * JobResult. A begin() failure is held and thrown by the first look.
 */
#include "convert/JobHandshake.h"

#include "convert/JobBinding.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "util/EventPump.h"

#include <algorithm>

namespace {

// How often a waiting document asks whether its queue still prints: a stopped queue fails it within this.
constexpr double QueueLookSeconds = 0.5;

} // namespace

JobHandshake::JobHandshake(Printers& printers, Clock& clock, QString queue, double limitSeconds, QString documentName)
    : m_printers(printers), m_clock(clock), m_queue(std::move(queue)), m_limitSeconds(limitSeconds),
      m_documentName(std::move(documentName))
{
}

void JobHandshake::begin(int after)
{
    m_start = m_clock.monotonicSeconds();
    m_seen.clear();
    m_beginError.clear();
    try {
        m_user = m_printers.userName();
        // A negative `after` takes the newest job id now, so only jobs queued after begin() count.
        // A caller may instead pass a known id.
        m_after = after >= 0 ? after : m_printers.newestJobId();
    } catch (const AppError& e) {
        // begin() never throws. The error waits here until lookAll() raises it, and wait() reports
        // that as QueueUnreadable.
        m_beginError = e.description();
    }
}

QMap<int, PrintJob> JobHandshake::lookAll()
{
    if (!m_beginError.isEmpty())
        throw AppError(440, m_beginError);
    // Once found, the jobs are followed from the first of them on.
    const int after = m_seen.isEmpty() ? m_after : *std::min_element(m_seen.cbegin(), m_seen.cend()) - 1;
    QMap<int, PrintJob> parts;
    for (const PrintJob& job : m_printers.jobsAfter(after)) {
        if (job.id <= m_after)
            continue;
        const auto known = std::find(m_seen.cbegin(), m_seen.cend(), job.id);
        if (known != m_seen.cend()) {
            // A job already matched is taken again under its part without rechecking queue, user
            // or name, so its fresh state is seen.
            parts.insert(known.key(), job);
            continue;
        }
        // Queue names are not case-sensitive in CUPS.
        if (job.queue.compare(m_queue, Qt::CaseInsensitive) != 0 || job.user != m_user)
            continue;
        // Without a document name, the first matching job becomes part 0 and every later one is
        // ignored.
        const int part = m_documentName.isEmpty() ? (m_seen.isEmpty() ? 0 : -1) : JobPartOf(job.name, m_documentName);
        if (part < 0 || m_seen.contains(part))
            continue; // another program's job, or a second job of one name: the first one is the document's
        m_seen.insert(part, job.id);
        parts.insert(part, job);
    }
    return parts;
}

std::optional<PrintJob> JobHandshake::look()
{
    const QMap<int, PrintJob> parts = lookAll();
    if (parts.isEmpty())
        return std::nullopt;
    return parts.first();
}

void JobHandshake::cancel(const PrintJob& job)
{
    try {
        m_printers.cancelJob(job.queue, job.id);
    } catch (const AppError&) {
        // Nothing more can be done for it; the report names the document either way.
    }
}

JobResult JobHandshake::wait(Spooled spooled, const std::function<bool()>& stop)
{
    // The deadline counts from begin(), not from this call.
    const double deadline = m_start + m_limitSeconds;
    double noJobBy = deadline;
    if (spooled == Spooled::Yes)
        noJobBy = std::min(deadline, m_clock.monotonicSeconds() + JobGraceSeconds);
    JobResult result;
    double nextQueueLook = 0;
    const auto cancelOpen = [&](const QMap<int, PrintJob>& parts) {
        for (const PrintJob& job : parts) {
            if (!job.isFinal())
                cancel(job);
        }
    };
    for (;;) {
        QMap<int, PrintJob> parts;
        try {
            parts = lookAll();
        } catch (const AppError& e) {
            result.kind = JobResult::Kind::QueueUnreadable;
            result.reason = QStringLiteral("the printer's queue cannot be read: %1").arg(e.description());
            return result;
        }
        if (!m_seen.isEmpty()) {
            // jobId is the job of the lowest part seen, and lastJobId is the highest job id among
            // all parts.
            result.jobId = m_seen.first();
            result.lastJobId = *std::max_element(m_seen.cbegin(), m_seen.cend());
        }
        if (!parts.isEmpty()) {
            const bool allFinal =
                std::all_of(parts.cbegin(), parts.cend(), [](const PrintJob& j) { return j.isFinal(); });
            // Every listed job has ended, and none of the seen jobs has dropped out of the
            // listing.
            if (allFinal && parts.size() == m_seen.size()) {
                // With parts 0 and 2 seen, parts is 3 while only two jobs are listed, so the size
                // test below fails the document.
                result.parts = int(parts.lastKey()) + 1;
                // The first job that did not complete decides the reason.
                for (const PrintJob& job : parts) {
                    if (job.state == PrintJob::State::Completed)
                        continue;
                    // A stopped job would stay in the queue, in everybody's way.
                    if (job.state == PrintJob::State::Stopped)
                        cancel(job);
                    result.kind = JobResult::Kind::Failed;
                    result.reason = StoppedJobReason(job);
                    return result;
                }
                if (parts.size() != result.parts) {
                    result.kind = JobResult::Kind::Failed;
                    result.reason = QStringLiteral("some of the document's pages never reached the printer");
                    return result;
                }
                result.kind = JobResult::Kind::Completed;
                return result;
            }
        }
        // Fewer jobs are listed than were seen before.
        if (parts.size() < m_seen.size()) {
            // A spooler that keeps no job history drops a job as it ends: only the PDF can tell how it went.
            result.kind = JobResult::Kind::Vanished;
            result.reason = QStringLiteral("the printer's queue dropped the job before it was seen to end");
            return result;
        }
        const double now = m_clock.monotonicSeconds();
        if (parts.isEmpty() && (spooled == Spooled::No || now >= noJobBy)) {
            result.kind = JobResult::Kind::NeverReceived;
            result.reason = QStringLiteral("the printer never received the job");
            try {
                const QueueState queue = m_printers.queueState(m_queue);
                if (!queue.exists)
                    result.reason = QStringLiteral("the printer's queue does not exist");
                else if (!queue.accepting)
                    result.reason = QStringLiteral("the printer does not accept jobs");
                if (!queue.accepting && !queue.message.isEmpty())
                    result.reason += QStringLiteral(": ") + queue.message;
            } catch (const AppError&) {
                // The plain reason stands.
            }
            return result;
        }
        // The queue is asked at most every QueueLookSeconds and only once a job exists. A failed
        // read is ignored for that round.
        if (!parts.isEmpty() && now >= nextQueueLook) {
            // A queue that holds its jobs would keep the document waiting to its limit.
            nextQueueLook = now + QueueLookSeconds;
            QueueState queue;
            try {
                queue = m_printers.queueState(m_queue);
            } catch (const AppError&) {
            }
            if (queue.stopped) {
                cancelOpen(parts);
                result.kind = JobResult::Kind::Failed;
                result.reason = QStringLiteral("the printer is stopped") +
                                (queue.message.isEmpty() ? QString() : QStringLiteral(": ") + queue.message);
                return result;
            }
        }
        // The stop test comes after the outcome tests, so jobs that have all ended in this round
        // win over an interrupt.
        if (stop && stop()) {
            cancelOpen(parts);
            result.kind = JobResult::Kind::Interrupted;
            result.reason = QStringLiteral("the run was interrupted");
            return result;
        }
        // Overdue applies only with jobs found. With none, the NeverReceived branch above covers
        // the deadline through noJobBy.
        if (!parts.isEmpty() && now >= deadline) {
            cancelOpen(parts);
            result.kind = JobResult::Kind::Overdue;
            result.reason = QStringLiteral("not printed within %1 seconds").arg(m_limitSeconds);
            return result;
        }
        DoEventsWaiting(JobPollMs);
    }
}

QString StoppedJobReason(const PrintJob& job)
{
    // The detail comes from the job's message first, then from its reasons without "none" and
    // "processing-to-stop-point", and last from its state.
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
