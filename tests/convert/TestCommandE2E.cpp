// `velmorin --export` as a user types it: the real program, run as ordinary throwaway users with no display, over
// a tree of real documents, with the real office, cupsd and the companion printer.
#include "platform/linux/cups/CupsPrinters.h"
#include "printer/PrinterE2E.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(VELMORIN_BIN_DIR "/velmorin");
// Users[0] runs the mirror and update tests, Users[1] the Ctrl+C test, and Users[2] the paper,
// cron and queue tests; all three run the shards.
const QStringList Users{QStringLiteral("velmorin-cli1"), QStringLiteral("velmorin-cli2"),
                        QStringLiteral("velmorin-cli3")};
// Ten minutes for one run; exportAs kills the program past it.
constexpr int RunTimeoutMs = 600000;

using PrinterE2E::homeOf;
using PrinterE2E::removeUser;
using PrinterE2E::run;
using PrinterE2E::uidOf;

/** The command as `user` types it in a shell of theirs over ssh: their home, no display, no desktop; `locale`
    empty is cron's environment, which names no locale. */
QStringList asUser(const QString& user, const QStringList& command, const QString& locale = QStringLiteral("C.UTF-8"))
{
    // runuser -u user -- env -i … starts the command with an empty environment, so the program
    // sees only HOME, USER, LOGNAME, PATH and, when given, LANG, with no DISPLAY.
    QStringList line{QStringLiteral("-u"),
                     user,
                     QStringLiteral("--"),
                     QStringLiteral("env"),
                     QStringLiteral("-i"),
                     QStringLiteral("HOME=") + homeOf(user),
                     QStringLiteral("USER=") + user,
                     QStringLiteral("LOGNAME=") + user,
                     QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin")};
    // An empty locale leaves LANG unset.
    if (!locale.isEmpty())
        line << QStringLiteral("LANG=") + locale;
    return line + command;
}

struct Outcome
{
    // Stays -1 when the program crashed or was killed at the timeout.
    int status = -1;
    QByteArray out;
    QString err;
    double seconds = 0;
};

Outcome exportAs(const QString& user, const QStringList& arguments, const QString& locale = QStringLiteral("C.UTF-8"))
{
    QProcess p;
    p.setWorkingDirectory(homeOf(user));
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("runuser"),
            asUser(user, QStringList{Program, QStringLiteral("--export")} + arguments, locale));
    // After a kill the second wait reaps the process so that its exit status and output can still
    // be read.
    if (!p.waitForFinished(RunTimeoutMs))
        p.kill();
    p.waitForFinished();
    Outcome outcome;
    outcome.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    outcome.out = p.readAllStandardOutput();
    outcome.err = QString::fromUtf8(p.readAllStandardError());
    outcome.seconds = double(timer.elapsed()) / 1000.0;
    return outcome;
}

/** The JSON Lines report: status by source. */
QMap<QString, QJsonObject> reportOf(const QString& path)
{
    // Keyed by each line's "source"; a later line for the same source replaces an earlier one, and
    // a missing file gives an empty map that the size checks of the callers then reject.
    QMap<QString, QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // Splitting on '\n' leaves an empty last piece after the final newline, which the isEmpty test
    // skips; a line that is not JSON gives an empty object filed under "".
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            lines.insert(object.value(QStringLiteral("source")).toString(), object);
        }
    }
    return lines;
}

int officesOf(const QString& user)
{
    // pgrep -c prints how many processes of that uid have "soffice" in their full command line; no
    // output becomes 0 through toInt.
    return run(QStringLiteral("pgrep"), {QStringLiteral("-c"), QStringLiteral("-U"), QString::number(uidOf(user)),
                                         QStringLiteral("-f"), QStringLiteral("soffice")})
        .trimmed()
        .toInt();
}

QString defaultPrinterOf(const QString& user)
{
    // The output of lpstat -d as the user, compared as text before and after a run.
    return run(QStringLiteral("runuser"), asUser(user, {QStringLiteral("lpstat"), QStringLiteral("-d")})).trimmed();
}

