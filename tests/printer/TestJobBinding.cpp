// Which PDF path a job of the printer is for: the run's marker, its "Jobs" values and the single slot.

#include "printer/JobBinding.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <map>

#include <unistd.h>

using cpw2::Destination;
using cpw2::RunState;

// Checks two cpw2 functions against tables. The first, bindJob, picks where a print job's PDF goes
// from the run state, the job's name, the optional "Jobs" map, the single "OutputFile" slot and
// the optional "BypassSaveAs" value. The second, runState, reads a run marker of the form "pid
// starttime" together with a uid. These metatype declarations let RunState and Destination::Kind
// serve as QTest data columns. The marker test builds its markers from this process's real id and
// its start time in /proc, so it needs Linux's /proc.
Q_DECLARE_METATYPE(RunState)
Q_DECLARE_METATYPE(Destination::Kind)

namespace {

// /proc/<pid>/stat's field 22 of a process.
QString startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(stat.readAll());
    // The command name in parentheses may hold spaces, so the split starts two characters past the
    // last ')', at field 3; index 19 is then field 22. An unreadable file gives an empty string.
    return text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).value(19);
}

} // namespace

class TestJobBinding final : public QObject
{
    Q_OBJECT

private slots:
    void jobGoesWhereTheRunSays_data();
    void jobGoesWhereTheRunSays();
    void runMarkerIsLiveOnlyForTheOwnersProcess_data();
    void runMarkerIsLiveOnlyForTheOwnersProcess();
};

void TestJobBinding::jobGoesWhereTheRunSays_data()
{
    QTest::addColumn<RunState>("run");
    QTest::addColumn<QString>("jobName");
    QTest::addColumn<bool>("hasJobs");   // whether the "Jobs" key exists
    QTest::addColumn<QString>("bypass"); // empty: no "BypassSaveAs"
    QTest::addColumn<Destination::Kind>("kind");
    QTest::addColumn<QString>("path");

    using Kind = Destination::Kind;
    const RunState live = RunState::Live;
    // The single slot: "OutputFile" = /slot/out.pdf. Jobs: "a.rtf", "my doc 2.rtf", "x 1", "x".
    QTest::newRow("no run, slot bypassed")
        << RunState::Absent << "a.rtf" << true << "1" << Kind::OutputFile << "/slot/out.pdf";
    // With no run, only BypassSaveAs "1" sends the job to the slot. A "0", or a missing value in
    // the row below, falls back to the PDF folder with an empty path.
    QTest::newRow("no run, no bypass") << RunState::Absent << "a.rtf" << true << "0" << Kind::PdfFolder << "";
    QTest::newRow("no run, bypass missing") << RunState::Absent << "a.rtf" << false << "" << Kind::PdfFolder << "";
    // A live run maps a job name found in Jobs to its path, and "name N" with N a plain positive
    // number to that path plus ".partN": "a.rtf 12" gives /out/a.pdf.part12.
    QTest::newRow("live run, its document") << live << "a.rtf" << true << "1" << Kind::Document << "/out/a.pdf";
    QTest::newRow("live run, part 1") << live << "a.rtf 1" << true << "1" << Kind::DocumentPart << "/out/a.pdf.part1";
    QTest::newRow("live run, part 12") << live << "a.rtf 12" << true << "1" << Kind::DocumentPart
                                       << "/out/a.pdf.part12";
    // A part number must be written plainly. A leading zero, zero itself, a sign or a second space
    // leaves the name unknown, so the job goes to the PDF folder.
    QTest::newRow("live run, leading zero") << live << "a.rtf 01" << true << "1" << Kind::PdfFolder << "";
    QTest::newRow("live run, part 0") << live << "a.rtf 0" << true << "1" << Kind::PdfFolder << "";
    QTest::newRow("live run, sign") << live << "a.rtf +1" << true << "1" << Kind::PdfFolder << "";
    QTest::newRow("live run, two spaces") << live << "a.rtf  1" << true << "1" << Kind::PdfFolder << "";
    QTest::newRow("live run, name of its own with spaces and digits")
        << live << "my doc 2.rtf" << true << "1" << Kind::Document << "/out/my doc 2.pdf";
    QTest::newRow("live run, a part of that name")
        << live << "my doc 2.rtf 3" << true << "1" << Kind::DocumentPart << "/out/my doc 2.pdf.part3";
    // An exact Jobs key wins over reading a part: "x 1" is its own key, so it goes to /out/x
    // one.pdf and not to /out/x.pdf.part1.
    QTest::newRow("live run, an exact name before a part")
        << live << "x 1" << true << "1" << Kind::Document << "/out/x one.pdf";
    // Names are matched with their letter case.
    QTest::newRow("live run, letter case differs") << live << "A.rtf" << true << "1" << Kind::PdfFolder << "";
    QTest::newRow("live run, a job it does not expect") << live << "other.rtf" << true << "1" << Kind::PdfFolder << "";
    // A live run never falls back to the slot. Without Jobs, or for a name Jobs does not list, the
    // job goes to the PDF folder even with BypassSaveAs "1".
    QTest::newRow("live run, no Jobs key") << live << "a.rtf" << false << "1" << Kind::PdfFolder << "";
    QTest::newRow("stale run never takes the slot")
        << RunState::Stale << "a.rtf" << true << "1" << Kind::PdfFolder << "";
}

