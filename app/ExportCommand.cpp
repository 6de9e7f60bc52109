// `velmorin --export`: the command line's client of the export run.
#include "app/ExportCommand.h"

#include "convert/ExportRun.h"
#include "convert/PrinterSteering.h"
#include "convert/Renderers.h"
#include "filelist/FolderScan.h"
#include "platform/AppError.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Printers.h"
#include "platform/Services.h"
#include "platform/Terminal.h"
#include "util/Paths.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <cmath>

namespace {

// Documents an office converts before a fresh one takes over, so that memory stays flat over long batches.
constexpr int FreshOfficeAfter = 200;

// Each message gets the program prefix and is flushed at once, so it reaches standard error
// immediately even when that is a pipe.
void say(std::FILE* err, const QString& text)
{
    std::fputs(("velmorin: " + text + QLatin1Char('\n')).toLocal8Bit().constData(), err);
    std::fflush(err);
}

/** No box is ever shown: what a box would say goes to standard error, and every question is answered "No". */
class StderrDialogs final : public Dialogs
{
public:
    StderrDialogs(std::FILE* err, bool quiet) : m_err(err), m_quiet(quiet) {}
    // Title and icon are ignored. A Yes/No question is answered No and any other box reads as Ok,
    // so the run never waits on a person; quiet hides the text but still gives the answer.
    MsgAnswer messageBox(QWidget*, const QString& text, const QString&, MsgButtons buttons, MsgIcon) override
    {
        if (!m_quiet)
            say(m_err, text.simplified());
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    // Input, file and folder requests all return empty results.
    QString inputBox(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    OpenFileResult openFile(QWidget*, const OpenFileRequest&) override { return {}; }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }

private:
    std::FILE* m_err;
    bool m_quiet;
};

QString duration(double seconds)
{
    // Negative times count as 0. Examples: 59.6 rounds to 60 and gives "1 min 0 s"; 3725 gives "1
    // h 2 min", dropping the seconds.
    const long s = std::lround(std::max(0.0, seconds));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
}

/** "...": keeps both ends of a long name, so that its end stays readable. */
QString middleElided(const QString& text, int width)
{
    // Widths under 5 leave the text whole. For a 12-character text at width 10: head is 3, tail 4,
    // giving "abc...ijkl".
    if (text.size() <= width || width < 5)
        return text;
    const int head = (width - 3) / 2;
    return text.left(head) + QStringLiteral("...") + text.right(width - 3 - head);
}

/** The JSON Lines report, one object per document in list order, each line flushed as it is known. */
class JsonReport final
{
public:
    bool open(const QString& path, QString* error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            *error = m_file.errorString();
            return false;
        }
        return true;
    }
    void add(const DocumentResult& result)
    {
        // Without an opened file adding is a no-op, so the client may call it whether or not a
        // report was asked for.
        if (!m_file.isOpen())
            return;
        // Indexes are 1-based, matching m_next's start. If results 2 and 3 arrive first they wait;
        // when 1 arrives, 1, 2 and 3 are written and m_next becomes 4. A result whose index is
        // already waiting replaces the waiting one.
        m_pending.insert(result.index, result);
        // Documents may end out of order; the lines keep the list's.
        while (!m_pending.isEmpty() && m_pending.firstKey() <= m_next) {
            write(m_pending.first());
            m_next = m_pending.firstKey() + 1;
            m_pending.remove(m_pending.firstKey());
        }
    }

private:
    void write(const DocumentResult& result)
    {
        QJsonObject line{{QStringLiteral("source"), result.source},
                         {QStringLiteral("pdf"), result.pdf},
                         {QStringLiteral("status"), StatusWord(result.status)}};
        // Only failed and skipped documents carry a reason.
        if (result.status != DocumentResult::Status::Converted)
            line.insert(QStringLiteral("reason"), result.reason);
        // Rounded to milliseconds: 1.23456 s is written as 1.235.
        line.insert(QStringLiteral("seconds"), std::round(result.seconds * 1000.0) / 1000.0);
        m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        // Each line is flushed, so a run ended early keeps every line already written.
        m_file.flush();
    }

