// The CUPS backend of the Tamberlyn PDF Writer (device URI "cpw2:").
//
// cupsd runs it as root (it is installed owned by root, mode 0700) with
//     cpw2 job-id user title copies options [file]
// and the job's document on stdin or in `file`: mostly the office's PDF, as CUPS' pdftopdf step passed it on,
// sometimes PostScript from other programs. It writes the PDF where the job owner's registry says, as that
// owner: privileges are dropped before the owner's files are read or any output is opened. A PDF is kept as it
// is once it proves complete; PostScript goes through Ghostscript, jailed in a private temporary folder and
// bounded in time.
//
// Standard error is the scheduler's status channel. Only lines made here reach it, every value in them escaped.
// ERROR and INFO lines become the queue's public printer-state-message (and the job's reason for failing), so
// they say in general words what went wrong; paths and details go into DEBUG lines, which only the log keeps.

#include "registry/RegistryFile.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int BackendOk = 0;     // CUPS_BACKEND_OK
constexpr int BackendFailed = 1; // CUPS_BACKEND_FAILED: the queue's error policy (abort-job) ends the job

constexpr const char* JobKey = "Software\\Tamberlyn PDF Writer";
constexpr const char* HivePath = "/.config/Tamberlyn/registry/HKEY_CURRENT_USER.reg";
constexpr const char* PdfFolder = "/PDF";

// Ghostscript's time per job: the PPD's *TamberlynTimeLimit, else this; a job may ask for less
// (-o tamberlyn-time-limit=SECONDS), never for more.
constexpr long DefaultTimeLimit = 600;
constexpr const char* TimeLimitKeyword = "*TamberlynTimeLimit:";
constexpr const char* TimeLimitOption = "tamberlyn-time-limit";

// What one DEBUG line and one job may pass on of Ghostscript's messages.
constexpr size_t MaxLineLength = 500;
constexpr int MaxDebugLines = 200;
// A PDF ends with %%EOF within its last kilobyte.
constexpr size_t TailSize = 1024;

// The reasons a job fails with, as the user sees them.
constexpr const char* NoFolder = "The folder for the PDF does not exist";
constexpr const char* FolderNotWritable = "The PDF folder is not writable";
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
constexpr const char* BadSetup = "The PDF printer is not set up correctly";

volatile std::sig_atomic_t g_cancelled = 0;

void onTerm(int)
{
    g_cancelled = 1;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Printable ASCII stays; everything else, and the backslash, becomes \xHH (\\), so no value can end a status
// line and start another.
std::string escaped(std::string_view text, size_t limit = MaxLineLength)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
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

// One status line, written at once so that it arrives whole.
void say(const char* level, std::string_view message)
{
    std::string line = level;
    line += ": ";
    line += escaped(message);
    line += '\n';
    writeAll(STDERR_FILENO, line.data(), line.size());
}

void debug(std::string_view message)
{
    say("DEBUG", message);
}

// The public reason goes last: it is what the job's printer-state-message keeps.
int fail(const char* reason, std::string_view detail = {})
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
        return NoFolder;
    case EACCES:
    case EPERM:
    case EROFS:
        return FolderNotWritable;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    default:
        return NotWritten;
    }
}

// job-originating-host-name of the job, asked from the local scheduler. Root's own certificate
// makes the scheduler show this private attribute to us.
bool originatingHost(int jobId, std::string& host)
{
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        return false;
    const char* stateDir = std::getenv("CUPS_STATEDIR");
    const std::string certFile = std::string(stateDir && *stateDir ? stateDir : "/run/cups") + "/certs/0";
    if (FILE* cert = std::fopen(certFile.c_str(), "r")) {
        char buffer[256] = {};
        if (std::fgets(buffer, sizeof buffer, cert))
            httpSetAuthString(http, "Local", buffer);
        std::fclose(cert);
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-originating-host-name");
    ipp_t* response = cupsDoRequest(http, request, "/");
    bool found = false;
    if (response) {
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-originating-host-name", IPP_TAG_NAME)) {
            if (const char* text = ippGetString(attr, 0, nullptr)) {
                host = text;
                found = true;
            }
        }
        ippDelete(response);
    }
    if (!found)
        host = cupsLastErrorString();
    httpClose(http);
    return found;
}

bool isLocalHost(const std::string& host)
{
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]" || host == "[v1.::1]";
}

