#pragma once

// The backend's status lines and the reasons a job fails with.
//
// Standard error is the scheduler's status channel. Only lines made here reach it, every value in them escaped, so
// no value can end a line and start one of its own. ERROR and INFO lines become the queue's public
// printer-state-message (and the job's reason for failing), so they say in general words what went wrong; paths
// and details go into DEBUG lines, which only the log keeps.

#include <cstddef>
#include <string>
#include <string_view>

namespace cpw2 {

constexpr int BackendOk = 0;     // CUPS_BACKEND_OK
constexpr int BackendFailed = 1; // CUPS_BACKEND_FAILED: the queue's error policy (abort-job) ends the job

// The reasons a job fails with, as every user sees them.
namespace reason {
constexpr const char* NoFolder = "The folder for the PDF does not exist";
constexpr const char* FolderNotWritable = "The PDF folder is not writable";
constexpr const char* LinkedFolder = "The PDF folder is reached through a link of another user";
constexpr const char* DiskFull = "The disk is full";
constexpr const char* NotWritten = "The PDF could not be written";
constexpr const char* NotConverted = "The document could not be converted";
constexpr const char* TooSlow = "The document took too long to convert";
constexpr const char* IncompletePdf = "The document is not a complete PDF";
constexpr const char* EmptyDocument = "The document is empty";
constexpr const char* NotAbsolute = "The PDF path set for the printer is not a full path";
constexpr const char* NoPdfFolder = "The PDF folder could not be created";
constexpr const char* UnreadableJob = "The print job could not be read";
constexpr const char* RemoteJob = "Only jobs from this computer are printed";
constexpr const char* UnknownOrigin = "The origin of the job could not be checked";
constexpr const char* UnknownOwner = "The job's owner is not a user of this computer";
constexpr const char* UnprovenOwner = "The job's owner could not be confirmed";
constexpr const char* RootOwner = "The PDF printer does not print jobs of root";
constexpr const char* BadSetup = "The PDF printer is not set up correctly";
} // namespace reason

/** Longest value one status line passes on; longer ones are cut short with "...". */
constexpr size_t MaxLineLength = 500;

/** Printable ASCII stays; everything else, and the backslash, becomes \xHH (\\). */
std::string escaped(std::string_view text, size_t limit = MaxLineLength);
/** Writes all of `data`, going on after interruptions; false on an error. */
bool writeAll(int fd, const char* data, size_t size);
/** One status line ("INFO", "ERROR", "DEBUG"), written at once so that it arrives whole. */
void say(const char* level, std::string_view message);
void debug(std::string_view message);
/** The DEBUG detail, then the public reason last: it is what the job's printer-state-message keeps. Returns
    BackendFailed. */
int fail(const char* reason, std::string_view detail = {});
/** The public reason for a failed file operation. */
const char* reasonFor(int error);

/** Passes another program's messages on as DEBUG lines: whole lines, escaped, cut short, and only so many. */
class MessageLines final
{
public:
    explicit MessageLines(std::string prefix) : m_prefix(std::move(prefix)) {}
    void add(const char* data, size_t size);
    void finish();

private:
    void emit(std::string_view line);

    std::string m_prefix;
    std::string m_pending;
    int m_count = 0;
};

} // namespace cpw2