int pageCount(const QString& pdf)
{
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // 0 when pdfinfo prints no "Pages:" line, e.g. for a missing file, so the checks for at least
    // one page fail there.
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

} // namespace

// QtTest runs the slots in the order they are declared; updateSkipsEveryConvertedDocument relies
// on the PDFs and report that treeIsMirroredWithEveryFailureNamed left in m_out and m_report.
class TestCommandE2E final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void treeIsMirroredWithEveryFailureNamed();
    void updateSkipsEveryConvertedDocument();
    void ctrlCEndsWithinSecondsLeavingNothing();
    void threeShardsAsThreeUsersConvertATreeOnce();
    void documentOfSeveralPaperSizesGivesOnePdfOfEveryPage();
    void namesOutsideAsciiConvertFromCron();
    void queueThatStopsMidRunFailsItsDocumentsWithinSeconds_data();
    void queueThatStopsMidRunFailsItsDocumentsWithinSeconds();

private:
    // Removed with all it holds when the test object is destroyed; initTestCase opens it to 0755
    // so the throwaway users can reach the tree inside.
    QTemporaryDir m_place{QStringLiteral("/tmp/velmorin-cli-XXXXXX")};
    QString m_tree;
    QString m_out;
    // A document of the tree that no user may read; it is the one failure every run of the tree
    // reports.
    QString m_secret;
    QString m_sample;
    QString m_report;
};