    QFile m_file;
    QMap<qsizetype, DocumentResult> m_pending;
    qsizetype m_next = 1;
};

/** Progress on standard error: one line that updates itself on a terminal, else one line per document. */
class Progress final : public StatusDisplay
{
public:
    // Whether standard error is a terminal is decided once; elapsed() counts from this moment.
    Progress(std::FILE* err, bool quiet, qsizetype total, Clock& clock)
        : m_err(err), m_quiet(quiet), m_terminal(IsTerminal(err)), m_total(total), m_clock(clock),
          m_start(clock.monotonicSeconds())
    {
    }

    // Status text from the run is not shown; progress comes from started() and finished().
    void setStatusText(const QString&) override {}
    void refresh() override {}

    void started(const DocumentResult& document)
    {
        m_current = FileNameOf(document.source);
        draw();
    }
    void finished(const DocumentResult& result)
    {
        ++m_done;
        if (result.status == DocumentResult::Status::Failed)
            ++m_failed;
        // Skipped documents stay out of the average, so the time estimate rests on real
        // conversions only.
        if (result.status != DocumentResult::Status::Skipped) {
            ++m_worked;
            m_workSeconds += result.seconds;
        }
        if (m_quiet)
            return;
        const QString counter = QStringLiteral("[%1/%2] ").arg(m_done).arg(m_total);
        const QString word = StatusWord(result.status);
        QString line = counter + word + QStringLiteral(": ") + result.source;
        if (result.status == DocumentResult::Status::Converted)
            line += QStringLiteral(" -> ") + result.pdf + QStringLiteral(" (%1 s)").arg(result.seconds, 0, 'f', 1);
        else
            line += QStringLiteral(": ") + result.reason;
        // On a terminal only what needs reading stays: the failures.
        if (!m_terminal || result.status == DocumentResult::Status::Failed)
            print(line);
        m_current.clear();
        draw();
    }
    void note(const QString& text)
    {
        if (!m_quiet)
            print(text);
    }
    void end()
    {
        // Clearing the progress line lets the summary that follows start on an empty line.
        if (m_terminal && m_drawn && !m_quiet)
            std::fputs("\r\033[K", m_err);
        m_drawn = false;
        std::fflush(m_err);
    }
    double elapsed() const { return m_clock.monotonicSeconds() - m_start; }

private:
    void print(const QString& line)
    {
        // The progress line is erased, the message takes a line of its own, and the progress line
        // is drawn again below it.
        if (m_terminal && m_drawn)
            std::fputs("\r\033[K", m_err);
        m_drawn = false;
        say(m_err, line);
        draw();
    }
    void draw()
    {
        if (m_quiet || !m_terminal)
            return;
        // A run of zero documents shows 100%.
        const double percent = m_total > 0 ? 100.0 * double(m_done) / double(m_total) : 100.0;
        QString line = QStringLiteral("%1% %2/%3").arg(int(percent)).arg(m_done).arg(m_total);
        if (m_failed > 0)
            line += QStringLiteral(", %1 failed").arg(m_failed);
        // Average time per worked document times those left: 3 worked in 30 s with 10 left shows
        // "about 1 min 40 s". Nothing is shown once all are done.
        if (m_worked > 0 && m_done < m_total)
            line += QStringLiteral(", about %1 left").arg(duration(m_workSeconds / m_worked * (m_total - m_done)));
        if (!m_current.isEmpty())
            line += QStringLiteral(", at ") + m_current;
        // One column less than the terminal's width.
        line = middleElided(line, TerminalColumns(m_err) - 1);
        std::fputs(("\r\033[K" + line).toLocal8Bit().constData(), m_err);
        std::fflush(m_err);
        m_drawn = true;
    }

