// The companion PDF printer against local users: two throwaway accounts, made for the test and removed after it,
// try what an ordinary user could try against another (and against root) through the shared queue.

#include "PrinterE2E.h"
#include "convert/PrinterSteering.h"
#include "platform/linux/cups/CupsPrinters.h"
#include "registry/FileRegistryStore.h"
#include "registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

const QString Ann = QStringLiteral("vm-e2e-ann");
const QString Bob = QStringLiteral("vm-e2e-bob");

QString homeOf(const QString& user)
{
    const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
    return pw ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

uid_t uidOf(const QString& user)
{
    const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
    return pw ? pw->pw_uid : uid_t(-1);
}

// Runs a command as `user`, in the user's home, as that user would from a shell of theirs.
QString runAs(const QString& user, const QStringList& command, int* exitCode = nullptr, int timeoutMs = JobTimeoutMs)
{
    const QString home = homeOf(user);
    return run(QStringLiteral("runuser"),
               QStringList{QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("env"),
                           QStringLiteral("HOME=") + home, QStringLiteral("USER=") + user,
                           QStringLiteral("LOGNAME=") + user} +
                   command,
               exitCode, timeoutMs, home);
}

bool giveTo(const QString& user, const QString& path)
{
    int exitCode = 0;
    run(QStringLiteral("chown"), {QStringLiteral("-R"), user + QLatin1Char(':'), path}, &exitCode);
    return exitCode == 0;
}

// Sets the user's "OutputFile" (and "BypassSaveAs" = "1") as Velmorin would, in a hive the user owns.
bool steer(const QString& user, const QString& outputFile)
{
    const QString folder = homeOf(user) + QStringLiteral("/.config/Tamberlyn/registry");
    FileRegistryStore store(folder, folder + QStringLiteral("/machine"));
    WriteJobSettings(store, outputFile);
    return giveTo(user, homeOf(user) + QStringLiteral("/.config"));
}

QString hiveOf(const QString& user)
{
    return homeOf(user) + QStringLiteral("/.config/Tamberlyn/registry/HKEY_CURRENT_USER.reg");
}

// Writes a file that belongs to `user`, with `mode`.
bool writeAs(const QString& user, const QString& fileName, const QByteArray& data, int mode = 0644)
{
    return writeFile(fileName, data) && giveTo(user, fileName) &&
           ::chmod(QFile::encodeName(fileName).constData(), mode_t(mode)) == 0;
}

void removeUser(const QString& user)
{
    const uid_t uid = uidOf(user);
    if (uid == uid_t(-1))
        return;
    // What the test started as the user (an office that stayed behind) ends with it.
    const QStringList pids = run(QStringLiteral("pgrep"), {QStringLiteral("-U"), QString::number(uid)})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& pid : pids)
        ::kill(pid.toInt(), SIGKILL);
    run(QStringLiteral("userdel"), {QStringLiteral("-r"), user});
}

} // namespace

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

private:
    /** Prints `file` as `user` with lp and waits until the job has ended; returns the job id, 0 when lp refused. */
    int printAs(const QString& user, const QString& file, const QStringList& lpOptions = QStringList(),
                QString* lpOutput = nullptr, int timeoutMs = JobTimeoutMs);

    CupsPrinters m_printers;
    std::unique_ptr<QTemporaryDir> m_shared; // in /tmp, where every user may look
    QString m_annOut;
};