void TestCommandE2E::initTestCase()
{
    if (!CupsPrinters().deviceNames().contains(QStringLiteral("Tamberlyn PDF Writer")))
        QFAIL("The queue \"Tamberlyn PDF Writer\" is missing: run the README's set-up first");
    if (::getuid() != 0)
        QFAIL("This test runs the command line as throwaway users: run it as root");
    QVERIFY(m_place.isValid());
    // Without this the throwaway users could not enter the temporary directory that holds the
    // tree.
    QCOMPARE(::chmod(QFile::encodeName(m_place.path()).constData(), 0755), 0);
    for (const QString& user : Users) {
        // useradd would fail on a user that already exists.
        removeUser(user); // left over from a run that was killed
        int exitCode = 0;
        const QString said =
            run(QStringLiteral("useradd"),
                {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/sh"), user}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(said));
    }
    // Real documents in a tree: the samples, one name in two folders, a folder in a folder, a document that no
    // user may read, and a file of another kind that the scan leaves out.
    m_tree = m_place.filePath(QStringLiteral("tree"));
    const QDir samples(QStringLiteral(VELMORIN_BIN_DIR "/Samples"));
    const QStringList names = samples.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    // At least four samples are needed: names[0] to names[2] are reused below, and the report
    // checks of at least seven entries count on it.
    QVERIFY(names.size() >= 4);
    QVERIFY(QDir().mkpath(m_tree));
    for (const QString& name : names)
        QVERIFY(QFile::copy(samples.filePath(name), m_tree + QLatin1Char('/') + name));
    m_sample = m_tree + QLatin1Char('/') + names[0];
    QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/b/deep")));
    // The same name in two folders only gives two PDFs if the output keeps the subfolders.
    QVERIFY(QFile::copy(samples.filePath(names[0]), m_tree + QStringLiteral("/b/") + names[0]));
    // The copy's name is upper-cased together with its extension, e.g. x.rtf becomes X.RTF.
    QVERIFY(QFile::copy(samples.filePath(names[1]), m_tree + QStringLiteral("/b/deep/") + names[1].toUpper()));
    m_secret = m_tree + QStringLiteral("/b/secret.rtf");
    QVERIFY(QFile::copy(samples.filePath(names[2]), m_secret));
    // Mode 0 gives no one but root access, and the runs are made as the throwaway users.
    QCOMPARE(::chmod(QFile::encodeName(m_secret).constData(), 0), 0);
    QFile notes(m_tree + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a document of the tree\n");
    // Outputs go to the home of Users[0], the user who runs the mirror and update tests.
    m_out = homeOf(Users[0]) + QStringLiteral("/pdfs");
    m_report = homeOf(Users[0]) + QStringLiteral("/report.jsonl");
}

void TestCommandE2E::cleanupTestCase()
{
    for (const QString& user : Users)
        removeUser(user);
    // uidOf gives uid_t(-1) for a user that no longer exists.
    for (const QString& user : Users)
        QCOMPARE(uidOf(user), uid_t(-1));
}

void TestCommandE2E::treeIsMirroredWithEveryFailureNamed()
{
    const QString user = Users[0];
    const QString printerBefore = defaultPrinterOf(user);
    const Outcome outcome = exportAs(user, {QStringLiteral("-o"), m_out, QStringLiteral("--report"), m_report, m_tree});

    // One document could not be read: status 1, with its reason; nothing on standard output.
    QVERIFY2(outcome.status == 1, qPrintable(outcome.err));
    QVERIFY2(outcome.out.isEmpty(), outcome.out.constData());
    const QMap<QString, QJsonObject> report = reportOf(m_report);
    // A missing entry for m_secret gives an empty object whose status "" fails this comparison.
    QCOMPARE(report.value(m_secret).value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    QVERIFY2(!report.value(m_secret).value(QStringLiteral("reason")).toString().isEmpty(), qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(m_secret), qPrintable(outcome.err));
    // Every other document gave a real PDF where the tree says: subfolders kept, one name in two folders twice.
    qsizetype converted = 0;
    for (auto it = report.begin(); it != report.end(); ++it) {
        if (it.key() == m_secret)
            continue;
        QVERIFY2(it->value(QStringLiteral("status")).toString() == QLatin1String("converted"),
                 qPrintable(it.key() + QStringLiteral(": ") + it->value(QStringLiteral("reason")).toString()));
        const QString pdf = it->value(QStringLiteral("pdf")).toString();
        const QString relative = QDir(m_tree).relativeFilePath(it.key());
        // The PDF mirrors the source's place under m_out with its last extension replaced, e.g.
        // m_tree/b/deep/X.RTF gives m_out/b/deep/X.pdf.
        QCOMPARE(pdf, m_out + QLatin1Char('/') + relative.left(relative.lastIndexOf(QLatin1Char('.'))) +
                          QStringLiteral(".pdf"));
        QVERIFY2(pageCount(pdf) >= 1, qPrintable(pdf));
        ++converted;
    }
    QCOMPARE(converted, report.size() - 1);
    QVERIFY(!report.contains(m_tree + QStringLiteral("/notes.txt")));
    // With four samples the tree holds 4 top-level documents plus the copy in b, the one in b/deep
    // and the secret one: 7.
    QVERIFY(report.size() >= 7);
    // Nothing is left running and the user's default printer is theirs again.
    QTRY_COMPARE_WITH_TIMEOUT(officesOf(user), 0, 15000);
    QCOMPARE(defaultPrinterOf(user), printerBefore);
    qInfo("first run: %.1f s", outcome.seconds);
}

void TestCommandE2E::updateSkipsEveryConvertedDocument()
{
    const QString user = Users[0];
    // A second run over the same tree and output with --update: every document converted before is
    // reported as skipped, and the secret one fails again, so the status is still 1.
    const Outcome outcome = exportAs(
        user, {QStringLiteral("-o"), m_out, QStringLiteral("--update"), QStringLiteral("--report"), m_report, m_tree});
    QVERIFY2(outcome.status == 1, qPrintable(outcome.err));
    const QMap<QString, QJsonObject> report = reportOf(m_report);
    QVERIFY(report.size() >= 7);
    for (auto it = report.begin(); it != report.end(); ++it) {
        const QString expected = it.key() == m_secret ? QStringLiteral("failed") : QStringLiteral("skipped");
        QCOMPARE(it->value(QStringLiteral("status")).toString(), expected);
    }
    qInfo("second run with --update: %.1f s", outcome.seconds);
}

void TestCommandE2E::ctrlCEndsWithinSecondsLeavingNothing()
{
    const QString user = Users[1];
    const QString big = homeOf(user) + QStringLiteral("/big");
    QVERIFY(QDir().mkpath(big));
    for (int i = 0; i < 40; ++i)
        QVERIFY(QFile::copy(m_sample, big + QStringLiteral("/doc%1.rtf").arg(i, 2, 10, QLatin1Char('0'))));
    // user + ':' makes chown give the files to the user and to that user's login group.
    run(QStringLiteral("chown"), {QStringLiteral("-R"), user + QLatin1Char(':'), big});
    const QString printerBefore = defaultPrinterOf(user);
    const QString report = homeOf(user) + QStringLiteral("/ctrl-c.jsonl");

    QProcess p;
    p.setWorkingDirectory(homeOf(user));
    p.start(QStringLiteral("runuser"), asUser(user, {Program, QStringLiteral("--export"), QStringLiteral("--beside"),
                                                     QStringLiteral("--report"), report, big}));
    QString err;
    // Standard error is gathered until the progress marker "[2/40]" appears, within two minutes.
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError())).contains(QStringLiteral("[2/40]")),
                             120000);
    // pgrep -x matches the program's exact name for this uid, so the signal reaches velmorin
    // itself and not runuser; exactly one process id must be found.
    const QString pid = run(QStringLiteral("pgrep"), {QStringLiteral("-U"), QString::number(uidOf(user)),
                                                      QStringLiteral("-x"), QStringLiteral("velmorin")})
                            .trimmed();
    QVERIFY2(!pid.isEmpty() && !pid.contains(QLatin1Char('\n')), qPrintable(pid));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid.toInt(), SIGINT), 0);
    QVERIFY(p.waitForFinished(15000));
    qInfo("ended %.1f s after Ctrl+C", double(timer.elapsed()) / 1000.0);
    // 130 is the shell's status for a process ended by SIGINT, 128 + 2.
    QCOMPARE(p.exitCode(), 130);
    // The report holds what was done, the office is gone, and the default printer is the user's own again.
    const QMap<QString, QJsonObject> lines = reportOf(report);
    // At least two documents but fewer than all 40 were reported, so the run stopped part-way
    // through.
    QVERIFY(lines.size() >= 2 && lines.size() < 40);
    QTRY_COMPARE_WITH_TIMEOUT(officesOf(user), 0, 5000);
    QCOMPARE(defaultPrinterOf(user), printerBefore);
    QFile hive(homeOf(user) + QStringLiteral("/.config/Tamberlyn/registry/HKEY_CURRENT_USER.reg"));
    QVERIFY(hive.open(QIODevice::ReadOnly));
    const QByteArray values = hive.readAll();
    // The user's registry file that the run leaves must hold no "Run" value and must hold
    // BypassSaveAs set to "0".
    QVERIFY2(!values.contains("\"Run\"") && values.contains("\"BypassSaveAs\"=\"0\""), values.constData());
}