    std::FILE* m_err;
    bool m_quiet;
    bool m_terminal;
    qsizetype m_total;
    Clock& m_clock;
    double m_start;
    qsizetype m_done = 0;
    qsizetype m_failed = 0;
    qsizetype m_worked = 0;
    double m_workSeconds = 0;
    QString m_current;
    // Whether a progress line is on screen that must be erased before other output.
    bool m_drawn = false;
};

/** The run as the command line shows it. */
class CommandClient final : public ExportObserver
{
public:
    // Only references are held: the document and PDF lists must outlive the client, as the locals
    // in run() do.
    CommandClient(const QList<CommandDocument>& documents, const QStringList& pdfs, bool destinationExists,
                  Progress& progress, JsonReport& report)
        : m_documents(documents), m_pdfs(pdfs), m_destinationExists(destinationExists), m_progress(progress),
          m_report(report)
    {
    }

    qsizetype documentCount() override { return m_documents.size(); }
    // The run counts documents from 1, hence index - 1 here and in outputPathFor.
    QString documentAt(qsizetype index) override { return m_documents.at(index - 1).source; }
    bool destinationExists() override { return m_destinationExists; }
    // PDF paths are fixed before the run; the name the run proposes is ignored.
    QString outputPathFor(qsizetype index, const QString&) override { return m_pdfs.at(index - 1); }
    StatusDisplay& status() override { return m_progress; }
    void message(const QString& text) override { m_progress.note(text.simplified()); }
    void documentStarted(const DocumentResult& document) override { m_progress.started(document); }
    void documentFinished(const DocumentResult& result) override
    {
        // The report is fed before the progress line.
        m_report.add(result);
        m_progress.finished(result);
    }
    void errorNotShown(const QString& text) override { m_progress.note(QStringLiteral("error: ") + text); }

private:
    const QList<CommandDocument>& m_documents;
    const QStringList& m_pdfs;
    bool m_destinationExists;
    Progress& m_progress;
    JsonReport& m_report;
};

/** The output choice when the command names none: the window's saved one. */
struct SavedChoice
{
    // Folder mode is what an empty settings store yields.
    bool folderMode = true;
    bool beside = false;
    QString folder;
};

SavedChoice savedChoice(SettingsStore& settings)
{
    // As the window restores it: Option1, then Option2, which clears Option1 when set.
    SavedChoice choice;
    // A missing key reads as the fallback.
    const auto flag = [&](const QString& key, bool fallback) {
        return SettingIsOn(ReadSetting(settings, key, fallback), fallback);
    };
    choice.folderMode = flag(QStringLiteral("Option1"), true);
    choice.beside = flag(QStringLiteral("Option2"), false);
    // With both options on, beside wins: Option2 clears Option1.
    if (choice.beside)
        choice.folderMode = false;
    choice.folder = ReadSetting(settings, QStringLiteral("Location"), QString());
    return choice;
}

} // namespace

int ShardOf(const QString& relative, int shards)
{
    // FNV-1a over the UTF-8 bytes: the same on every machine, in every run and in every build.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The hash runs over the relative path, not the absolute one, so machines that mount the tree
    // in different places still agree on each document's shard.
    for (const char c : relative.toUtf8())
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    // The shard comes back 0-based; with no shards every document falls in shard 0.
    return shards > 0 ? int(hash % std::uint64_t(shards)) : 0;
}

bool GatherDocuments(const ExportCommand& command, Services& services, QList<CommandDocument>* documents,
                     QString* error)
{
    // Duplicates are recognised by their cleaned absolute path before the shard test: a document
    // reached through two PATHs is gathered once, with the relative path of its first occurrence.
    QSet<QString> seen;
    const auto add = [&](const QString& source, const QString& relative) {
        if (seen.contains(source))
            return;
        seen.insert(source);
        // The command's shard is 1-based, this one 0-based.
        if (command.shards > 0 && ShardOf(relative, command.shards) != command.shard - 1)
            return;
        documents->append(CommandDocument{source, relative});
    };
    for (const QString& path : command.paths) {
        const QFileInfo info(path);
        // One missing path stops the whole gathering, so nothing is converted.
        if (!info.exists()) {
            *error = QStringLiteral("%1: no such document or folder").arg(path);
            return false;
        }
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        if (!info.isDir()) {
            // A document named directly has only its file name as relative path, so it lands at
            // the top of an output folder.
            add(absolute, info.fileName());
            continue;
        }
        // The window's own scan: the same documents in the same order.
        const QString pattern = QStringLiteral("*.") + command.extension;
        const QDir base(absolute);
        // The scan runs with the standard-error dialogs set up in run(), so any box it raises is
        // printed and any question is answered No.
        ScanContext context{*services.fileSystem, *services.dialogs, services.settings, nullptr, {}};
        GetSubDirectories2016(absolute, pattern, context, [&](const ScannedFolder& scanned) {
            const QString clean = CleanPath(scanned.path);
            for (const FolderEntry& file : scanned.files) {
                if (const auto entry = ScanEntryPath(clean, file))
                    add(*entry, base.relativeFilePath(*entry));
            }
        });
    }
    return true;
}

