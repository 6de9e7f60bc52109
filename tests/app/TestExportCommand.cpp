// `velmorin --export` in this process, with the simulated office and printer: arguments, exit statuses, reports.
#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "fakes/SimOffice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Creates the parent folders first. The default content is a minimal RTF document for the
// simulated office.
void writeFile(const QString& path, const QByteArray& bytes = "{\\rtf1 x}")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Lists files recursively as paths relative to folder, with / between the parts and each folder's
// entries sorted by name, so the result can be compared with a fixed list. Folders are not listed
// themselves, so an empty folder adds nothing.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    const QDir base(folder);
    for (const QFileInfo& info : base.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isDir()) {
            for (const QString& f : filesBelow(info.filePath()))
                out << info.fileName() + QLatin1Char('/') + f;
        } else {
            out << info.fileName();
        }
    }
    return out;
}

} // namespace

class TestExportCommand final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parsesArguments_data();
    void parsesArguments();
    void exitStatusTellsHowItWent_data();
    void exitStatusTellsHowItWent();
    void shardsSplitATreeExactlyOnce();
    void interruptedRunReportsWhatWasDone();

private:
    int runCommand(const QStringList& arguments);

    std::unique_ptr<FakeServices> m_fx;
    std::unique_ptr<SimPrinter> m_printer;
    std::unique_ptr<WordScript> m_word;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_wordAvailable = true;
    QString m_err;
    std::function<void(ExportCommandRunner&)> m_onStart;
};

void TestExportCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Points this variable into the test's own folder, so nothing the command keeps there lands
    // outside the temporary folder.
    qputenv("XDG_STATE_HOME", m_dir->filePath(QStringLiteral("state")).toLocal8Bit());
    m_fx = std::make_unique<FakeServices>();
    m_fx->clock.step = 0.25;
    // The simulated printer works on the fake registry, which the test later reads for JobKey.
    m_printer = std::make_unique<SimPrinter>(m_fx->registry);
    m_fx->services.printers = m_printer.get();
    m_word = std::make_unique<WordScript>();
    m_wordAvailable = true;
    // Network objects are built over the same simulated printer, so printer changes made through
    // them show in m_printer.
    m_fx->automation.registerProgId(QStringLiteral("WScript.Network"),
                                    [this] { return std::make_shared<FakeNetwork>(*m_printer); });
    // While m_wordAvailable is false the office factory throws AppError 429; the no-office row
    // takes the office away this way.
    m_fx->automation.registerProgId(QStringLiteral("Word.Application"), [this]() -> AutomationObjectPtr {
        if (!m_wordAvailable)
            throw AppError(429, QStringLiteral("ActiveX component can't create object"));
        return std::make_shared<FakeWord>(*m_word, *m_printer);
    });
    // Cleared so that a hook set by one test never runs in the next.
    m_onStart = nullptr;
}

void TestExportCommand::cleanup()
{
    m_fx.reset();
    m_dir.reset();
}

// Runs the command the way the program does. A parse failure returns ExitStatus::Usage with the
// parse message in m_err and runs nothing. Otherwise standard error goes to a temporary file,
// which is read back into m_err.
int TestExportCommand::runCommand(const QStringList& arguments)
{
    QString error;
    const std::optional<ExportCommand> command = ParseExportCommand(arguments, &error);
    if (!command) {
        m_err = error;
        return ExitStatus::Usage;
    }
    std::FILE* err = std::tmpfile();
    int status = -1;
    {
        ExportCommandRunner runner(*command, m_fx->services, err);
        // Lets a test hook into the runner, for example to interrupt it, before run() starts.
        if (m_onStart)
            m_onStart(runner);
        status = runner.run();
    }
    std::rewind(err);
    QByteArray text;
    char buffer[4096];
    // Reads 4096 bytes at a time until fread returns 0.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, err)) > 0;)
        text.append(buffer, qsizetype(n));
    std::fclose(err);
    m_err = QString::fromLocal8Bit(text);
    return status;
}