// The owner name is whatever the client claimed, unless the queue's policy made the scheduler authenticate the
// submitter (by the local socket's peer credentials): then it names that user in AUTH_USERNAME, and its uid in
// AUTH_UID for users other than root. A job for root must have been submitted by root.
bool ownerConfirmed(const std::string& owner, const passwd& pw, std::string& why)
{
    const char* authName = std::getenv("AUTH_USERNAME");
    const char* authUid = std::getenv("AUTH_UID");
    const bool named = authName && *authName;
    if (named && owner != authName) {
        why = "the job is for \"" + owner + "\" but the scheduler authenticated \"" + authName + "\"";
        return false;
    }
    if (authUid && *authUid && std::strtoul(authUid, nullptr, 10) != pw.pw_uid) {
        why = "the job is for uid " + std::to_string(pw.pw_uid) + " but the scheduler authenticated uid " + authUid;
        return false;
    }
    if (pw.pw_uid == 0 && !named) {
        why =
            "a job for root that the scheduler did not authenticate (the queue needs printer-op-policy=authenticated)";
        return false;
    }
    return true;
}

bool dropPrivileges(const passwd& pw)
{
    if (::initgroups(pw.pw_name, pw.pw_gid) != 0 || ::setgid(pw.pw_gid) != 0 || ::setuid(pw.pw_uid) != 0)
        return false;
    if (::getuid() != pw.pw_uid || ::geteuid() != pw.pw_uid || ::getgid() != pw.pw_gid || ::getegid() != pw.pw_gid)
        return false;
    // A dropped root must not be able to come back.
    return pw.pw_uid == 0 || ::setuid(0) != 0;
}

long positiveNumber(const char* text)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && n > 0 ? n : 0;
}

// Seconds Ghostscript may take: the PPD's setting (read while still root: the PPD is not for everyone), or what
// the job asks if that is shorter.
long timeLimit(const char* options)
{
    long limit = DefaultTimeLimit;
    if (const char* ppd = std::getenv("PPD"); ppd && *ppd) {
        if (FILE* file = std::fopen(ppd, "r")) {
            char line[256];
            const size_t keywordLength = std::strlen(TimeLimitKeyword);
            while (std::fgets(line, sizeof line, file)) {
                if (std::strncmp(line, TimeLimitKeyword, keywordLength) != 0)
                    continue;
                const char* value = line + keywordLength;
                value += std::strspn(value, " \t\"");
                if (const long n = std::strtol(value, nullptr, 10); n > 0)
                    limit = n;
            }
            std::fclose(file);
        }
    }
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(options, 0, &parsed);
    if (const long asked = positiveNumber(cupsGetOption(TimeLimitOption, count, parsed)); asked && asked < limit)
        limit = asked;
    cupsFreeOptions(count, parsed);
    return limit;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file name for the job's title: the last path element without its extension, in plain characters.
std::string safeName(const std::string& title, int jobId)
{
    std::string base = title.substr(title.find_last_of("/\\") == std::string::npos ? 0 : title.find_last_of("/\\") + 1);
    if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        base.erase(dot);
    std::string name;
    for (const char c : base) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
        name += plain ? c : '_';
        if (name.size() >= 100)
            break;
    }
    const auto first = name.find_first_not_of(". -");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    return name.empty() ? "job-" + std::to_string(jobId) : name;
}

// A path in the PDF folder that does not overwrite an earlier PDF.
std::string freePath(const std::string& folder, const std::string& name)
{
    std::string path = folder + "/" + name + ".pdf";
    for (int n = 2; ::access(path.c_str(), F_OK) == 0 && n < 10000; ++n)
        path = folder + "/" + name + " (" + std::to_string(n) + ").pdf";
    return path;
}

// Reads what the job hands over, with the first bytes kept to tell a PDF from PostScript.
struct Input
{
    int fd = STDIN_FILENO;
    std::string head;