QString CommandPdfPath(const CommandDocument& document, const QString& outputFolder, bool beside)
{
    OutputOptions options;
    if (!outputFolder.isEmpty()) {
        // Documents of one name in different folders never meet: each keeps its subfolder below the output folder.
        const QString sub = QFileInfo(document.relative).path();
        // With output folder /out, relative "sub/a.rtf" gives /out/sub; "a.rtf" has path "." and
        // gives /out itself.
        options.folder = sub == QLatin1String(".") ? outputFolder : outputFolder + QLatin1Char('/') + sub;
    } else {
        // Without a folder, OutputPathFor gets Option1 off and Option2 set from beside.
        options.option1 = false;
        options.option2 = beside;
    }
    return OutputPathFor(document.source, options);
}

ExportCommandRunner::ExportCommandRunner(ExportCommand command, Services& services, std::FILE* err)
    : m_command(std::move(command)), m_services(services), m_err(err)
{
}

ExportCommandRunner::~ExportCommandRunner() = default;

void ExportCommandRunner::interrupt(int signalNumber)
{
    // Only the first signal is kept, so SIGINT followed by SIGTERM still ends with 130. Before the
    // run exists m_run is null; run() checks m_signal itself.
    if (m_signal == 0)
        m_signal = signalNumber;
    if (m_run)
        m_run->interrupt();
}