void TestExportCommand::parsesArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted

    QTest::newRow("a folder") << QStringList{"--export", "in"} << QString();
    QTest::newRow("every option") << QStringList{"--export",     "-o",      "out",      "-e",       "txt",
                                                 "--time-limit", "30",      "--update", "--report", "r.jsonl",
                                                 "--shard",      "2/3",     "-j",       "2",        "-q",
                                                 "in",           "more.rtf"}
                                  << QString();
    // After -- every argument is a path, even one that starts with -.
    QTest::newRow("a path that looks like an option") << QStringList{"--export", "--", "-o.rtf"} << QString();
    QTest::newRow("no path") << QStringList{"--export", "-o", "out"} << QStringLiteral("no document or folder given");
    QTest::newRow("an unknown option") << QStringList{"--export", "--fast", "in"}
                                       << QStringLiteral("Unknown option 'fast'.");
    QTest::newRow("both output choices") << QStringList{"--export", "-o", "out", "--beside", "in"}
                                         << QStringLiteral("--output-folder and --beside cannot both be given");
    QTest::newRow("an output folder twice") << QStringList{"--export", "-o", "a", "-o", "b", "in"}
                                            << QStringLiteral("--output-folder given more than once");
    QTest::newRow("an empty extension") << QStringList{"--export", "-e", "", "in"}
                                        << QStringLiteral("--extension needs an extension (or * for every file)");
    QTest::newRow("no time at all") << QStringList{"--export", "--time-limit", "0", "in"}
                                    << QStringLiteral("--time-limit needs a number of seconds from above 0 to 86400");
    QTest::newRow("shard beyond its count")
        << QStringList{"--export", "--shard", "4/3", "in"} << QStringLiteral("--shard needs K/N with 1 <= K <= N");
    QTest::newRow("shard not a fraction")
        << QStringList{"--export", "--shard", "2", "in"} << QStringLiteral("--shard needs K/N with 1 <= K <= N");
    QTest::newRow("no lanes") << QStringList{"--export", "-j", "0", "in"}
                              << QStringLiteral("--jobs needs a number from 1 to 64");
}

void TestExportCommand::parsesArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString why;
    const std::optional<ExportCommand> command = ParseExportCommand(arguments, &why);
    QCOMPARE(why, error);
    QCOMPARE(command.has_value(), error.isEmpty());
    // Only the every-option row is accepted with --shard, so these checks cover that row's shard,
    // jobs, extension and paths. The rejected shard rows produce no command and skip this block.
    if (command && arguments.contains(QStringLiteral("--shard"))) {
        QCOMPARE(command->shard, 2);
        QCOMPARE(command->shards, 3);
        QCOMPARE(command->jobs, 2);
        QCOMPARE(command->extension, QStringLiteral("txt"));
        QCOMPARE(command->paths, (QStringList{"in", "more.rtf"}));
    }
}

void TestExportCommand::exitStatusTellsHowItWent_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QStringList>("options"); // besides the folder "in"
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("files");  // what the output folder holds afterwards
    QTest::addColumn<QStringList>("report"); // "status name" per JSON line
    QTest::addColumn<QString>("said");       // a line standard error must hold

    // The test writes the input tree a.rtf, c.txt, sub/a.rtf and sub/b.RTF. By default only the
    // RTF files count, including the upper-case extension, so three PDFs come out and the sub
    // folder is kept.
    const QStringList all{"a.pdf", "sub/a.pdf", "sub/b.pdf"};
    QTest::newRow("every document converted, subfolders kept")
        << QString() << QStringList{"-o", "out"} << 0 << all
        << QStringList{"converted a.rtf", "converted a.rtf", "converted b.RTF"}
        << QStringLiteral("3 converted, 0 failed");
    // Status 1 when one document fails while the others convert. Its PDF is missing, and standard
    // error names the full source path once %IN% is replaced by the input folder.
    QTest::newRow("a document fails") << QStringLiteral("fail-open") << QStringList{"-o", "out"} << 1
                                      << QStringList{"a.pdf", "sub/a.pdf"}
                                      << QStringList{"converted a.rtf", "converted a.rtf", "failed b.RTF"}
                                      << QStringLiteral("failed: %IN%/sub/b.RTF: the office could not read it");
    // --update skips a.rtf because its PDF is newer than the source. The other two documents still
    // convert, and the old a.pdf remains in the listing.
    QTest::newRow("an up-to-date PDF is skipped")
        << QStringLiteral("up-to-date") << QStringList{"-o", "out", "--update"} << 0 << all
        << QStringList{"skipped a.rtf", "converted a.rtf", "converted b.RTF"} << QStringLiteral("1 skipped");
    QTest::newRow("every file of the tree")
        << QString() << QStringList{"-o", "out", "-e", "*"} << 0
        << QStringList{"a.pdf", "c.pdf", "sub/a.pdf", "sub/b.pdf"}
        << QStringList{"converted a.rtf", "converted c.txt", "converted a.rtf", "converted b.RTF"} << QString();
    // With no -o, the window's saved settings choose the output folder. If that saved folder is
    // gone, the status is 2 and nothing is converted.
    QTest::newRow("the window's saved folder")
        << QStringLiteral("saved-folder") << QStringList{} << 0 << all
        << QStringList{"converted a.rtf", "converted a.rtf", "converted b.RTF"} << QString();
    QTest::newRow("the window's saved folder is gone")
        << QStringLiteral("saved-missing") << QStringList{} << 2 << QStringList{} << QStringList{}
        << QStringLiteral("Folder does not exist. Please select another folder.");
    // Status 3 when the PDF printer or the office is missing: nothing is converted and no report
    // line is written.
    QTest::newRow("no PDF printer") << QStringLiteral("no-printer") << QStringList{"-o", "out"} << 3 << QStringList{}
                                    << QStringList{} << QStringLiteral("is not set up");
    QTest::newRow("no office") << QStringLiteral("no-office") << QStringList{"-o", "out"} << 3 << QStringList{}
                               << QStringList{} << QStringLiteral("LibreOffice cannot be started");
    // Status 2 also when the extension matches nothing or a given path does not exist.
    QTest::newRow("nothing to convert") << QString() << QStringList{"-o", "out", "-e", "doc"} << 2 << QStringList{}
                                        << QStringList{} << QStringLiteral("nothing to convert");
    QTest::newRow("a path that is not there") << QString() << QStringList{"-o", "out", "gone"} << 2 << QStringList{}
                                              << QStringList{} << QStringLiteral("gone: no such document or folder");
}

