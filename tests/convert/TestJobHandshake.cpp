/*
 * Drives JobHandshake against a scripted spooler and a fake clock to check how it picks out the
 * print job of one document and waits for that job to end. ScriptedSpooler replays a list of
 * ScriptedJob entries, with time counted in looks: each jobsAfter call is one look, and each job
 * appears, runs, ends or vanishes at a chosen look. Each waitsForThisJob row sets the script, the
 * queue state and the spool outcome, then calls begin and wait. It checks the result kind, job id,
 * reason, part count and cancelled jobs, and how much fake-clock time the wait took.
 * followsTheJobItFound checks that the job found at begin stays the one followed.
 */
#include "convert/JobHandshake.h"

#include "fakes/FakeServices.h"

#include <QTest>

namespace {

// The queue the handshake is built for. Scripted jobs default to it, and expected cancellations
// are written as this name plus "-id".
const QString Queue = QStringLiteral("Tamberlyn_PDF_Writer");

/** A job as the scripted spooler plays it: hidden until look `showsAt`, processing until look `endsAt`. */
struct ScriptedJob
{
    // Must be above the spooler's newest id (41) to be listed at all, since jobsAfter only returns
    // ids greater than its argument.
    int id = 0;
    QString queue = Queue;
    QString user = QStringLiteral("user1");
    // Looks before this one do not list the job.
    int showsAt = 0;
    // From this look on, the job reports `end` instead of Processing. Example: showsAt 0 and
    // endsAt 1 give Processing at look 0 and the final state from look 1.
    int endsAt = 1;
    // Example: goneAt 3 lists the job at looks 0, 1 and 2 only.
    int goneAt = 1 << 30; // the look from which the spooler no longer lists it
    PrintJob::State end = PrintJob::State::Completed;
    // Reported only once the job's state is final, as jobsAfter copies it in only then.
    QString message;
    QString name = QStringLiteral("a.rtf"); // the office names a job after the document's file name
};

/** A spooler whose jobs follow a script, counted in looks (calls of jobsAfter). */
class ScriptedSpooler final : public Printers
{
public:
    QStringList deviceNames() override { return {}; }
    QString defaultPrinter() override { return {}; }
    QString defaultDestination() override { return {}; }
    void setDefaultPrinter(const QString&) override {}
    QString userName() override { return QStringLiteral("user1"); }
    // When unreadable is set this throws the AppError whose text the "cannot be read" row expects
    // inside the reason. Otherwise it returns 41, so scripted ids from 42 up count as newer.
    int newestJobId() override
    {
        if (unreadable)
            throw AppError(440, QStringLiteral("The print jobs cannot be read from CUPS: No such file"));
        return newest;
    }
    // Each call uses up one look, so the timeline of the script follows how often the handshake
    // polls. Example: job(42, 1, 3) is absent at look 0, Processing at looks 1 and 2, and
    // Completed from look 3.
    QList<PrintJob> jobsAfter(int afterId) override
    {
        const int look = looks++;
        QList<PrintJob> out;
        for (const ScriptedJob& s : script) {
            // Skips a job that is not newer than afterId, has not shown yet, or has already been
            // dropped.
            if (s.id <= afterId || look < s.showsAt || look >= s.goneAt)
                continue;
            PrintJob job;
            job.id = s.id;
            job.queue = s.queue;
            job.user = s.user;
            job.name = s.name;
            job.state = look >= s.endsAt ? s.end : PrintJob::State::Processing;
            if (job.isFinal())
                job.message = s.message;
            out << job;
        }
        return out;
    }
    // Recorded as "queue-id" so it compares directly with the row's cancelled column.
    void cancelJob(const QString& queue, int id) override { cancelled << QStringLiteral("%1-%2").arg(queue).arg(id); }
    // Returns whatever state the test put in `queue`; it is the same for any queue name.
    QueueState queueState(const QString&) override { return queue; }

    QList<ScriptedJob> script;
    QueueState queue;
    int newest = 41;
    // Counts jobsAfter calls; the look a call sees is this value before the increment.
    int looks = 0;
    bool unreadable = false;
    QStringList cancelled;
};

// Builds a job on the default queue and user. Rows that need another queue, user or goneAt change
// those fields on the result.
ScriptedJob job(int id, int showsAt, int endsAt, PrintJob::State end = PrintJob::State::Completed,
                const QString& message = QString(), const QString& name = QStringLiteral("a.rtf"))
{
    ScriptedJob s;
    s.name = name;
    s.id = id;
    s.showsAt = showsAt;
    s.endsAt = endsAt;
    s.end = end;
    s.message = message;
    return s;
}

} // namespace

