/*
 * Decides which PDF path a print job is for. runState checks a "<pid> <starttime>" marker against
 * /proc to tell a live run from one left over after a kill, and bindJob combines that state with
 * the per-document "Jobs" map and the single slot. The caller must get the state from runState
 * first and pass it to bindJob. Any case that does not match falls back to the default
 * Destination, the owner's PDF folder.
 */
#include "printer/JobBinding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cpw2 {

namespace {

// A whole decimal number without a sign, without leading zeros unless it is "0".
bool isNumber(const std::string& text)
{
    // Twenty digits is enough for any 64-bit value. Rejecting leading zeros keeps the later string
    // comparison with /proc's fields exact: "0123" never matches "123".
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Returns an empty string when the file cannot be opened. Reading stops at end of file or once 64
// KiB is reached, so the text can exceed that by up to one buffer.
std::string readSmallFile(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0 && text.size() < 65536;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace

// For example, "1234 98765" is Live only if /proc/1234/stat shows starttime 98765 and
// /proc/1234/status shows the owner as real uid.
RunState runState(const std::string& run, uid_t owner)
{
    const size_t space = run.find(' ');
    if (space == std::string::npos)
        return RunState::Stale;
    const std::string pid = run.substr(0, space);
    const std::string start = run.substr(space + 1);
    // Pid "0" names no process in /proc.
    if (!isNumber(pid) || pid == "0" || !isNumber(start))
        return RunState::Stale;

    // The command name in field 2 may hold spaces and parentheses: the fields after it follow the last ')'.
    const std::string stat = readSmallFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return RunState::Stale;
    // fields[0] is stat's field 3, so fields[19] is field 22, the start time in clock ticks since
    // boot.
    std::vector<std::string> fields; // from field 3 on
    for (size_t pos = close + 1; pos < stat.size() && fields.size() < 20;) {
        const size_t begin = stat.find_first_not_of(" \n", pos);
        if (begin == std::string::npos)
            break;
        const size_t end = std::min(stat.find_first_of(" \n", begin), stat.size());
        fields.push_back(stat.substr(begin, end - begin));
        pos = end;
    }
    if (fields.size() < 20 || fields[19] != start)
        return RunState::Stale;

    // "Uid:\treal\teffective\tsaved\tfilesystem"
    const std::string status = readSmallFile("/proc/" + pid + "/status");
    // The leading newline makes the search match only a line that begins with "Uid:".
    const size_t uidLine = status.find("\nUid:");
    if (uidLine == std::string::npos)
        return RunState::Stale;
    char* end = nullptr;
    // strtoul skips the tab after "Uid:" and stops at the next one, so it reads the real uid, the
    // first of the four.
    const unsigned long realUid = std::strtoul(status.c_str() + uidLine + 5, &end, 10);
    // An end pointer that did not move means no digits were found.
    return end != status.c_str() + uidLine + 5 && realUid == owner ? RunState::Live : RunState::Stale;
}

// With a Live run and Jobs {"r.odt": "/h/r.pdf"}: "r.odt" gives Document "/h/r.pdf", "r.odt 2"
// gives DocumentPart "/h/r.pdf.part2", and "r.odt 0", "r.odt 02" or "x.odt" give PdfFolder.
Destination bindJob(RunState run, const std::string& jobName, const std::map<std::string, std::string>* jobs,
                    const std::string* outputFile, const std::string* bypassSaveAs)
{
    using Kind = Destination::Kind;
    if (run == RunState::Absent) {
        // With no run, only BypassSaveAs equal to "1" uses OutputFile, and a missing OutputFile
        // leaves the path empty.
        if (bypassSaveAs && *bypassSaveAs == "1")
            return {Kind::OutputFile, outputFile ? *outputFile : std::string()};
        return {};
    }
    if (run == RunState::Stale || !jobs)
        return {};
    if (const auto it = jobs->find(jobName); it != jobs->end())
        return {Kind::Document, it->second};
    // "<name> <n>": part n (from 1) of the document <name>.
    const size_t space = jobName.rfind(' ');
    // A leading space would leave an empty document name.
    if (space == std::string::npos || space == 0)
        return {};
    const std::string part = jobName.substr(space + 1);
    if (!isNumber(part) || part == "0")
        return {};
    if (const auto it = jobs->find(jobName.substr(0, space)); it != jobs->end())
        return {Kind::DocumentPart, it->second + ".part" + part};
    return {};
}

} // namespace cpw2
