/*
 * Reads the command line in two stages. AnswerInfoOption and WantsExport scan the raw argv before
 * any Qt application exists, stopping at "--", so that help and version work without a display and
 * the caller can choose between the command line and the window. ParseExportCommand then turns the
 * arguments of an export run into an ExportCommand, checking each option's range and combinations
 * and giving back the first problem found as text. DefaultLanes gives the job count used when -j
 * is absent.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QThread>

#include <algorithm>

#include <cstdio>
#include <string_view>

namespace {

// The options and exit statuses described here mirror those registered in ParseExportCommand and
// defined in ExitStatus; a change to either needs the matching change in this text.
const char* const HelpText =
    "Usage: velmorin [FILE...]\n"
    "       velmorin --export [OPTION...] PATH...\n"
    "       velmorin --help | --version\n"
    "\n"
    "Velmorin turns lists of RTF documents into PDF files, in batches: LibreOffice prints each\n"
    "document to the companion printer \"Tamberlyn PDF Writer\", which writes the PDF.\n"
    "\n"
    "Without --export the window starts (it needs a display), with the FILEs in its list.\n"
    "\n"
    "With --export Velmorin converts without a window and needs no display (over ssh, from cron, in\n"
    "a container). Each PATH is a document, or a folder whose whole tree is scanned for documents as\n"
    "\"Add All RTF Files In Folder\" scans it. The settings are the window's (~/.config/Tamberlyn.conf)\n"
    "unless an option says otherwise.\n"
    "\n"
    "  -o, --output-folder DIR   put the PDFs into DIR; documents found in a folder keep their\n"
    "                            subfolders below DIR (DIR/sub/a.pdf). Folders are made as needed\n"
    "      --beside              put each PDF next to its document\n"
    "                            (with neither option: the window's saved choice)\n"
    "  -e, --extension EXT       the extension of the documents in scanned folders, in any case\n"
    "                            (default rtf; * for every file)\n"
    "      --time-limit SECONDS  the most one document may take (default: the setting\n"
    "                            DocumentTimeLimit, 120)\n"
    "      --update              skip a document whose PDF exists and is newer than the document,\n"
    "                            so that an interrupted batch resumes where it stopped\n"
    "      --report FILE         write a JSON Lines report: one object per document, in list order,\n"
    "                            with source, pdf, status (converted, failed, skipped), reason and\n"
    "                            seconds\n"
    "      --shard K/N           convert only shard K of N (1 <= K <= N): N machines given the same\n"
    "                            PATHs convert one tree between them, each document exactly once\n"
    "  -j, --jobs N              documents converted at once, each by an office of its own\n"
    "                            (1 to 64; default: one a core, at most 8)\n"
    "  -q, --quiet               no progress on standard error\n"
    "  -h, --help                show this text and exit\n"
    "      --version             show the version number and exit\n"
    "\n"
    "Progress and errors go to standard error: on a terminal one line that updates itself, otherwise\n"
    "one line per finished document. Standard output stays empty. The command line waits for each\n"
    "PDF by its print job alone: it leaves out the window's fixed half-second wait before each print.\n"
    "The report of the last run is also written to ~/.local/state/Velmorin/last-run.txt.\n"
    "\n"
    "Exit status: 0 every document converted or skipped; 1 some documents failed; 2 bad usage or\n"
    "nothing to convert; 3 the PDF printer or LibreOffice is not set up; 128+N ended by signal N\n"
    "(130 for Ctrl+C), after ending the office, giving the default printer back and writing the\n"
    "report of what was done.\n";

} // namespace

int DefaultLanes()
{
    // The clamp keeps at least one lane and caps the count at eight: 16 cores give 8, 4 cores give
    // 4.
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

int AnswerInfoOption(int argc, const char* const* argv, const char* version)
{
    // Index 0 is the program's name. The first info option found wins, so "--help --version"
    // prints the help text only.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A document named "--help" or "--version" placed after "--" is therefore never answered
        // as an option.
        if (arg == "--")
            break; // what follows are paths
        if (arg == "--version") {
            std::printf("Velmorin %s\n", version);
            return 0;
        }
        // Only an exact "-h" argument counts here; a grouped short form is left to later parsing.
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
    }
    return -1;
}

bool WantsExport(int argc, const char* const* argv)
{
    // As in AnswerInfoOption, "--export" after "--" is taken as a path and does not select the
    // command line.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--export")
            return true;
    }
    return false;
}

std::optional<ExportCommand> ParseExportCommand(const QStringList& arguments, QString* error)
{
    // The reason is stored only when the caller passed somewhere to store it.
    const auto fail = [error](const QString& why) -> std::optional<ExportCommand> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QCommandLineParser parser;
    // Single-dash groups are split into single letters, so -q and -j may be given together in one
    // group.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption exportOption(QStringLiteral("export"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output-folder")}, {}, QStringLiteral("DIR"));
    const QCommandLineOption beside(QStringLiteral("beside"));
    const QCommandLineOption extension({QStringLiteral("e"), QStringLiteral("extension")}, {}, QStringLiteral("EXT"));
    const QCommandLineOption timeLimit(QStringLiteral("time-limit"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption update(QStringLiteral("update"));
    const QCommandLineOption report(QStringLiteral("report"), {}, QStringLiteral("FILE"));
    const QCommandLineOption shard(QStringLiteral("shard"), {}, QStringLiteral("K/N"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")}, {}, QStringLiteral("N"));
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    parser.addOptions({exportOption, output, beside, extension, timeLimit, update, report, shard, jobs, quiet});
    // QCommandLineParser expects the program's name first, so one is put in front; it never
    // appears among the positional arguments.
    if (!parser.parse(QStringList{QStringLiteral("velmorin")} + arguments))
        return fail(parser.errorText());
    // The caller passes every argument, --export among them; without it none of these options
    // apply.
    if (!parser.isSet(exportOption))
        return fail(QStringLiteral("the options are for --export"));

    ExportCommand command;
    // Paths are kept as given; whether they exist is checked when documents are gathered.
    command.paths = parser.positionalArguments();
    if (command.paths.isEmpty())
        return fail(QStringLiteral("no document or folder given"));
    // An option given twice is a slip, not a choice between its values.
    for (const QCommandLineOption* once : {&output, &extension, &timeLimit, &report, &shard, &jobs}) {
        if (parser.values(*once).size() > 1)
            return fail(QStringLiteral("--%1 given more than once").arg(once->names().constLast()));
    }
    command.outputFolder = parser.value(output);
    command.beside = parser.isSet(beside);
    // An option given with an empty value, such as -o "", counts as set and is refused.
    if (parser.isSet(output) && command.outputFolder.isEmpty())
        return fail(QStringLiteral("--output-folder needs a folder"));
    if (!command.outputFolder.isEmpty() && command.beside)
        return fail(QStringLiteral("--output-folder and --beside cannot both be given"));
    if (parser.isSet(extension)) {
        command.extension = parser.value(extension);
        // ".RTF" becomes "RTF"; a lone "." becomes empty and is refused below.
        if (command.extension.startsWith(QLatin1Char('.')))
            command.extension.remove(0, 1);
        if (command.extension.isEmpty())
            return fail(QStringLiteral("--extension needs an extension (or * for every file)"));
    }
    if (parser.isSet(timeLimit)) {
        bool ok = false;
        command.timeLimitSeconds = parser.value(timeLimit).toDouble(&ok);
        // The negated test also refuses NaN; an explicit 0 is refused because 0 in the command
        // means "use the setting".
        if (!ok || !(command.timeLimitSeconds > 0) || command.timeLimitSeconds > 86400)
            return fail(QStringLiteral("--time-limit needs a number of seconds from above 0 to 86400"));
    }
    command.update = parser.isSet(update);
    command.reportFile = parser.value(report);
    if (parser.isSet(report) && command.reportFile.isEmpty())
        return fail(QStringLiteral("--report needs a file"));
    if (parser.isSet(shard)) {
        // "2/5" gives shard 2 of 5; "3" or "2/5/7" leave both flags false and fail. K stays
        // 1-based here; GatherDocuments compares against shard - 1.
        const QStringList kn = parser.value(shard).split(QLatin1Char('/'));
        bool okK = false;
        bool okN = false;
        if (kn.size() == 2) {
            command.shard = kn[0].toInt(&okK);
            command.shards = kn[1].toInt(&okN);
        }
        if (!okK || !okN || command.shards < 1 || command.shard < 1 || command.shard > command.shards)
            return fail(QStringLiteral("--shard needs K/N with 1 <= K <= N"));
    }
    if (parser.isSet(jobs)) {
        bool ok = false;
        command.jobs = parser.value(jobs).toInt(&ok);
        // 0 is refused because it stands for DefaultLanes() in the command.
        if (!ok || command.jobs < 1 || command.jobs > 64)
            return fail(QStringLiteral("--jobs needs a number from 1 to 64"));
    }
    command.quiet = parser.isSet(quiet);
    return command;
}