// Custom types must be registered as metatypes before QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(QList<ScriptedJob>)
Q_DECLARE_METATYPE(Spooled)
Q_DECLARE_METATYPE(JobResult::Kind)

class TestJobHandshake final : public QObject
{
    Q_OBJECT

private slots:
    void waitsForThisJob_data();
    void waitsForThisJob();
    void followsTheJobItFound();
};

// Durations are fake-clock seconds. Each clock read adds half a second, so a bound of 5.0 allows
// about ten reads. The parts column is checked only for Completed and Failed results.
void TestJobHandshake::waitsForThisJob_data()
{
    QTest::addColumn<QList<ScriptedJob>>("script");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<Spooled>("spooled");
    QTest::addColumn<JobResult::Kind>("kind");
    QTest::addColumn<int>("jobId");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<double>("minSeconds"); // time the wait took, on the monotonic clock
    QTest::addColumn<double>("maxSeconds");
    QTest::addColumn<int>("parts");     // jobs the document came in
    QTest::addColumn<QString>("queue"); // "", "stopped" or "rejecting"
    QTest::addColumn<QStringList>("cancelled");

    using S = PrintJob::State;
    using K = JobResult::Kind;
    // Same id and name as the document's job but another user. The row expects the handshake to
    // pass over it and report job 43, which aborts at look 3.
    ScriptedJob otherUser = job(42, 0, 1);
    otherUser.user = QStringLiteral("mallory");
    ScriptedJob otherQueue = job(42, 0, 1);
    otherQueue.queue = QStringLiteral("Office_Laser");
    // Listed as Processing at looks 0 to 2 and gone from look 3, so it is never seen in a final
    // state. The row expects Vanished.
    ScriptedJob dropped = job(42, 0, 1000);
    dropped.goneAt = 3;
    const QString never = QStringLiteral("the printer never received the job");

    // The job shows at look 1 and completes at look 3, well inside five seconds.
    QTest::newRow("completed") << QList<ScriptedJob>{job(42, 1, 3)} << false << Spooled::Yes << K::Completed << 42
                               << QString() << 0.0 << 5.0 << 1 << QString() << QStringList{};
    QTest::newRow("aborted with a message, long before the limit")
        << QList<ScriptedJob>{job(42, 0, 2, S::Aborted, QStringLiteral("The folder for the PDF does not exist"))}
        << false << Spooled::Yes << K::Failed << 42
        << QStringLiteral("the printer stopped the job: The folder for the PDF does not exist") << 0.0 << 5.0 << 1
        << QString() << QStringList{};
    QTest::newRow("cancelled without a message")
        << QList<ScriptedJob>{job(42, 0, 1, S::Canceled)} << false << Spooled::Yes << K::Failed << 42
        << QStringLiteral("the printer stopped the job: the job was cancelled") << 0.0 << 5.0 << 1 << QString()
        << QStringList{};
    // No job at all after a confirmed spool: the wait is expected to last the grace time, plus at
    // most two seconds.
    QTest::newRow("no job ever: the grace time")
        << QList<ScriptedJob>{} << false << Spooled::Yes << K::NeverReceived << 0 << never << JobGraceSeconds
        << JobGraceSeconds + 2.0 << 1 << QString() << QStringList{};
    // When the print itself failed, one look that finds nothing is expected to end the wait within
    // two seconds.
    QTest::newRow("no job after a failed print: one look")
        << QList<ScriptedJob>{} << false << Spooled::No << K::NeverReceived << 0 << never << 0.0 << 2.0 << 1
        << QString() << QStringList{};
    // Even after a failed print, a job already listed at look 0 is expected to be followed until
    // it ends at look 4.
    QTest::newRow("a job that left before the print failed is waited for")
        << QList<ScriptedJob>{job(42, 0, 4)} << false << Spooled::No << K::Completed << 42 << QString() << 0.0 << 5.0
        << 1 << QString() << QStringList{};
    QTest::newRow("another user's job is not ours")
        << QList<ScriptedJob>{otherUser, job(43, 2, 3, S::Aborted, QStringLiteral("x"))} << false << Spooled::Yes
        << K::Failed << 43 << QStringLiteral("the printer stopped the job: x") << 0.0 << 5.0 << 1 << QString()
        << QStringList{};
    QTest::newRow("another queue's job is not ours")
        << QList<ScriptedJob>{otherQueue, job(43, 2, 4)} << false << Spooled::Yes << K::Completed << 43 << QString()
        << 0.0 << 5.0 << 1 << QString() << QStringList{};
    // Id 41 is not above newestJobId's 41, so jobsAfter never lists it and the wait runs to the
    // grace time.
    QTest::newRow("a job from before the print is not ours")
        << QList<ScriptedJob>{job(41, 0, 1)} << false << Spooled::Yes << K::NeverReceived << 0 << never
        << JobGraceSeconds << JobGraceSeconds + 2.0 << 1 << QString() << QStringList{};
    // Uses the 30-second limit given to the constructor. The job stays Processing, so it is
    // expected to be cancelled as well as reported.
    QTest::newRow("a job that never ends is overdue at the limit")
        << QList<ScriptedJob>{job(42, 0, 1000000)} << false << Spooled::Yes << K::Overdue << 42
        << QStringLiteral("not printed within 30 seconds") << 30.0 << 32.0 << 1 << QString()
        << QStringList{Queue + QStringLiteral("-42")};
    // With the spool outcome Unknown, a job that first shows at look 40 is still expected to be
    // taken. That is at least 15 fake seconds in, yet inside the limit.
    QTest::newRow("the stand-in's late job is still ours")
        << QList<ScriptedJob>{job(42, 40, 42)} << false << Spooled::Unknown << K::Completed << 42 << QString() << 15.0
        << 30.0 << 1 << QString() << QStringList{};
    QTest::newRow("the stand-in's job never comes: the limit")
        << QList<ScriptedJob>{} << false << Spooled::Unknown << K::NeverReceived << 0 << never << 30.0 << 32.0 << 1
        << QString() << QStringList{};
    QTest::newRow("a job that the spooler drops as it ends")
        << QList<ScriptedJob>{dropped} << false << Spooled::Yes << K::Vanished << 42
        << QStringLiteral("the printer's queue dropped the job before it was seen to end") << 0.0 << 5.0 << 1
        << QString() << QStringList{};
    // The reason wraps the message thrown by newestJobId. No job id is expected, and under a
    // second of clock time.
    QTest::newRow("a spooler that cannot be read")
        << QList<ScriptedJob>{job(42, 0, 1)} << true << Spooled::Yes << K::QueueUnreadable << 0
        << QStringLiteral("the printer's queue cannot be read: The print jobs cannot be read from CUPS: No such file")
        << 0.0 << 1.0 << 1 << QString() << QStringList{};
    // Job 42 is the same user's on the same queue but under another name. Job 43, named after the
    // document, is the one expected.
    QTest::newRow("another program's job of ours is not the document's")
        << QList<ScriptedJob>{job(42, 0, 1, S::Completed, QString(), QStringLiteral("notes.txt")), job(43, 1, 2)}
        << false << Spooled::Yes << K::Completed << 43 << QString() << 0.0 << 5.0 << 1 << QString() << QStringList{};
    // Jobs named "a.rtf 1" and "a.rtf 2" are expected to count as parts of the same document. The
    // result carries the first id and 3 parts, and waits for the slowest part, which ends at look
    // 4.
    QTest::newRow("every job of a split document")
        << QList<ScriptedJob>{job(42, 0, 1), job(43, 0, 4, S::Completed, QString(), QStringLiteral("a.rtf 1")),
                              job(44, 0, 2, S::Completed, QString(), QStringLiteral("a.rtf 2"))}
        << false << Spooled::Yes << K::Completed << 42 << QString() << 1.0 << 5.0 << 3 << QString() << QStringList{};
    // One part ending Stopped fails the whole document under the first id. That stopped part, 43,
    // is also expected to be cancelled.
    QTest::newRow("a split document whose part was stopped")
        << QList<ScriptedJob>{job(42, 0, 1), job(43, 0, 2, S::Stopped, QString(), QStringLiteral("a.rtf 1"))} << false
        << Spooled::Yes << K::Failed << 42 << QStringLiteral("the printer stopped the job: the job was stopped") << 0.0
        << 5.0 << 2 << QString() << QStringList{Queue + QStringLiteral("-43")};
    // queueState reports the queue stopped while the job would run forever. A failure carrying the
    // queue's message is expected within 1.5 seconds, with job 42 cancelled.
    QTest::newRow("a stopped queue fails its job within a second")
        << QList<ScriptedJob>{job(42, 0, 1000000)} << false << Spooled::Yes << K::Failed << 42
        << QStringLiteral("the printer is stopped: Paused") << 0.0 << 1.5 << 1 << QStringLiteral("stopped")
        << QStringList{Queue + QStringLiteral("-42")};
    // A queue that rejects jobs gets no job. The wait still lasts the grace time, but the reason
    // carries the queue's message.
    QTest::newRow("a queue that takes no jobs says so")
        << QList<ScriptedJob>{} << false << Spooled::Yes << K::NeverReceived << 0
        << QStringLiteral("the printer does not accept jobs: Rejecting Jobs") << JobGraceSeconds
        << JobGraceSeconds + 2.0 << 1 << QStringLiteral("rejecting") << QStringList{};
}

