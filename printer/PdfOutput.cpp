/*
 * Writes a job's PDF into the target folder and puts it under its final name. open makes a
 * nameless file in the folder, or a hidden named one where that fails. write passes the bytes on
 * and keeps the first five and the last kilobyte, so complete can judge the result. commit flushes
 * the file, sets its mode and then links or renames it into place. The destructor closes the file
 * and removes any temporary name that is still set.
 */
#include "printer/PdfOutput.h"

#include "printer/Status.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cpw2 {

volatile std::sig_atomic_t g_cancelled = 0;

namespace {

// A PDF ends with %%EOF within its last kilobyte.
constexpr size_t TailSize = 1024;
constexpr mode_t PdfMode = 0600;

std::string randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    std::string out;
    for (int i = 0; i < 10; ++i)
        out += letters[device() % (sizeof letters - 1)];
    return out;
}

// "name.pdf" → "name (n).pdf"
std::string numbered(const std::string& name, int n)
{
    // A name that does not end in ".pdf" after at least one character gets the number at its end:
    // "notes" with 2 gives "notes (2)".
    const size_t dot = name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0 ? name.size() - 4 : name.size();
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

} // namespace

// Retries a read that a signal interrupted unless the job was cancelled. Once g_cancelled is set,
// the result is -1 even when bytes came in.
ssize_t Input::read(char* buffer, size_t size) const
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR || g_cancelled)
            return g_cancelled ? -1 : n;
    }
}

PdfOutput::PdfOutput(int folder, std::string name, std::string path, bool replace)
    : m_folder(folder), m_name(std::move(name)), m_path(std::move(path)), m_replace(replace)
{
}

PdfOutput::~PdfOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        ::unlinkat(m_folder, m_temp.c_str(), 0);
}

const char* PdfOutput::open(int jobId)
{
    // A file without a name goes with its process, however that ends; not every file system has them.
    m_fd = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, PdfMode);
    // m_unnamed tells linkInPlace whether the file must be linked through /proc or already has
    // m_temp as its name.
    m_unnamed = m_fd >= 0;
    // The fallback tries up to 100 hidden names and goes on only when a name is taken. O_EXCL and
    // O_NOFOLLOW keep an existing file or link from being opened.
    for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
        m_temp = ".cpw2-" + std::to_string(jobId) + "-" + randomSuffix();
        m_fd = ::openat(m_folder, m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PdfMode);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temp.clear();
        debug("Cannot create a file beside \"" + m_path + "\": " + std::strerror(error));
        return reasonFor(error);
    }
    return nullptr;
}

bool PdfOutput::write(const char* data, size_t size)
{
    if (m_head.size() < 5)
        m_head.append(data, std::min<size_t>(size, 5 - m_head.size()));
    m_tail.append(data, size);
    // The tail grows to at most twice TailSize and is then cut back to TailSize, so erasing is
    // rare. At 2049 bytes, the first 1025 go.
    if (m_tail.size() > 2 * TailSize)
        m_tail.erase(0, m_tail.size() - TailSize);
    m_size += size;
    if (writeAll(m_fd, data, size))
        return true;
    m_error = errno;
    return false;
}

bool PdfOutput::complete() const
{
    const std::string_view tail =
        std::string_view(m_tail).substr(m_tail.size() > TailSize ? m_tail.size() - TailSize : 0);
    return m_size > 0 && m_head == "%PDF-" && tail.find("%%EOF") != std::string_view::npos;
}

const char* PdfOutput::commit()
{
    // The mode the file was made with is narrowed by the umask; the PDF is exactly the owner's.
    if (::fsync(m_fd) != 0 || ::fchmod(m_fd, PdfMode) != 0) {
        const int error = errno;
        debug(std::string("Cannot write the PDF: ") + std::strerror(error));
        // ENOENT is reported as EIO, since reasonFor would call it a missing folder.
        return reasonFor(error == ENOENT ? EIO : error);
    }
    if (const char* reason = linkInPlace())
        return reason;
    const int fd = m_fd;
    m_fd = -1;
    // The descriptor is given up before close, so the destructor never closes it a second time,
    // whether close succeeds or not.
    if (::close(fd) != 0) {
        const int error = errno;
        debug(std::string("Cannot write the PDF: ") + std::strerror(error));
        return reasonFor(error == ENOENT ? EIO : error);
    }
    // The new name reaches the disk with the folder (when the folder may be read).
    if (const int folder = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return nullptr;
}

const char* PdfOutput::linkInPlace()
{
    // linkat reaches the nameless file through its /proc entry, which AT_SYMLINK_FOLLOW follows to
    // the file.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    // Without replacing: the first free name, taken atomically by link().
    if (!m_replace) {
        // Tries "Q3.pdf", then "Q3 (2).pdf" up to "Q3 (9999).pdf", and stops at the first error
        // other than a taken name. A named temporary keeps m_temp, which the destructor removes,
        // leaving only the new link.
        for (int n = 1; n < 10000; ++n) {
            const std::string name = n == 1 ? m_name : numbered(m_name, n);
            const int linked = m_unnamed ? ::linkat(AT_FDCWD, self.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW)
                                         : ::linkat(m_folder, m_temp.c_str(), m_folder, name.c_str(), 0);
            if (linked == 0) {
                m_path = m_path.substr(0, m_path.size() - m_name.size()) + name;
                return nullptr;
            }
            if (errno != EEXIST)
                break;
        }
        const int error = errno;
        debug("Cannot put the PDF at \"" + m_path + "\": " + std::strerror(error));
        return reasonFor(error);
    }
    // Replacing: the file gets a name of its own first, then takes the target's name in one step.
    for (int attempt = 0; m_unnamed && m_temp.empty() && attempt < 100; ++attempt) {
        const std::string temp = ".cpw2-" + randomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), m_folder, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            m_temp = temp;
        else if (errno != EEXIST)
            break;
    }
    if (m_temp.empty()) {
        const int error = errno;
        debug("Cannot put the PDF at \"" + m_path + "\": " + std::strerror(error));
        return reasonFor(error);
    }
    if (::renameat(m_folder, m_temp.c_str(), m_folder, m_name.c_str()) != 0) {
        const int error = errno;
        debug("Cannot put the PDF at \"" + m_path + "\": " + std::strerror(error));
        return error == EISDIR || error == ENOENT ? reason::NotWritten : reasonFor(error);
    }
    // The temporary name went away with the rename, so the destructor must not unlink it.
    m_temp.clear();
    return nullptr;
}

const char* copyPdf(Input& input, PdfOutput& output)
{
    char buffer[65536];
    // The first round hands on the head that readHead already took; later rounds read the input
    // until a read returns 0.
    for (bool first = true;; first = false) {
        const ssize_t n = first ? static_cast<ssize_t>(input.head.size()) : input.read(buffer, sizeof buffer);
        if (n < 0) {
            if (!g_cancelled)
                debug(std::string("Cannot read the print job: ") + std::strerror(errno));
            return reason::UnreadableJob;
        }
        if (n == 0)
            return nullptr;
        if (!output.write(first ? input.head.data() : buffer, static_cast<size_t>(n))) {
            debug(std::string("Cannot write the PDF: ") + std::strerror(output.error()));
            return reasonFor(output.error());
        }
    }
}

} // namespace cpw2