    // Returns the bytes read (0 at the end), -1 on an error or when the job was cancelled.
    ssize_t read(char* buffer, size_t size) const
    {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n >= 0 || errno != EINTR || g_cancelled)
                return g_cancelled ? -1 : n;
        }
    }

    bool readHead()
    {
        char buffer[8];
        while (head.size() < sizeof buffer) {
            const ssize_t n = read(buffer, sizeof buffer - head.size());
            if (n < 0)
                return false;
            if (n == 0)
                break;
            head.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    bool isPdf() const { return head.compare(0, 5, "%PDF-") == 0; }
};

// The PDF being written: a temporary file beside the target that only a complete, checked PDF replaces the
// target with.
class PdfOutput
{
public:
    explicit PdfOutput(std::string target) : m_target(std::move(target)) {}
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;
    ~PdfOutput()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
    }

    // The reason when the temporary file cannot be made, else nullptr.
    const char* open(int jobId)
    {
        const std::string folder = folderOf(m_target);
        m_temp = folder + "/.cpw2-" + std::to_string(jobId) + "-XXXXXX";
        m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            m_temp.clear();
            debug("Cannot create a file in \"" + folder + "\": " + std::strerror(error));
            return reasonFor(error);
        }
        struct stat st
        {
        };
        // Others may write in this folder (/tmp, say): then only the owner may read the PDF.
        m_mode = ::stat(folder.c_str(), &st) == 0 && (st.st_mode & (S_ISVTX | S_IWOTH)) ? 0600 : 0644;
        return nullptr;
    }

    bool write(const char* data, size_t size)
    {
        if (m_head.size() < 5)
            m_head.append(data, std::min<size_t>(size, 5 - m_head.size()));
        m_tail.append(data, size);
        if (m_tail.size() > 2 * TailSize)
            m_tail.erase(0, m_tail.size() - TailSize);
        m_size += size;
        if (writeAll(m_fd, data, size))
            return true;
        m_error = errno;
        return false;
    }

    int error() const { return m_error; }
    bool complete() const
    {
        const std::string_view tail =
            std::string_view(m_tail).substr(m_tail.size() > TailSize ? m_tail.size() - TailSize : 0);
        return m_size > 0 && m_head == "%PDF-" && tail.find("%%EOF") != std::string_view::npos;
    }

    // Flushes the PDF to disk and puts it in place; the reason when that fails, else nullptr.
    const char* commit()
    {
        if (::fsync(m_fd) != 0 || ::fchmod(m_fd, m_mode) != 0) {
            const int error = errno;
            debug(std::string("Cannot write the PDF: ") + std::strerror(error));
            return reasonFor(error == ENOENT ? EIO : error);
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            debug(std::string("Cannot write the PDF: ") + std::strerror(error));
            return reasonFor(error == ENOENT ? EIO : error);
        }
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            debug("Cannot put the PDF at \"" + m_target + "\": " + std::strerror(error));
            return error == EISDIR || error == ENOENT ? NotWritten : reasonFor(error);
        }
        m_temp.clear();
        // The rename reaches the disk with the folder.
        const int dirFd = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return nullptr;
    }

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    mode_t m_mode = 0644;
    size_t m_size = 0;
    std::string m_head;
    std::string m_tail;
    int m_error = 0;
};

// Copies the job's PDF as it is. Returns the reason when that fails, else nullptr.
const char* copyPdf(Input& input, PdfOutput& output)
{
    char buffer[65536];
    for (bool first = true;; first = false) {
        const ssize_t n = first ? static_cast<ssize_t>(input.head.size()) : input.read(buffer, sizeof buffer);
        if (n < 0) {
            if (!g_cancelled)
                debug(std::string("Cannot read the print job: ") + std::strerror(errno));
            return UnreadableJob;
        }
        if (n == 0)
            return nullptr;
        if (!output.write(first ? input.head.data() : buffer, static_cast<size_t>(n))) {
            debug(std::string("Cannot write the PDF: ") + std::strerror(output.error()));
            return reasonFor(output.error());
        }
    }
}

// Ghostscript's private temporary folder: created as the job's owner, mode 0700, and removed with all that is
// in it. -dSAFER lets a job read and write its temporary folder, so it must not be one that others share.
class PrivateFolder
{
public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder()
    {
        if (!m_path.empty())
            ::nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }

    bool create(int jobId)
    {
        std::string path = "/tmp/cpw2-" + std::to_string(jobId) + "-XXXXXX";
        if (!::mkdtemp(path.data()))
            return false;
        m_path = path;
        return true;
    }
    const std::string& path() const { return m_path; }

private:
    static int removeEntry(const char* path, const struct stat*, int, FTW*)
    {
        ::remove(path);
        return 0;
    }

    std::string m_path;
};

