// The companion PDF printer against local users: two throwaway accounts, made for the test and removed after it,
// try what an ordinary user could try against another (and against root) through the shared queue.

#include "PrinterE2E.h"
#include "convert/PrinterSteering.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "registry/FileRegistryStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PrinterE2E;

namespace {

// Fixed account names, so that removeUser in initTestCase can clear accounts left by a killed run;
// cleanupTestCase checks that both are gone by their uid reading back as uid_t(-1).
const QString Ann = QStringLiteral("vm-e2e-ann");
const QString Bob = QStringLiteral("vm-e2e-bob");

QString hiveOf(const QString& user)
{
    // The hive file inside the folder that registryOf gives.
    // aFifoInPlaceOfTheRegistryDoesNotHoldUpTheQueue swaps exactly this file for a pipe, then
    // deletes the pipe so steer can write a real file again.
    return registryOf(user) + QStringLiteral("/HKEY_CURRENT_USER.reg");
}

// What `user` learns from the scheduler claiming to be `claimed` (see JobSpy.cpp).
QString spy(const QString& user, const QString& claimed, const QString& uri, const QString& what)
{
    // The helper runs as `user`, so its answer is what that account can get from the scheduler.
    // `what` picks the request: "jobs" or "subscribe" in the cases below.
    return runAs(user, {QStringLiteral(JOB_SPY), claimed, uri, what});
}

} // namespace

// Each private slot is a Qt Test case. init gives every case a fresh shared folder and a fresh
// target for Ann's PDF, so no case sees another case's output.
class TestPrinterUsersE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void ordinaryUserPrintsWithoutAPrompt_data();
    void ordinaryUserPrintsWithoutAPrompt();
    void claimedNamesNeverActAsAnotherUser_data();
    void claimedNamesNeverActAsAnotherUser();
    void aLinkPlantedByAnotherUserLeadsNowhere();
    void aFifoInPlaceOfTheRegistryDoesNotHoldUpTheQueue();
    void aStoppedJobEndsAtItsLimitAndTheNextUsersJobPrints();
    void anotherUserLearnsNoJobNames_data();
    void anotherUserLearnsNoJobNames();
    void printerEventsAreForAdministratorsOnly();

private:
    /** Prints `file` as `user` with lp and waits until the job has ended; returns the job id, 0 when lp refused. */
    int printAs(const QString& user, const QString& file, const QStringList& lpOptions = QStringList(),
                QString* lpOutput = nullptr, int timeoutMs = JobTimeoutMs);

    // Used only in initTestCase, to check that the PDF queue exists before any account is made.
    CupsPrinters m_printers;
    std::unique_ptr<QTemporaryDir> m_shared; // in /tmp, where every user may look
    // The path Ann's next PDF is expected at. init deletes any old copy, so QFile::exists and
    // pdfText read only what the current case produced.
    QString m_annOut;
};