void TestCommandE2E::threeShardsAsThreeUsersConvertATreeOnce()
{
    // Three machines of a cluster, each with its own user and its own output folder, convert one shared tree.
    QList<std::shared_ptr<QProcess>> shards;
    // All three shards are started before any is waited on, so they run at the same time over the
    // one tree.
    for (int k = 1; k <= 3; ++k) {
        const QString user = Users[k - 1];
        auto p = std::make_shared<QProcess>();
        p->setWorkingDirectory(homeOf(user));
        p->start(
            QStringLiteral("runuser"),
            asUser(user, {Program, QStringLiteral("--export"), QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k),
                          QStringLiteral("-o"), homeOf(user) + QStringLiteral("/shard"), QStringLiteral("--report"),
                          homeOf(user) + QStringLiteral("/shard.jsonl"), QStringLiteral("-q"), m_tree}));
        shards << p;
    }
    QMap<QString, int> times;
    for (int k = 1; k <= 3; ++k) {
        QVERIFY(shards[k - 1]->waitForFinished(RunTimeoutMs));
        const int status = shards[k - 1]->exitCode();
        // Status 1 is accepted because the unreadable document falls in one of the shards and
        // fails it.
        QVERIFY2(status == 0 || status == 1, shards[k - 1]->readAllStandardError().constData());
        const QMap<QString, QJsonObject> report = reportOf(homeOf(Users[k - 1]) + QStringLiteral("/shard.jsonl"));
        for (auto it = report.begin(); it != report.end(); ++it) {
            // Every source is counted, the secret one included, so a document reported by two
            // shards shows up as 2.
            times[it.key()] += 1;
            if (it.key() == m_secret)
                continue;
            QVERIFY(QFile::exists(it->value(QStringLiteral("pdf")).toString()));
            QVERIFY2(it->value(QStringLiteral("status")).toString() == QLatin1String("converted"),
                     qPrintable(it.key() + QStringLiteral(": ") + it->value(QStringLiteral("reason")).toString()));
        }
    }
    // Each document of the tree exactly once between them.
    QStringList all;
    // The name filter ignores case, so X.RTF in b/deep and the unreadable document are found as
    // well.
    QDirIterator tree(m_tree, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    while (tree.hasNext())
        all << tree.next();
    // Sorted because QMap keys come out sorted, so any document missing from the reports, or
    // reported but not in the tree, makes the lists differ.
    all.sort();
    QCOMPARE(times.keys(), all);
    for (auto it = times.begin(); it != times.end(); ++it)
        QCOMPARE(it.value(), 1);
}

