#include "convert/JobHandshake.h"

#include "fakes/FakeServices.h"

#include <QTest>

namespace {

const QString Queue = QStringLiteral("Tamberlyn_PDF_Writer");

/** A job as the scripted spooler plays it: hidden until look `showsAt`, processing until look `endsAt`. */
struct ScriptedJob
{
    int id = 0;
    QString queue = Queue;
    QString user = QStringLiteral("user1");
    int showsAt = 0;
    int endsAt = 1;
    int goneAt = 1 << 30; // the look from which the spooler no longer lists it
    PrintJob::State end = PrintJob::State::Completed;
    QString message;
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
    int newestJobId() override
    {
        if (unreadable)
            throw AppError(440, QStringLiteral("The print jobs cannot be read from CUPS: No such file"));
        return newest;
    }
    QList<PrintJob> jobsAfter(int afterId) override
    {
        const int look = looks++;
        QList<PrintJob> out;
        for (const ScriptedJob& s : script) {
            if (s.id <= afterId || look < s.showsAt || look >= s.goneAt)
                continue;
            PrintJob job;
            job.id = s.id;
            job.queue = s.queue;
            job.user = s.user;
            job.state = look >= s.endsAt ? s.end : PrintJob::State::Processing;
            if (job.isFinal())
                job.message = s.message;
            out << job;
        }
        return out;
    }
    void cancelJob(const QString& queue, int id) override { cancelled << QStringLiteral("%1-%2").arg(queue).arg(id); }

    QList<ScriptedJob> script;
    int newest = 41;
    int looks = 0;
    bool unreadable = false;
    QStringList cancelled;
};

ScriptedJob job(int id, int showsAt, int endsAt, PrintJob::State end = PrintJob::State::Completed,
                const QString& message = QString())
{
    ScriptedJob s;
    s.id = id;
    s.showsAt = showsAt;
    s.endsAt = endsAt;
    s.end = end;
    s.message = message;
    return s;
}

} // namespace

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

    using S = PrintJob::State;
    using K = JobResult::Kind;
    ScriptedJob otherUser = job(42, 0, 1);
    otherUser.user = QStringLiteral("mallory");
    ScriptedJob otherQueue = job(42, 0, 1);
    otherQueue.queue = QStringLiteral("Office_Laser");
    ScriptedJob dropped = job(42, 0, 1000);
    dropped.goneAt = 3;
    const QString never = QStringLiteral("the printer never received the job");

    QTest::newRow("completed") << QList<ScriptedJob>{job(42, 1, 3)} << false << Spooled::Yes << K::Completed << 42
                               << QString() << 0.0 << 5.0;
    QTest::newRow("aborted with a message, long before the limit")
        << QList<ScriptedJob>{job(42, 0, 2, S::Aborted, QStringLiteral("The folder for the PDF does not exist"))}
        << false << Spooled::Yes << K::Failed << 42
        << QStringLiteral("the printer stopped the job: The folder for the PDF does not exist") << 0.0 << 5.0;
    QTest::newRow("cancelled without a message")
        << QList<ScriptedJob>{job(42, 0, 1, S::Canceled)} << false << Spooled::Yes << K::Failed << 42
        << QStringLiteral("the printer stopped the job: the job was cancelled") << 0.0 << 5.0;
    QTest::newRow("no job ever: the grace time") << QList<ScriptedJob>{} << false << Spooled::Yes << K::NeverReceived
                                                 << 0 << never << JobGraceSeconds << JobGraceSeconds + 2.0;
    QTest::newRow("no job after a failed print: one look") << QList<ScriptedJob>{} << false << Spooled::No
                                                           << K::NeverReceived << 0 << never << 0.0 << 2.0;
    QTest::newRow("a job that left before the print failed is waited for")
        << QList<ScriptedJob>{job(42, 0, 4)} << false << Spooled::No << K::Completed << 42 << QString() << 0.0 << 5.0;
    QTest::newRow("another user's job is not ours")
        << QList<ScriptedJob>{otherUser, job(43, 2, 3, S::Aborted, QStringLiteral("x"))} << false << Spooled::Yes
        << K::Failed << 43 << QStringLiteral("the printer stopped the job: x") << 0.0 << 5.0;
    QTest::newRow("another queue's job is not ours")
        << QList<ScriptedJob>{otherQueue, job(43, 2, 4)} << false << Spooled::Yes << K::Completed << 43 << QString()
        << 0.0 << 5.0;
    QTest::newRow("a job from before the print is not ours")
        << QList<ScriptedJob>{job(41, 0, 1)} << false << Spooled::Yes << K::NeverReceived << 0 << never
        << JobGraceSeconds << JobGraceSeconds + 2.0;
    QTest::newRow("a job that never ends is overdue at the limit")
        << QList<ScriptedJob>{job(42, 0, 1000000)} << false << Spooled::Yes << K::Overdue << 42
        << QStringLiteral("not printed within 30 seconds") << 30.0 << 32.0;
    QTest::newRow("the stand-in's late job is still ours")
        << QList<ScriptedJob>{job(42, 40, 42)} << false << Spooled::Unknown << K::Completed << 42 << QString()
        << 15.0 << 30.0;
    QTest::newRow("the stand-in's job never comes: the limit")
        << QList<ScriptedJob>{} << false << Spooled::Unknown << K::NeverReceived << 0 << never << 30.0 << 32.0;
    QTest::newRow("a job that the spooler drops as it ends")
        << QList<ScriptedJob>{dropped} << false << Spooled::Yes << K::Vanished << 42
        << QStringLiteral("the printer's queue dropped the job before it was seen to end") << 0.0 << 5.0;
    QTest::newRow("a spooler that cannot be read")
        << QList<ScriptedJob>{job(42, 0, 1)} << true << Spooled::Yes << K::QueueUnreadable << 0
        << QStringLiteral("the printer's queue cannot be read: The print jobs cannot be read from CUPS: No such file")
        << 0.0 << 1.0;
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

    ScriptedSpooler spooler;
    spooler.script = script;
    spooler.unreadable = unreadable;
    FakeClock clock;
    clock.step = 0.5; // every read of the clock: half a second on
    JobHandshake handshake(spooler, clock, Queue, 30.0);
    handshake.begin();
    const double start = clock.monotonic;
    const JobResult result = handshake.wait(spooled);
    const double took = clock.monotonic - start;

    QCOMPARE(result.kind, kind);
    QCOMPARE(result.jobId, jobId);
    QCOMPARE(result.reason, reason);
    QVERIFY2(took >= minSeconds && took <= maxSeconds, qPrintable(QString::number(took)));
    // Only an overdue job is cancelled, so that it cannot read the next document's values.
    QCOMPARE(spooler.cancelled, kind == JobResult::Kind::Overdue ? QStringList{Queue + QStringLiteral("-42")}
                                                                 : QStringList{});
}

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

QTEST_GUILESS_MAIN(TestJobHandshake)
#include "TestJobHandshake.moc"