int ExportCommandRunner::run()
{
    StderrDialogs dialogs(m_err, m_command.quiet);
    // A copy with the standard-error dialogs, so the services the runner was given stay unchanged.
    Services services = m_services;
    services.dialogs = &dialogs;
    // SIGINT, number 2, gives 130.
    const auto stopped = [this] { return ExitStatus::Signalled + m_signal; };

    // Where the PDFs go: the command's choice, else the window's.
    QString outputFolder = m_command.outputFolder;
    bool beside = m_command.beside;
    bool destinationExists = true;
    // The saved choice is read only when the command names neither option, and only a saved folder
    // is tested for existence; a folder named on the command line is made as needed.
    if (outputFolder.isEmpty() && !beside) {
        const SavedChoice saved = savedChoice(*services.settings);
        beside = saved.beside;
        if (saved.folderMode) {
            outputFolder = saved.folder;
            destinationExists = FolderExists(saved.folder);
        }
    }
    if (!outputFolder.isEmpty())
        outputFolder = QDir::cleanPath(QFileInfo(outputFolder).absoluteFilePath());

    QList<CommandDocument> documents;
    QString error;
    if (!GatherDocuments(m_command, services, &documents, &error)) {
        say(m_err, error);
        return ExitStatus::Usage;
    }
    // A signal during the scan ends the run before the printer is checked.
    if (m_signal)
        return stopped();
    if (documents.isEmpty()) {
        if (m_command.shards > 0) {
            // An array job over a small tree may leave a shard with nothing: that is not a failure.
            if (!m_command.quiet)
                say(m_err, QStringLiteral("shard %1/%2 holds none of the documents")
                               .arg(m_command.shard)
                               .arg(m_command.shards));
            return ExitStatus::Converted;
        }
        say(m_err, QStringLiteral("nothing to convert: no document found"));
        return ExitStatus::Usage;
    }
    QStringList pdfs;
    for (const CommandDocument& document : documents)
        pdfs << CommandPdfPath(document, outputFolder, beside);

    // The set-up, before anything is switched.
    try {
        const QStringList printers = services.printers->deviceNames();
        // The printer is accepted under either its display name or its queue name.
        if (!printers.contains(PdfPrinterName) && !printers.contains(PdfPrinterQueue)) {
            say(m_err,
                QStringLiteral("the PDF printer \"%1\" is not set up. Set it up with "
                               "\"sudo bash printer/setup.sh build\" in Velmorin's source folder (see the README), "
                               "or install the velmorin package.")
                    .arg(PdfPrinterName));
            return ExitStatus::NotSetUp;
        }
    } catch (const AppError& e) {
        say(m_err, QStringLiteral("the printing system (CUPS) does not answer: %1. Start it with "
                                  "\"sudo systemctl start cups\".")
                       .arg(e.description().simplified()));
        return ExitStatus::NotSetUp;
    }

    JsonReport report;
    // The report file is opened, and emptied, before any conversion, so an unwritable path fails
    // early.
    if (!m_command.reportFile.isEmpty() && !report.open(m_command.reportFile, &error)) {
        say(m_err, QStringLiteral("the report %1 cannot be written: %2").arg(m_command.reportFile, error));
        return ExitStatus::Usage;
    }
    Progress progress(m_err, m_command.quiet, documents.size(), *services.clock);
    CommandClient client(documents, pdfs, destinationExists, progress, report);
    ExportSettings settings;
    settings.unattended = true;
    settings.waitBeforePrint = false;
    settings.skipUpToDate = m_command.update;
    settings.makeFolders = true;
    settings.requireOffice = true;
    settings.timeLimitSeconds = m_command.timeLimitSeconds;
    settings.lanes = m_command.jobs > 0 ? m_command.jobs : DefaultLanes();
    settings.freshOfficeAfter = FreshOfficeAfter;
    settings.overlapJobs = true;
    ExportRun run(services, client, settings);
    // interrupt() reaches the run through m_run, which is cleared after the run so a later signal
    // never touches the destroyed object.
    m_run = &run;
    // Catches a signal that came after the check above but before m_run was set.
    if (m_signal)
        run.interrupt();
    const RunOutcome outcome = run.run();
    m_run = nullptr;
    // The progress line is cleared before the summary is written.
    progress.end();

    switch (outcome.end) {
    case RunOutcome::End::NoFiles:
    case RunOutcome::End::NoFolder:
        return ExitStatus::Usage;
    case RunOutcome::End::NoOffice:
        say(m_err,
            QStringLiteral("LibreOffice cannot be started (%1). Install it with "
                           "\"sudo apt-get install libreoffice-writer\"; \"bash scripts/velmorin.sh run\" sets up "
                           "everything (see the README).")
                .arg(outcome.officeProblem.simplified()));
        return ExitStatus::NotSetUp;
    case RunOutcome::End::Interrupted:
    case RunOutcome::End::Finished:
        break;
    }
    qsizetype converted = 0;
    qsizetype skipped = 0;
    // The failed count comes from outcome.failed; only converted and skipped are counted here.
    for (const DocumentResult& document : outcome.documents) {
        converted += document.status == DocumentResult::Status::Converted;
        skipped += document.status == DocumentResult::Status::Skipped;
    }
    if (!m_command.quiet) {
        say(m_err, QStringLiteral("%1%2 converted, %3 failed, %4 skipped of %5 documents in %6")
                       .arg(outcome.end == RunOutcome::End::Interrupted ? QStringLiteral("interrupted: ") : QString())
                       .arg(converted)
                       .arg(outcome.failed.size())
                       .arg(skipped)
                       .arg(outcome.total)
                       .arg(duration(progress.elapsed())));
        if (!outcome.reportError.isEmpty())
            say(m_err,
                QStringLiteral("the list could not be written to %1: %2").arg(outcome.reportPath, outcome.reportError));
    }
    // An interrupted run exits with the signal status even when documents failed.
    if (outcome.end == RunOutcome::End::Interrupted)
        return stopped();
    return outcome.failed.isEmpty() ? ExitStatus::Converted : ExitStatus::SomeFailed;
}