void TestCommandE2E::documentOfSeveralPaperSizesGivesOnePdfOfEveryPage()
{
    // Four sections: A4, A4 landscape, Letter, A5. The office prints the pages of each paper as a job of its own.
    const QString user = Users[2];
    const QString folder = homeOf(user) + QStringLiteral("/papers");
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/papers.rtf");
    QFile rtf(source);
    QVERIFY(rtf.open(QIODevice::WriteOnly));
    // Sizes are in twips, 20 to the point: 11906 x 16838 is 595.3 x 841.9 points (A4), 12240 x
    // 15840 is 612 x 792 (Letter), and 8391 x 11906 is 419.55 x 595.3 (A5).
    rtf.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\f0\\fs24\n"
              "\\sectd\\pgwsxn11906\\pghsxn16838 Alphapage is on A4.\\par\n"
              "\\sect\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906 Bravopage is on A4 turned.\\par\n"
              "\\sect\\sectd\\pgwsxn12240\\pghsxn15840 Charliepage is on Letter.\\par\n"
              "\\sect\\sectd\\pgwsxn8391\\pghsxn11906 Deltapage is on A5.\\par}\n");
    rtf.close();
    run(QStringLiteral("chown"), {QStringLiteral("-R"), user + QLatin1Char(':'), folder});
    // --beside writes the PDF next to its source, here as papers.pdf in the same folder.
    const Outcome outcome = exportAs(user, {QStringLiteral("--beside"), source});
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));

    const QString pdf = folder + QStringLiteral("/papers.pdf");
    QCOMPARE(pageCount(pdf), 4);
    // Every page in its place, each keeping its size (points, within one), and no part left beside the PDF.
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                         QStringLiteral("-l"), QStringLiteral("4"), pdf});
    const QRegularExpression size(QStringLiteral("Page\\s+(\\d) size:\\s+([\\d.]+) x ([\\d.]+)"));
    QList<QSizeF> sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes << QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble());
    }
    const QList<QSizeF> expected{{595.3, 841.9}, {841.9, 595.3}, {612, 792}, {419.5, 595.3}};
    QCOMPARE(sizes.size(), 4);
    // Each size must be within 1.5 points of what the RTF asked for, width and height alike.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(std::abs(sizes[i].width() - expected[i].width()) <= 1.5 &&
                     std::abs(sizes[i].height() - expected[i].height()) <= 1.5,
                 qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    const qsizetype a = text.indexOf(QStringLiteral("Alphapage"));
    const qsizetype b = text.indexOf(QStringLiteral("Bravopage"));
    const qsizetype c = text.indexOf(QStringLiteral("Charliepage"));
    const qsizetype d = text.indexOf(QStringLiteral("Deltapage"));
    // The pages must come in the document's order, each word found after the one before.
    QVERIFY2(a >= 0 && a < b && b < c && c < d, qPrintable(text));
    // Only the source and its one PDF may remain in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"papers.pdf", "papers.rtf"}));
}