// Passes Ghostscript's messages on as DEBUG lines: whole lines, escaped, cut short, and only so many.
class MessageLines
{
public:
    void add(const char* data, size_t size)
    {
        m_pending.append(data, size);
        for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            emit(std::string_view(m_pending).substr(0, end));
            m_pending.erase(0, end + 1);
        }
        if (m_pending.size() > MaxLineLength) {
            emit(m_pending);
            m_pending.clear();
        }
    }
    void finish()
    {
        if (!m_pending.empty())
            emit(m_pending);
        m_pending.clear();
    }

private:
    void emit(std::string_view line)
    {
        if (m_count < MaxDebugLines)
            debug("Ghostscript: " + std::string(line));
        else if (m_count == MaxDebugLines)
            debug("Ghostscript: (further messages left out)");
        ++m_count;
    }

    std::string m_pending;
    int m_count = 0;
};

// Spools the PostScript into the private folder (its first bytes are already read), then has Ghostscript turn it
// into the PDF: its output and messages come back through pipes, so nothing it prints reaches the scheduler, a
// full disk is noticed here, and it is killed at the time limit. Returns the reason when that fails, else
// nullptr.
const char* convertPostScript(Input& input, PdfOutput& output, const passwd& pw, int jobId, long limitSeconds)
{
    PrivateFolder jail;
    if (!jail.create(jobId)) {
        debug(std::string("Cannot create Ghostscript's temporary folder: ") + std::strerror(errno));
        return NotConverted;
    }
    const std::string spool = jail.path() + "/job.ps";
    const int spoolFd = ::open(spool.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (spoolFd < 0) {
        debug(std::string("Cannot spool the PostScript: ") + std::strerror(errno));
        return NotConverted;
    }
    bool spooled = writeAll(spoolFd, input.head.data(), input.head.size());
    char buffer[65536];
    for (ssize_t n = 1; spooled && n > 0;) {
        n = input.read(buffer, sizeof buffer);
        spooled = n >= 0 && writeAll(spoolFd, buffer, static_cast<size_t>(n));
    }
    if (!spooled || ::lseek(spoolFd, 0, SEEK_SET) != 0) {
        if (!g_cancelled)
            debug(std::string("Cannot spool the PostScript: ") + std::strerror(errno));
        ::close(spoolFd);
        return g_cancelled ? UnreadableJob : NotConverted;
    }

    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(spoolFd);
        return NotConverted;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(spoolFd);
        ::close(out[0]);
        ::close(out[1]);
        return NotConverted;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::dup2(spoolFd, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        if (::chdir(jail.path().c_str()) != 0)
            ::_exit(126);
        // Nothing of cupsd's environment: Ghostscript reads GS_OPTIONS, GS_LIB and the temporary folder from it.
        ::clearenv();
        ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        ::setenv("HOME", pw.pw_dir, 1);
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"TMPDIR", "TEMP", "TMP"})
            ::setenv(name, jail.path().c_str(), 1);
        ::execlp("gs", "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr", "-sDEVICE=pdfwrite",
                 "-sOutputFile=-", "-", static_cast<char*>(nullptr));
        std::fprintf(stderr, "Cannot run gs: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    if (child > 0)
        ::setpgid(child, child); // also here, so that the kill below finds the group whoever runs first
    ::close(spoolFd);
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        debug(std::string("Cannot start Ghostscript: ") + std::strerror(errno));
        ::close(out[0]);
        ::close(err[0]);
        return NotConverted;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    MessageLines messages;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int openPipes = 2;
    bool timedOut = false;
    int writeError = 0;
    while (openPipes > 0 && !g_cancelled && !writeError) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --openPipes;
            } else if (p.fd == out[0]) {
                if (!output.write(buffer, static_cast<size_t>(n)))
                    writeError = output.error();
            } else {
                messages.add(buffer, static_cast<size_t>(n));
            }
        }
    }
    if (openPipes > 0)
        ::kill(-child, SIGKILL);
    for (const pollfd& p : fds) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    messages.finish();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    if (g_cancelled)
        return UnreadableJob;
    if (timedOut) {
        debug("Ghostscript was stopped after " + std::to_string(limitSeconds) + " seconds");
        return TooSlow;
    }
    if (writeError) {
        debug(std::string("Cannot write the PDF: ") + std::strerror(writeError));
        return reasonFor(writeError);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        debug(std::string("Ghostscript failed (") + (WIFEXITED(status) ? "exit status " : "signal ") +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) + ")");
        return NotConverted;
    }
    return nullptr;
}