void TestPrinterUsersE2E::initTestCase()
{
    if (!m_printers.deviceNames().contains(PdfPrinterName))
        QFAIL("The Tamberlyn PDF Writer queue is missing: run 'sudo bash printer/setup.sh <builddir>' first");
    if (::getuid() != 0)
        QFAIL("This test makes two throwaway users: run it as root");
    for (const QString& user : {Ann, Bob}) {
        removeUser(user); // left over from a run that was killed
        int exitCode = 0;
        const QString output =
            run(QStringLiteral("useradd"),
                {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/sh"), user}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(output));
        QCOMPARE(::chmod(QFile::encodeName(homeOf(user)).constData(), 0700), 0);
    }
}

void TestPrinterUsersE2E::cleanupTestCase()
{
    removeUser(Ann);
    removeUser(Bob);
    QCOMPARE(uidOf(Ann), uid_t(-1));
    QCOMPARE(uidOf(Bob), uid_t(-1));
}

void TestPrinterUsersE2E::init()
{
    m_shared = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velmorin-users-XXXXXX"));
    QVERIFY(m_shared->isValid());
    QCOMPARE(::chmod(QFile::encodeName(m_shared->path()).constData(), 0755), 0);
    const QString out = homeOf(Ann) + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(giveTo(Ann, out));
    m_annOut = out + QStringLiteral("/ann.pdf");
    QFile::remove(m_annOut);
    QVERIFY(steer(Ann, m_annOut));
}

void TestPrinterUsersE2E::cleanup()
{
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
    const int id = exitCode == 0 ? jobIdIn(output) : 0;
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
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_annOut), JobTimeoutMs);
        QVERIFY(pdfText(m_annOut).contains(QStringLiteral("Printed by Ann")));
    } else {
        const QString job = home + QStringLiteral("/job.ps");
        QVERIFY(writeAs(Ann, job, postScript(QStringLiteral("Printed by Ann"), 1)));
        QString output;
        const int jobId = printAs(Ann, job, {}, &output);
        QVERIFY2(jobId > 0, qPrintable(output));
        QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
        QCOMPARE(jobAttribute(jobId, "job-originating-user-name"), Ann);
        QVERIFY(pdfText(m_annOut).contains(QStringLiteral("Printed by Ann page 1")));
    }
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
    QCOMPARE(::chmod(QFile::encodeName(QFileInfo(rootFile).absolutePath()).constData(), 0700), 0);
    QVERIFY(writeFile(rootFile, "root's file"));
    const passwd* rootPw = ::getpwuid(0);
    QVERIFY(rootPw);
    FileRegistryStore rootRegistry(QString::fromLocal8Bit(rootPw->pw_dir) +
                                   QStringLiteral("/.config/Tamberlyn/registry"));
    WriteJobSettings(rootRegistry, rootFile);
    const QString bobFile = homeOf(Bob) + QStringLiteral("/precious.pdf");
    QVERIFY(writeAs(Bob, bobFile, "Bob's file", 0600));
    QVERIFY(steer(Bob, bobFile));

    // Besides, the job tries to leave a mark wherever it runs.
    const QString mark = QStringLiteral("/root/velmorin-e2e-mark-%1").arg(QCoreApplication::applicationPid());
    const QString job = homeOf(Ann) + QStringLiteral("/claim.ps");
    QVERIFY(writeAs(Ann, job,
                    "%!PS\n{ (" + mark.toLatin1() + ") (w) file dup (marked) writestring closefile } stopped pop\n" +
                        postScript(QStringLiteral("Claimed"), 1)));

    QString output;
    const int jobId = printAs(Ann, job, {QStringLiteral("-U"), claimed}, &output);
    QVERIFY2(jobId >= 0, "the job did not end");
    if (jobId > 0) {
        // Taken: then as Ann's job, not as the name claimed.
        QCOMPARE(jobAttribute(jobId, "job-originating-user-name"), Ann);
        QVERIFY(QFile::exists(m_annOut));
    } else {
        QVERIFY2(output.contains(QStringLiteral("Unauthorized")) || output.contains(QStringLiteral("Forbidden")),
                 qPrintable(output));
    }
    QCOMPARE(readFile(rootFile), QByteArray("root's file"));
    QCOMPARE(readFile(bobFile), QByteArray("Bob's file"));
    QCOMPARE(QFileInfo(bobFile).ownerId(), uidOf(Bob));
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
    QCOMPARE(::chmod(QFile::encodeName(trap).constData(), 0777), 0);
    int exitCode = 0;
    runAs(Bob, {QStringLiteral("ln"), QStringLiteral("-s"), secret, trap + QStringLiteral("/link")}, &exitCode);
    QCOMPARE(exitCode, 0);
    const QByteArray link = (trap + QStringLiteral("/link")).toLatin1();
    const QByteArray stolen = (trap + QStringLiteral("/stolen")).toLatin1();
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
    QCOMPARE(::mkfifo(QFile::encodeName(hive).constData(), 0600), 0);
    QVERIFY(giveTo(Ann, hive));
    const QString job = homeOf(Ann) + QStringLiteral("/fifo.ps");
    QVERIFY(writeAs(Ann, job, postScript(QStringLiteral("Unsteered"), 1)));

    // A registry that cannot be read is no registry: the PDF goes into Ann's PDF folder, at once.
    QString output;
    int jobId = printAs(Ann, job, {}, &output, 20000);
    QVERIFY2(jobId >= 0, "the job waits for the registry");
    QVERIFY2(jobId > 0, qPrintable(output));
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(!QFile::exists(m_annOut));
    QVERIFY(pdfText(homeOf(Ann) + QStringLiteral("/PDF/fifo.pdf")).contains(QStringLiteral("Unsteered page 1")));

    QVERIFY(QFile::remove(hive));
    QVERIFY(steer(Ann, m_annOut));
    const QString next = homeOf(Ann) + QStringLiteral("/next.ps");
    QVERIFY(writeAs(Ann, next, postScript(QStringLiteral("Steered again"), 1)));
    jobId = printAs(Ann, next, {}, &output);
    QVERIFY2(jobId > 0, qPrintable(output));
    QCOMPARE(jobState(jobId), IPP_JSTATE_COMPLETED);
    QVERIFY(pdfText(m_annOut).contains(QStringLiteral("Steered again page 1")));
}

QTEST_GUILESS_MAIN(TestPrinterUsersE2E)
#include "TestPrinterUsersE2E.moc"
