#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/** Exit statuses of the command line. */
namespace ExitStatus {
constexpr int Converted = 0;   // every document was converted or skipped
constexpr int SomeFailed = 1;  // at least one document gave no PDF
constexpr int Usage = 2;       // bad usage, or nothing to convert
constexpr int NotSetUp = 3;    // no PDF printer queue, or no office
constexpr int Signalled = 128; // plus the signal's number
} // namespace ExitStatus

/** What `velmorin --export` was asked to do. */
struct ExportCommand
{
    QStringList paths;    // documents and folders, as given
    QString outputFolder; // -o: every PDF below this folder
    bool beside = false;  // --beside: every PDF next to its document
    QString extension = QStringLiteral("rtf");
    double timeLimitSeconds = 0; // 0: the setting
    bool update = false;
    QString reportFile;
    int shard = 0; // K of --shard K/N; 0: every document
    int shards = 0;
    int jobs = 0; // documents at once; 0: DefaultLanes()
    bool quiet = false;
};

/** Documents converted at once unless told otherwise: one a core, at most 8. */
int DefaultLanes();

/** Answers --help (-h) and --version on standard output, before the window system is touched, so both work
    without a display. Returns the exit code when it answered; -1 when the program is to go on. */
int AnswerInfoOption(int argc, const char* const* argv, const char* version);

/** Whether the arguments ask for the command line (`--export`) rather than the window. */
bool WantsExport(int argc, const char* const* argv);

/** Parses the arguments of `velmorin --export ...` (without the program's name). Returns nothing, with the reason
    in `error`, on bad usage. */
std::optional<ExportCommand> ParseExportCommand(const QStringList& arguments, QString* error);