void TestExportCommand::exitStatusTellsHowItWent()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, files);
    QFETCH(QStringList, report);
    QFETCH(QString, said);

    const QString in = m_dir->filePath(QStringLiteral("in"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    writeFile(in + QStringLiteral("/a.rtf"));
    writeFile(in + QStringLiteral("/c.txt"));
    writeFile(in + QStringLiteral("/sub/a.rtf"));
    writeFile(in + QStringLiteral("/sub/b.RTF"));
    if (setUp == QLatin1String("fail-open"))
        m_word->failOpen << QStringLiteral("b.RTF");
    if (setUp == QLatin1String("up-to-date")) {
        // The existing a.pdf gets a modification time one minute after its source, so it counts as
        // up to date.
        writeFile(out + QStringLiteral("/a.pdf"), "%PDF-1.4 earlier\n");
        QFile pdf(out + QStringLiteral("/a.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadWrite));
        QVERIFY(pdf.setFileTime(QFileInfo(in + QStringLiteral("/a.rtf")).lastModified().addSecs(60),
                                QFileDevice::FileModificationTime));
    }
    if (setUp.startsWith(QLatin1String("saved"))) {
        m_fx->settings.values.insert(QStringLiteral("Option1"), QStringLiteral("True"));
        // For saved-missing, Location names a folder that is never created. Otherwise it names
        // out, which is created here so the run can write to it.
        m_fx->settings.values.insert(QStringLiteral("Location"),
                                     setUp == QLatin1String("saved-missing") ? m_dir->filePath("none") : out);
        QDir().mkpath(out);
    }
    // With Office Laser as the only printer, no PDF printer is set up.
    if (setUp == QLatin1String("no-printer"))
        m_printer->names = QStringList{QStringLiteral("Office Laser")};
    if (setUp == QLatin1String("no-office"))
        m_wordAvailable = false;
    const QString reportFile = m_dir->filePath(QStringLiteral("report.jsonl"));
    QStringList arguments{QStringLiteral("--export"), QStringLiteral("--report"), reportFile};
    // The words out and gone in a row become paths in the temporary folder; gone is never created.
    for (const QString& option : options)
        arguments << (option == QLatin1String("out")    ? out
                      : option == QLatin1String("gone") ? m_dir->filePath(option)
                                                        : option);
    arguments << in;

    QCOMPARE(runCommand(arguments), status);
    QCOMPARE(filesBelow(out), files);
    QStringList lines;
    QFile jsonLines(reportFile);
    // A missing report file leaves lines empty, which is what the rows without a report expect.
    if (jsonLines.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : jsonLines.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            // Each line is reduced to its status and the file name of its source, matching the
            // form of the data's report column.
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            lines << object.value(QStringLiteral("status")).toString() + QLatin1Char(' ') +
                         QFileInfo(object.value(QStringLiteral("source")).toString()).fileName();
            // Every line needs a seconds field, and it has a reason exactly when its status is not
            // converted.
            QVERIFY(object.contains(QStringLiteral("seconds")));
            QCOMPARE(object.contains(QStringLiteral("reason")),
                     object.value(QStringLiteral("status")).toString() != QLatin1String("converted"));
        }
    }
    QCOMPARE(lines, report);
    QString expected = said;
    expected.replace(QStringLiteral("%IN%"), in);
    QVERIFY2(m_err.contains(expected), qPrintable(m_err));
    // Whatever happened, nothing steers the printer and the user's default is back.
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
    QVERIFY(!m_fx->registry.keys.value(JobKey).contains(QStringLiteral("Run")));
}

// Forty documents spread over d0 to d3 are gathered once for each of shards 1 to 3. No source may
// turn up in two shards, and each must land where ShardOf() of its relative path says, with shard
// K at index K-1. Together the shards must cover all 40 documents.
void TestExportCommand::shardsSplitATreeExactlyOnce()
{
    const QString in = m_dir->filePath(QStringLiteral("in"));
    for (int i = 0; i < 40; ++i)
        writeFile(in + QStringLiteral("/d%1/doc%2.rtf").arg(i % 4).arg(i));
    QStringList everything;
    QSet<QString> seen;
    for (int k = 1; k <= 3; ++k) {
        ExportCommand command;
        command.paths = {in};
        command.shard = k;
        command.shards = 3;
        QList<CommandDocument> documents;
        QString error;
        QVERIFY(GatherDocuments(command, m_fx->services, &documents, &error));
        QVERIFY(!documents.isEmpty());
        for (const CommandDocument& document : documents) {
            QVERIFY2(!seen.contains(document.source), qPrintable(document.source));
            seen.insert(document.source);
            // The shard depends on the path below the given folder alone, so every machine agrees.
            QCOMPARE(ShardOf(document.relative, 3), k - 1);
        }
    }
    QCOMPARE(seen.size(), 40);
    // A stable hash: these values must never change between versions, or shards of old runs would overlap.
    QCOMPARE(ShardOf(QStringLiteral("d0/doc0.rtf"), 3), ShardOf(QStringLiteral("d0/doc0.rtf"), 3));
    QCOMPARE(ShardOf(QStringLiteral("a.rtf"), 1000), 690);
}

// With one lane, a.rtf converts first. The office then hangs while opening b.rtf and the hook
// interrupts the runner, so c.rtf must never be opened.
void TestExportCommand::interruptedRunReportsWhatWasDone()
{
    const QString in = m_dir->filePath(QStringLiteral("in"));
    for (const char* name : {"a.rtf", "b.rtf", "c.rtf"})
        writeFile(in + QLatin1Char('/') + QLatin1String(name));
    const QString reportFile = m_dir->filePath(QStringLiteral("report.jsonl"));
    m_onStart = [this](ExportCommandRunner& runner) {
        // Ctrl+C while the office is stuck opening b.
        m_word->hangOn = QStringLiteral("b.rtf");
        m_word->hangIn = QStringLiteral("Open");
        // singleShot with 0 posts the interrupt to the event loop instead of calling it inside the
        // hanging office call. It therefore runs once control gets back to the event loop while
        // the runner waits.
        m_word->onHang = [&runner] { QTimer::singleShot(0, qApp, [&runner] { runner.interrupt(2); }); };
    };
    // The expected 130 is 128 plus the 2 passed to interrupt().
    QCOMPARE(runCommand({QStringLiteral("--export"), QStringLiteral("-j"), QStringLiteral("1"), QStringLiteral("-o"),
                         m_dir->filePath(QStringLiteral("out")), QStringLiteral("--report"), reportFile, in}),
             130);
    QFile jsonLines(reportFile);
    QVERIFY(jsonLines.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = jsonLines.readAll().trimmed().split('\n');
    // Two lines: a.rtf's result, then b.rtf stopped by the interruption; c.rtf gets no line.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("reason")).toString(),
             QStringLiteral("the run was interrupted"));
    QVERIFY(m_word->log.filter(QStringLiteral("c.rtf")).isEmpty());
    // The user's printer is restored even when the run is cut short.
    QCOMPARE(m_printer->current, QStringLiteral("Office_Laser"));
}

QTEST_MAIN(TestExportCommand)
#include "TestExportCommand.moc"