void TestJobHandshake::waitsForThisJob()
{
    QFETCH(QList<ScriptedJob>, script);
    QFETCH(bool, unreadable);
    QFETCH(Spooled, spooled);
    QFETCH(JobResult::Kind, kind);
    QFETCH(int, jobId);
    QFETCH(QString, reason);
    QFETCH(double, minSeconds);
    QFETCH(double, maxSeconds);
    QFETCH(int, parts);
    QFETCH(QString, queue);
    QFETCH(QStringList, cancelled);

    ScriptedSpooler spooler;
    spooler.script = script;
    spooler.unreadable = unreadable;
    // Maps the queue column onto the state queueState returns; an empty value leaves the default
    // QueueState.
    if (queue == QLatin1String("stopped")) {
        spooler.queue.stopped = true;
        spooler.queue.message = QStringLiteral("Paused");
    } else if (queue == QLatin1String("rejecting")) {
        spooler.queue.accepting = false;
        spooler.queue.message = QStringLiteral("Rejecting Jobs");
    }
    FakeClock clock;
    clock.step = 0.5; // every read of the clock: half a second on
    // The 30-second limit and the name "a.rtf" match the reasons and job names the rows expect.
    JobHandshake handshake(spooler, clock, Queue, 30.0, QStringLiteral("a.rtf"));
    handshake.begin();
    // Taken after begin, so only the clock reads made by wait count towards the duration.
    const double start = clock.monotonic;
    const JobResult result = handshake.wait(spooled);
    const double took = clock.monotonic - start;

    QCOMPARE(result.kind, kind);
    QCOMPARE(result.jobId, jobId);
    QCOMPARE(result.reason, reason);
    QVERIFY2(took >= minSeconds && took <= maxSeconds, qPrintable(QString::number(took)));
    // Other kinds carry no part count worth checking.
    if (kind == JobResult::Kind::Completed || kind == JobResult::Kind::Failed)
        QCOMPARE(result.parts, parts);
    // Only a job left open (so that it cannot read the next document's values) or stopped is cancelled.
    QCOMPARE(spooler.cancelled, cancelled);
}

// At look 0 only job 42 is listed, so look() returns it. Job 43 then shows at look 1 and completes
// at look 2, before 42 aborts at look 3. The result is expected to be 42's, so a newer job of the
// same user on the same queue does not take its place.
void TestJobHandshake::followsTheJobItFound()
{
    // Once the document's job is known, a later job of ours on the same queue (the next document's) is not it.
    ScriptedSpooler spooler;
    spooler.script = {job(42, 0, 3, PrintJob::State::Aborted, QStringLiteral("first")), job(43, 1, 2)};
    FakeClock clock;
    JobHandshake handshake(spooler, clock, Queue, 30.0);
    handshake.begin();
    QCOMPARE(handshake.look()->id, 42);
    const JobResult result = handshake.wait(Spooled::Yes);
    QCOMPARE(result.jobId, 42);
    QCOMPARE(result.reason, QStringLiteral("the printer stopped the job: first"));
}

// No widgets are needed, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TestJobHandshake)
#include "TestJobHandshake.moc"