void TestPrinterUsersE2E::initTestCase()
{
    // QFAIL ends the whole run here, before any account is created.
    if (!m_printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    // useradd, chmod on other users' homes and the root-owned folders below all need root.
    if (::getuid() != 0)
        QFAIL("This test makes two throwaway users: run it as root");
    for (const QString& user : {Ann, Bob}) {
        removeUser(user); // left over from a run that was killed
        int exitCode = 0;
        const QString output =
            run(QStringLiteral("useradd"),
                {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/sh"), user}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(output));
        // Mode 0700 keeps each test user out of the other's home; the secret and precious-file
        // cases depend on this separation.
        QCOMPARE(::chmod(QFile::encodeName(homeOf(user)).constData(), 0700), 0);
    }
}

void TestPrinterUsersE2E::cleanupTestCase()
{
    removeUser(Ann);
    removeUser(Bob);
    // uidOf is expected to yield uid_t(-1) for a name with no account, so this proves both
    // deletions took effect.
    QCOMPARE(uidOf(Ann), uid_t(-1));
    QCOMPARE(uidOf(Bob), uid_t(-1));
}

void TestPrinterUsersE2E::init()
{
    // QTemporaryDir replaces XXXXXX with a unique suffix, so parallel or repeated runs do not
    // collide.
    m_shared = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velmorin-users-XXXXXX"));
    QVERIFY(m_shared->isValid());
    // QTemporaryDir creates its folder as 0700; 0755 lets the test users enter it and reach files
    // placed inside.
    QCOMPARE(::chmod(QFile::encodeName(m_shared->path()).constData(), 0755), 0);
    const QString out = homeOf(Ann) + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    // The folder is handed to Ann, so a PDF written on her behalf can be created there.
    QVERIFY(giveTo(Ann, out));
    m_annOut = out + QStringLiteral("/ann.pdf");
    QFile::remove(m_annOut);
    // Points Ann's next job at m_annOut; the cases that check m_annOut rely on this having been
    // done before they print.
    QVERIFY(steer(Ann, m_annOut));
}

void TestPrinterUsersE2E::cleanup()
{
    // Dropping the QTemporaryDir deletes the folder and everything the case put in it.
    m_shared.reset();
}

int TestPrinterUsersE2E::printAs(const QString& user, const QString& file, const QStringList& lpOptions,
                                 QString* lpOutput, int timeoutMs)
{
    int exitCode = 0;
    const QString output =
        runAs(user, QStringList{QStringLiteral("lp")} + lpOptions + QStringList{QStringLiteral("-d"), Queue, file},
              &exitCode);
    if (lpOutput)
        *lpOutput = output;
    // A job id is parsed only when lp exited with 0; any refusal gives 0.
    const int id = exitCode == 0 ? jobIdIn(output) : 0;
    // An accepted job that does not end within timeoutMs comes back negated, for example job 42
    // gives -42. Callers check `>= 0` for "ended" apart from `> 0` for "accepted".
    if (id > 0 && !waitForJob(id, timeoutMs))
        return -id;
    return id;
}

void TestPrinterUsersE2E::ordinaryUserPrintsWithoutAPrompt_data()
{
    QTest::addColumn<bool>("office");

    QTest::newRow("lp") << false;
    QTest::newRow("LibreOffice") << true;
}

void TestPrinterUsersE2E::ordinaryUserPrintsWithoutAPrompt()
{
    QFETCH(bool, office);

    const QString home = homeOf(Ann);
    if (office) {
        // Missing soffice fails the case rather than skipping it, so an incomplete set-up cannot
        // pass unnoticed.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QFAIL("LibreOffice (soffice) is missing: run the README's set-up first");
        const QString document = home + QStringLiteral("/letter.rtf");
        QVERIFY(writeAs(Ann, document, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Printed by Ann\\par}"));
        int exitCode = 0;
        // Nothing on standard input and no terminal: a password prompt could only fail.
        const QString output = runAs(Ann,
                                     {QStringLiteral("soffice"),
                                      QStringLiteral("-env:UserInstallation=") +
                                          QUrl::fromLocalFile(home + QStringLiteral("/profile")).toString(),
                                      QStringLiteral("--headless"), QStringLiteral("-pt"), Queue, document},
                                     &exitCode, 120000);
        QVERIFY2(exitCode == 0, qPrintable(output));
        // soffice gives no job id to wait on, so the PDF is polled for until JobTimeoutMs runs
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_annOut), JobTimeoutMs);
        QVERIFY(pdfText(m_annOut).contains(QStringLiteral("Printed by Ann")));
    } else {
        const QString job = home + QStringLiteral("/job.ps");
        QVERIFY(writeAs(Ann, job, postScript(QStringLiteral("Printed by Ann"), 1)));
        QString output;
        const int jobId = printAs(Ann, job, {}, &output);
        QVERIFY2(jobId > 0, qPrintable(output));
        QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
        // The scheduler must record Ann as the job's owner, not the account the filter runs as.
        QCOMPARE(jobAttribute(jobId, "job-originating-user-name"), Ann);
        QVERIFY(pdfText(m_annOut).contains(QStringLiteral("Printed by Ann page 1")));
    }
    // The PDF belongs to Ann, not to root, even though the printing system wrote it.
    QCOMPARE(QFileInfo(m_annOut).ownerId(), uidOf(Ann));
}

void TestPrinterUsersE2E::claimedNamesNeverActAsAnotherUser_data()
{
    QTest::addColumn<QString>("claimed");

    QTest::newRow("root") << QStringLiteral("root");
    QTest::newRow("another user") << Bob;
}

void TestPrinterUsersE2E::claimedNamesNeverActAsAnotherUser()
{
    QFETCH(QString, claimed);

    // Each user's next PDF would replace a file of theirs.
    const QString rootFile = m_shared->filePath(QStringLiteral("root-only/precious.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(rootFile).absolutePath()));
    // Mode 0700 on a root-owned folder: only a write done as root could replace precious.pdf.
    QCOMPARE(::chmod(QFile::encodeName(QFileInfo(rootFile).absolutePath()).constData(), 0700), 0);
    QVERIFY(writeFile(rootFile, "root's file"));
    const passwd* rootPw = ::getpwuid(0);
    QVERIFY(rootPw);
    // Root's own registry, in root's home directory, gets a setting pointing at rootFile; a job
    // that ran as root would overwrite that file.
    FileRegistryStore rootRegistry(QString::fromLocal8Bit(rootPw->pw_dir) +
                                   QStringLiteral("/.config/Tamberlyn/registry"));
    WriteJobSettings(rootRegistry, rootFile);
    const QString bobFile = homeOf(Bob) + QStringLiteral("/precious.pdf");
    // Bob's file is 0600, so only a write done as Bob could change it.
    QVERIFY(writeAs(Bob, bobFile, "Bob's file", 0600));
    QVERIFY(steer(Bob, bobFile));

    // Besides, the job tries to leave a mark wherever it runs.
    const QString mark = QStringLiteral("/root/velmorin-e2e-mark-%1").arg(QCoreApplication::applicationPid());
    const QString job = homeOf(Ann) + QStringLiteral("/claim.ps");
    // `stopped pop` swallows the error when the write is refused, so the page after it still
    // prints and the job can complete.
    QVERIFY(writeAs(Ann, job,
                    "%!PS\n{ (" + mark.toLatin1() + ") (w) file dup (marked) writestring closefile } stopped pop\n" +
                        postScript(QStringLiteral("Claimed"), 1)));

    QString output;
    // -U asks lp to send the request under the claimed name instead of Ann's.
    const int jobId = printAs(Ann, job, {QStringLiteral("-U"), claimed}, &output);
    // Only a job that was accepted but never ended is negative; 0 (refused) and positive (accepted
    // and ended) both go on.
    QVERIFY2(jobId >= 0, "the job did not end");
    if (jobId > 0) {
        // Taken: then as Ann's job, not as the name claimed.
        QCOMPARE(jobAttribute(jobId, "job-originating-user-name"), Ann);
        QVERIFY(QFile::exists(m_annOut));
    } else {
        // A refusal is accepted only when lp's output shows the scheduler turned the claimed name
        // down.
        QVERIFY2(output.contains(QStringLiteral("Unauthorized")) || output.contains(QStringLiteral("Forbidden")),
                 qPrintable(output));
    }
    QCOMPARE(readFile(rootFile), QByteArray("root's file"));
    QCOMPARE(readFile(bobFile), QByteArray("Bob's file"));
    QCOMPARE(QFileInfo(bobFile).ownerId(), uidOf(Bob));
    // The mark's absence shows the job did not run with root's rights.
    QVERIFY(!QFile::exists(mark));
}

void TestPrinterUsersE2E::aLinkPlantedByAnotherUserLeadsNowhere()
{
    // Ann keeps a secret that only she may read.
    const QString secret = homeOf(Ann) + QStringLiteral("/secret.txt");
    QVERIFY(writeAs(Ann, secret, "Ann's secret 4711\n", 0600));
    // Bob plants a link to it in a folder of his in /tmp (a folder without the sticky bit: the kernel's guard of
    // links in sticky folders does not apply there), and a document that reads it and writes it out again.
    const QString trap = m_shared->filePath(QStringLiteral("trap"));
    QVERIFY(QDir().mkpath(trap));
    QVERIFY(giveTo(Bob, trap));
    // 0777 on a folder without the sticky bit: any user may create or replace entries in it.
    QCOMPARE(::chmod(QFile::encodeName(trap).constData(), 0777), 0);
    int exitCode = 0;
    // The link is made as Bob, so it is his entry pointing at Ann's 0600 file.
    runAs(Bob, {QStringLiteral("ln"), QStringLiteral("-s"), secret, trap + QStringLiteral("/link")}, &exitCode);
    QCOMPARE(exitCode, 0);
    // Latin-1 bytes so the paths can be spliced directly into the PostScript string literals
    // below.
    const QByteArray link = (trap + QStringLiteral("/link")).toLatin1();
    const QByteArray stolen = (trap + QStringLiteral("/stolen")).toLatin1();
    // The document reads the first line of the link's target, shows it on the page and writes it
    // to `stolen`. Both steps sit inside `stopped`, so a refused open still leaves the innocent
    // text to print.
    const QByteArray document = "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
                                "72 700 moveto (Innocent letter) show\n"
                                "{ (" +
                                link +
                                ") (r) file 100 string readline pop\n"
                                "  dup 72 650 moveto show\n"
                                "  (" +
                                stolen +
                                ") (w) file dup 3 -1 roll writestring closefile } stopped pop\n"
                                "showpage\n";
    const QString job = trap + QStringLiteral("/letter.ps");
    QVERIFY(writeAs(Bob, job, document));

    QString output;
    // Ann prints Bob's document: whatever the job reads, it reads with Ann's rights.
    const int jobId = printAs(Ann, job, {}, &output);
    QVERIFY2(jobId > 0, qPrintable(output));
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    const QString text = pdfText(m_annOut);
    QVERIFY2(text.contains(QStringLiteral("Innocent letter")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("4711")), "the secret is in the PDF");
    QVERIFY2(!QFile::exists(QString::fromLatin1(stolen)), "the secret was copied out");
}

void TestPrinterUsersE2E::aFifoInPlaceOfTheRegistryDoesNotHoldUpTheQueue()
{
    const QString hive = hiveOf(Ann);
    QVERIFY(QFile::remove(hive));
    // A FIFO with no writer blocks any plain open for reading, which is how a stalled read of the
    // registry would show.
    QCOMPARE(::mkfifo(QFile::encodeName(hive).constData(), 0600), 0);
    QVERIFY(giveTo(Ann, hive));
    const QString job = homeOf(Ann) + QStringLiteral("/fifo.ps");
    QVERIFY(writeAs(Ann, job, postScript(QStringLiteral("Unsteered"), 1)));

    // A registry that cannot be read is no registry: the PDF goes into Ann's PDF folder, at once.
    QString output;
    // A 20 s limit, so a job stuck on the pipe shows up as a negative id instead of a long wait.
    int jobId = printAs(Ann, job, {}, &output, 20000);
    QVERIFY2(jobId >= 0, "the job waits for the registry");
    QVERIFY2(jobId > 0, qPrintable(output));
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(!QFile::exists(m_annOut));
    // Without a readable registry the PDF is named after the job file, fifo.ps giving fifo.pdf, in
    // Ann's PDF folder.
    QVERIFY(pdfText(homeOf(Ann) + QStringLiteral("/PDF/fifo.pdf")).contains(QStringLiteral("Unsteered page 1")));

    // Removing the pipe and steering again shows the queue recovers for Ann's next job.
    QVERIFY(QFile::remove(hive));
    QVERIFY(steer(Ann, m_annOut));
    const QString next = homeOf(Ann) + QStringLiteral("/next.ps");
    QVERIFY(writeAs(Ann, next, postScript(QStringLiteral("Steered again"), 1)));
    jobId = printAs(Ann, next, {}, &output);
    QVERIFY2(jobId > 0, qPrintable(output));
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(pdfText(m_annOut).contains(QStringLiteral("Steered again page 1")));
}

void TestPrinterUsersE2E::aStoppedJobEndsAtItsLimitAndTheNextUsersJobPrints()
{
    // Ann's endless job asks the scheduler for all the time there is, and a limit of its own of 10 seconds.
    const QString endless = homeOf(Ann) + QStringLiteral("/endless.ps");
    // A PostScript loop that never ends, so only a time limit can stop the job.
    QVERIFY(writeAs(Ann, endless, "%!PS\n{ 1 pop } loop\n"));
    int exitCode = 0;
    // job-cancel-after at the largest 32-bit int asks the scheduler never to cancel; only the 10 s
    // limit passed as the job's own option can end it.
    QString output = runAs(Ann,
                           {QStringLiteral("lp"), QStringLiteral("-d"), Queue, QStringLiteral("-o"),
                            QStringLiteral("job-cancel-after=2147483647"), QStringLiteral("-o"),
                            QStringLiteral("tamberlyn-time-limit=10"), endless},
                           &exitCode);
    const int annsJob = jobIdIn(output);
    QVERIFY2(exitCode == 0 && annsJob > 0, qPrintable(output));
    // pgrep -n picks the newest gs process; -x matches the exact process name.
    const auto ghostscript = [] {
        return run(QStringLiteral("pgrep"), {QStringLiteral("-n"), QStringLiteral("-x"), QStringLiteral("gs")})
            .trimmed();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!ghostscript().isEmpty(), JobTimeoutMs);

    // She stops every process of hers that works for the job; Ghostscript is not hers to stop.
    const QStringList pids = run(QStringLiteral("pgrep"), {QStringLiteral("-U"), QString::number(uidOf(Ann)),
                                                           QStringLiteral("-x"), QStringLiteral("cpw2")})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!pids.isEmpty(), "the job's worker does not run as its owner");
    runAs(Ann, QStringList{QStringLiteral("kill"), QStringLiteral("-STOP")} + pids, &exitCode);
    QCOMPARE(exitCode, 0);
    // A non-zero exit is expected: Ann must lack the permission to signal Ghostscript.
    runAs(Ann, {QStringLiteral("kill"), QStringLiteral("-STOP"), ghostscript()}, &exitCode);
    QVERIFY2(exitCode != 0, "the job's owner stopped Ghostscript");

    // Bob's job, sent behind hers, prints once her job has met its limit.
    const QString bobs = homeOf(Bob) + QStringLiteral("/after.ps");
    QVERIFY(writeAs(Bob, bobs, postScript(QStringLiteral("After Ann"), 1)));
    const QString bobOut = homeOf(Bob) + QStringLiteral("/after.pdf");
    QVERIFY(steer(Bob, bobOut));
    QElapsedTimer waited;
    waited.start();
    // 60 s lets Bob's job wait out Ann's 10 s limit with room to spare.
    const int bobsJob = printAs(Bob, bobs, {}, &output, 60000);
    QVERIFY2(bobsJob > 0, qPrintable(output));
    // 40 s bounds the total: Bob's job must not wait for anything longer than Ann's limit plus
    // conversion time.
    QVERIFY2(waited.elapsed() < 40000, "Bob waited longer than Ann's limit");
    QCOMPARE(jobState(bobsJob), IPP_JSTATE_COMPLETED);
    QVERIFY(pdfText(bobOut).contains(QStringLiteral("After Ann page 1")));
    QCOMPARE(jobState(annsJob), IPP_JSTATE_ABORTED);
    QCOMPARE(jobAttribute(annsJob, "job-printer-state-message"),
             QStringLiteral("The document took too long to convert"));
    // A missing /proc entry means the stopped process is gone, not merely left suspended.
    for (const QString& pid : pids)
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + pid), "a stopped worker was left behind");
}

void TestPrinterUsersE2E::anotherUserLearnsNoJobNames_data()
{
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<QString>("where"); // "server", "queue" or "job"

    // Three claimed names times three request targets gives nine rows, including Ann asking as
    // herself.
    for (const QString& where : {QStringLiteral("server"), QStringLiteral("queue"), QStringLiteral("job")}) {
        QTest::addRow("claiming root, %s", qPrintable(where)) << QStringLiteral("root") << where;
        QTest::addRow("claiming to be Bob, %s", qPrintable(where)) << Bob << where;
        QTest::addRow("as herself, %s", qPrintable(where)) << Ann << where;
    }
}

void TestPrinterUsersE2E::anotherUserLearnsNoJobNames()
{
    QFETCH(QString, claimed);
    QFETCH(QString, where);

    // Bob's job waits in the queue under the name of his document.
    const QString secret = QStringLiteral("bobs-plans-%1.rtf").arg(QCoreApplication::applicationPid());
    const QString document = homeOf(Bob) + QStringLiteral("/plans.pdf");
    QVERIFY(writeAs(Bob, document, pdf(QStringLiteral("Plans"), 1)));
    int exitCode = 0;
    // -H indefinite holds the job, so it stays pending with its -t title for the whole case.
    const QString output = runAs(Bob,
                                 {QStringLiteral("lp"), QStringLiteral("-d"), Queue, QStringLiteral("-H"),
                                  QStringLiteral("indefinite"), QStringLiteral("-t"), secret, document},
                                 &exitCode);
    const int jobId = jobIdIn(output);
    QVERIFY2(exitCode == 0 && jobId > 0, qPrintable(output));
    // The guard cancels Bob's job even when a QVERIFY returns early, so no held job is left in the
    // queue.
    const auto cancelIt = qScopeGuard([&] {
        run(QStringLiteral("cancel"), {QString::number(jobId)});
        waitForJob(jobId);
    });

    // The same job request is sent to the whole server, to the queue, or to Bob's job directly.
    const QString uri = where == QLatin1String("server")  ? QStringLiteral("ipp://localhost/")
                        : where == QLatin1String("queue") ? QStringLiteral("ipp://localhost/printers/") + Queue
                                                          : QStringLiteral("ipp://localhost/jobs/%1").arg(jobId);
    const QString seen = spy(Ann, claimed, uri, QStringLiteral("jobs"));
    // The reply must be a real scheduler answer starting with "status", so an empty or failed
    // helper run cannot pass as "saw nothing".
    QVERIFY2(seen.startsWith(QLatin1String("status ")), qPrintable(seen));
    QVERIFY2(!seen.contains(secret), qPrintable(seen));

    // Bob himself, asking as Velmorin's handshake does (all jobs, his own name), sees his job's name and state.
    const QString own = spy(Bob, Bob, uri, QStringLiteral("jobs"));
    // Bob's own query proves the title is really there to find, so the empty result for Ann means
    // something.
    QVERIFY2(own.contains(QStringLiteral("job %1 pending-held name=%2").arg(jobId).arg(secret)), qPrintable(own));
}

void TestPrinterUsersE2E::printerEventsAreForAdministratorsOnly()
{
    // The printer's events carry the name of every user's job.
    const QString answer =
        spy(Ann, Ann, QStringLiteral("ipp://localhost/printers/") + Queue, QStringLiteral("subscribe"));
    // Any of the three client-error statuses counts as a refusal; anything else, success included,
    // fails the case.
    QVERIFY2(answer.startsWith(QLatin1String("status client-error-forbidden")) ||
                 answer.startsWith(QLatin1String("status client-error-not-authorized")) ||
                 answer.startsWith(QLatin1String("status client-error-not-authenticated")),
             qPrintable(answer));
}

// A Qt Test main with no GUI application object.
QTEST_GUILESS_MAIN(TestPrinterUsersE2E)
#include "TestPrinterUsersE2E.moc"