// Writes the job's document as a PDF at `target`. Returns the reason when that fails, else nullptr.
const char* writePdf(Input& input, const std::string& target, int jobId, const passwd& pw, long limitSeconds)
{
    PdfOutput output(target);
    if (const char* reason = output.open(jobId))
        return reason;
    const bool pdf = input.isPdf();
    debug(pdf ? "The job is a PDF: keeping it as it is" : "The job is not a PDF: converting it with Ghostscript");
    if (const char* reason = pdf ? copyPdf(input, output) : convertPostScript(input, output, pw, jobId, limitSeconds))
        return reason;
    if (!output.complete()) {
        debug("The PDF lacks its header or its %%EOF end mark");
        return pdf ? IncompletePdf : NotConverted;
    }
    return output.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 1) {
        std::puts("direct cpw2 \"Unknown\" \"Tamberlyn PDF Writer\"");
        return BackendOk;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return BackendFailed;
    }
    struct sigaction term
    {
    };
    term.sa_handler = onTerm;
    ::sigaction(SIGTERM, &term, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const int jobId = static_cast<int>(positiveNumber(argv[1]));
    const std::string owner = argv[2];
    const std::string title = argv[3];
    if (jobId <= 0)
        return fail(UnreadableJob, "Bad job id \"" + std::string(argv[1]) + "\"");

    Input input;
    if (argc == 7) {
        input.fd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input.fd < 0)
            return fail(UnreadableJob, std::string("Cannot open the print file: ") + std::strerror(errno));
    }

    errno = 0;
    const passwd* found = ::getpwnam(owner.c_str());
    if (!found)
        return fail(UnknownOwner, "No user \"" + owner + "\" on this machine");
    // getpwnam's storage is reused by later lookups (initgroups).
    const std::string name = found->pw_name;
    const std::string home = found->pw_dir;
    passwd pw = *found;
    pw.pw_name = const_cast<char*>(name.c_str());
    pw.pw_dir = const_cast<char*>(home.c_str());

    std::string why;
    if (!ownerConfirmed(owner, pw, why))
        return fail(UnprovenOwner, "Refusing job " + std::to_string(jobId) + ": " + why);

    // The owner's files are only for jobs made on this machine.
    std::string host;
    if (!originatingHost(jobId, host))
        return fail(UnknownOrigin, "Cannot tell where job " + std::to_string(jobId) + " came from: " + host);
    if (!isLocalHost(host))
        return fail(RemoteJob, "Job " + std::to_string(jobId) + " comes from \"" + host + "\"");

    const long limitSeconds = timeLimit(argv[5]);

    if (!dropPrivileges(pw))
        return fail(BadSetup, "Cannot act as user \"" + owner +
                                  "\" (the backend must be owned by root, mode 0700): " + std::strerror(errno));
    if (::chdir(home.c_str()) != 0 && ::chdir("/") != 0)
        return fail(BadSetup, "Cannot change to a folder");

    RegistryFile hive;
    std::string error;
    if (!hive.load(home + HivePath, &error))
        debug(error + "; writing into the PDF folder");
    const std::string* outputFile = hive.value(JobKey, "OutputFile");
    const std::string* bypass = hive.value(JobKey, "BypassSaveAs");

    std::string target;
    if (bypass && *bypass == "1") {
        if (!outputFile || outputFile->empty() || outputFile->front() != '/')
            return fail(NotAbsolute,
                        "OutputFile \"" + (outputFile ? *outputFile : std::string()) + "\" is not an absolute path");
        target = *outputFile;
    } else {
        // No save dialog can be shown from a spooler: the PDF goes into the owner's PDF folder.
        const std::string folder = home + PdfFolder;
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return fail(NoPdfFolder, "Cannot create \"" + folder + "\": " + std::strerror(errno));
        target = freePath(folder, safeName(title, jobId));
    }

    say("INFO", "Writing the PDF");
    debug("Writing \"" + target + "\"");
    if (!input.readHead())
        return g_cancelled ? BackendFailed : fail(UnreadableJob, std::strerror(errno));
    if (input.head.empty())
        return fail(EmptyDocument);
    if (const char* reason = writePdf(input, target, jobId, pw, limitSeconds))
        return g_cancelled ? BackendFailed : fail(reason);
    debug("Wrote \"" + target + "\"");
    say("INFO", "The PDF is ready");
    return BackendOk;
}