void TestCommandE2E::namesOutsideAsciiConvertFromCron()
{
    // Cron names no locale; the names are UTF-8 all the same, and the office must open them.
    const QString user = Users[2];
    const QString folder = homeOf(user) + QStringLiteral("/Größe 日本");
    QVERIFY(QDir().mkpath(folder));
    const QString document = folder + QStringLiteral("/Ünïcödé 日本.RTF");
    QVERIFY(QFile::copy(m_sample, document));
    run(QStringLiteral("chown"), {QStringLiteral("-R"), user + QLatin1Char(':'), folder});
    const QString out = homeOf(user) + QStringLiteral("/Ausgabe ü");

    // An empty locale runs the program the way cron does, with no LANG set.
    const Outcome outcome = exportAs(user, {QStringLiteral("-o"), out, folder}, QString());
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    // The output keeps the non-ASCII name and turns the extension .RTF into .pdf.
    QVERIFY2(pageCount(out + QStringLiteral("/Ünïcödé 日本.pdf")) >= 1, qPrintable(outcome.err));
}

void TestCommandE2E::queueThatStopsMidRunFailsItsDocumentsWithinSeconds_data()
{
    QTest::addColumn<QString>("stop");   // what the administrator does to the queue mid-run
    QTest::addColumn<QString>("undo");   // and how the test puts it back
    QTest::addColumn<QString>("reason"); // what the failed documents say
    QTest::newRow("disabled") << "cupsdisable"
                              << "cupsenable"
                              << "the printer is stopped";
    QTest::newRow("rejecting jobs") << "cupsreject"
                                    << "cupsaccept"
                                    << "not accepting jobs";
}

void TestCommandE2E::queueThatStopsMidRunFailsItsDocumentsWithinSeconds()
{
    QFETCH(QString, stop);
    QFETCH(QString, undo);
    QFETCH(QString, reason);
    const QString user = Users[2];
    const QString folder = homeOf(user) + QStringLiteral("/queue-") + stop;
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 6; ++i)
        QVERIFY(QFile::copy(m_sample, folder + QStringLiteral("/doc%1.rtf").arg(i)));
    run(QStringLiteral("chown"), {QStringLiteral("-R"), user + QLatin1Char(':'), folder});
    const QString queue = QStringLiteral("Tamberlyn_PDF_Writer");
    // The guard runs the undo command however the test ends, failed checks included, so the queue
    // is usable again by the tests that follow.
    const auto putBack = qScopeGuard([&] { run(undo, {queue}); });

    QProcess p;
    p.setWorkingDirectory(homeOf(user));
    p.start(QStringLiteral("runuser"), asUser(user, {Program, QStringLiteral("--export"), QStringLiteral("-j"),
                                                     QStringLiteral("1"), QStringLiteral("--beside"), folder}));
    QString err;
    // The queue is only stopped once "[1/6]" shows that the run has started converting.
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(p.readAllStandardError())).contains(QStringLiteral("[1/6]")),
                             120000);
    // The queue is stopped while the remaining documents still have to print.
    run(stop, {queue});
    QElapsedTimer took;
    took.start();
    QVERIFY(p.waitForFinished(120000));
    err += QString::fromUtf8(p.readAllStandardError());

    // No document waits for its limit: each says why, and the run ends with its failures.
    QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(p.exitCode(), 1);
    // The last document, doc5.rtf, must have failed, and the error text must carry the row's
    // reason.
    QVERIFY2(err.contains(QStringLiteral("failed: ") + folder + QStringLiteral("/doc5.rtf: ")) && err.contains(reason),
             qPrintable(err));
    QTRY_COMPARE_WITH_TIMEOUT(officesOf(user), 0, 15000);
}

QTEST_GUILESS_MAIN(TestCommandE2E)
#include "TestCommandE2E.moc"
