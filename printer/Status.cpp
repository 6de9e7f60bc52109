/*
 * Writes the backend's status lines on standard error and maps failed file operations to public
 * reasons. say escapes each message and writes its line in one call, and debug and fail build on
 * it. MessageLines turns another program's output into a capped number of DEBUG lines.
 */
#include "printer/Status.h"

#include <cerrno>
#include <unistd.h>

namespace cpw2 {

namespace {

// What one program's messages may add to the log per job.
constexpr int MaxDebugLines = 200;

} // namespace

std::string escaped(std::string_view text, size_t limit)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The limit is checked before each character, so an escape can carry the output up to
        // three bytes past it before "..." is added.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u >= 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void say(const char* level, std::string_view message)
{
    // The supervisor and the worker share the channel: one write per line keeps their lines whole.
    std::string line = level;
    line += ": ";
    line += escaped(message);
    line += '\n';
    // errno is saved around the write, so logging leaves a caller's errno as it was.
    const int saved = errno;
    writeAll(STDERR_FILENO, line.data(), line.size());
    errno = saved;
}

void debug(std::string_view message)
{
    say("DEBUG", message);
}

int fail(const char* reason, std::string_view detail)
{
    if (!detail.empty())
        debug(detail);
    say("ERROR", reason);
    return BackendFailed;
}

const char* reasonFor(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return reason::NoFolder;
    case EACCES:
    case EPERM:
    case EROFS:
        return reason::FolderNotWritable;
    case ENOSPC:
    case EDQUOT:
        return reason::DiskFull;
    default:
        return reason::NotWritten;
    }
}

void MessageLines::add(const char* data, size_t size)
{
    m_pending.append(data, size);
    for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
        emit(std::string_view(m_pending).substr(0, end));
        m_pending.erase(0, end + 1);
    }
    // A partial line longer than MaxLineLength is passed on without waiting for its newline, so
    // m_pending stays bounded.
    if (m_pending.size() > MaxLineLength) {
        emit(m_pending);
        m_pending.clear();
    }
}

void MessageLines::finish()
{
    if (!m_pending.empty())
        emit(m_pending);
    m_pending.clear();
}

void MessageLines::emit(std::string_view line)
{
    // Once MaxDebugLines lines are out, one notice is logged and then nothing more.
    if (m_count < MaxDebugLines)
        debug(m_prefix + std::string(line));
    else if (m_count == MaxDebugLines)
        debug(m_prefix + "(further messages left out)");
    ++m_count;
}

} // namespace cpw2