void TestJobBinding::jobGoesWhereTheRunSays()
{
    QFETCH(RunState, run);
    QFETCH(QString, jobName);
    QFETCH(bool, hasJobs);
    QFETCH(QString, bypass);
    QFETCH(Destination::Kind, kind);
    QFETCH(QString, path);

    // Every row uses this Jobs map. Rows with hasJobs false pass a null pointer instead, and an
    // empty bypass passes a null pointer for a missing BypassSaveAs; the slot is always given.
    const std::map<std::string, std::string> jobs{
        {"a.rtf", "/out/a.pdf"}, {"my doc 2.rtf", "/out/my doc 2.pdf"}, {"x 1", "/out/x one.pdf"}, {"x", "/out/x.pdf"}};
    const std::string outputFile = "/slot/out.pdf";
    const std::string bypassValue = bypass.toStdString();
    const Destination destination = cpw2::bindJob(run, jobName.toStdString(), hasJobs ? &jobs : nullptr, &outputFile,
                                                  bypass.isEmpty() ? nullptr : &bypassValue);
    QCOMPARE(destination.kind, kind);
    QCOMPARE(QString::fromStdString(destination.path), path);
}

void TestJobBinding::runMarkerIsLiveOnlyForTheOwnersProcess_data()
{
    QTest::addColumn<QString>("run"); // PID: this process's id, START: its start time, ENDED: a process that ended
    QTest::addColumn<bool>("ownUid"); // for this process's uid, else for another one
    QTest::addColumn<RunState>("state");

    QTest::newRow("this process") << "PID START" << true << RunState::Live;
    QTest::newRow("this process, for another user") << "PID START" << false << RunState::Stale;
    // Prefixing "1" to the real start time gives a start time that differs, as when the pid now
    // belongs to another process.
    QTest::newRow("another start time: the id was reused") << "PID 1START" << true << RunState::Stale;
    QTest::newRow("a process that has ended") << "ENDED START" << true << RunState::Stale;
    QTest::newRow("no start time") << "PID" << true << RunState::Stale;
    QTest::newRow("not numbers") << "PIDx START" << true << RunState::Stale;
    QTest::newRow("empty") << "" << true << RunState::Stale;
}

void TestJobBinding::runMarkerIsLiveOnlyForTheOwnersProcess()
{
    QFETCH(QString, run);
    QFETCH(bool, ownUid);
    QFETCH(RunState, state);

    // Starts a short process and waits it out, to get an id that no longer runs.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const qint64 self = QCoreApplication::applicationPid();
    // Precondition: this process's /proc stat is readable. Otherwise every marker built below
    // would lack its start time.
    QVERIFY(!startTimeOf(self).isEmpty());
    // QString::replace changes run in place. ENDED is replaced first, and the numbers put in
    // contain none of the placeholders, so no replacement hits text that another one put in.
    const QString value = run.replace(QStringLiteral("ENDED"), QString::number(endedPid))
                              .replace(QStringLiteral("PID"), QString::number(self))
                              .replace(QStringLiteral("START"), startTimeOf(self));
    // getuid() + 1 is a uid other than this process's, so the marker then belongs to someone else.
    QCOMPARE(cpw2::runState(value.toStdString(), ownUid ? ::getuid() : ::getuid() + 1), state);
}

QTEST_GUILESS_MAIN(TestJobBinding)
#include "TestJobBinding.moc"
