// The CUPS backend of the Tamberlyn PDF Writer (device URI "cpw2:").
//
// cupsd runs it as root (it is installed owned by root, mode 0700) with
//     cpw2 job-id user title copies options [file]
// and the job's PostScript on stdin or in `file`. It writes the PDF where the job owner's registry says,
// as that owner: privileges are dropped before the owner's files are read or any output is opened.

#include "platform/linux/cups/RegistryFile.h"

#include <cups/cups.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int BackendOk = 0;     // CUPS_BACKEND_OK
constexpr int BackendFailed = 1; // CUPS_BACKEND_FAILED: the queue's error policy (abort-job) ends the job

constexpr const char* JobKey = "Software\\Tamberlyn PDF Writer";
constexpr const char* HivePath = "/.config/Tamberlyn/registry/HKEY_CURRENT_USER.reg";
constexpr const char* PdfFolder = "/PDF";

volatile std::sig_atomic_t g_cancelled = 0;

void onTerm(int)
{
    g_cancelled = 1;
}

template <class... Args> void log(const char* level, const char* format, Args... args)
{
    std::fprintf(stderr, "%s: ", level);
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
    std::fflush(stderr);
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

bool dropPrivileges(const passwd& pw)
{
    if (::initgroups(pw.pw_name, pw.pw_gid) != 0 || ::setgid(pw.pw_gid) != 0 || ::setuid(pw.pw_uid) != 0)
        return false;
    if (::getuid() != pw.pw_uid || ::geteuid() != pw.pw_uid || ::getgid() != pw.pw_gid || ::getegid() != pw.pw_gid)
        return false;
    // A dropped root must not be able to come back.
    return pw.pw_uid == 0 || ::setuid(0) != 0;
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

// Runs Ghostscript on `input` and copies the PDF into `output`. Ghostscript does not notice a full disk on
// its standard output, so the copy goes through a pipe and every write here is checked.
bool runGhostscript(int input, int output, const passwd& pw)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        log("ERROR", "Cannot start Ghostscript: %s", std::strerror(errno));
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        log("ERROR", "Cannot start Ghostscript: %s", std::strerror(errno));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::dup2(input, 0);
        ::dup2(pipeFds[1], 1);
        // cupsd's TMPDIR belongs to lp; the owner cannot write there.
        ::setenv("TMPDIR", "/tmp", 1);
        ::setenv("HOME", pw.pw_dir, 1);
        ::unsetenv("GS_OPTIONS");
        ::unsetenv("GS_LIB");
        ::execlp("gs", "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr", "-sDEVICE=pdfwrite",
                 "-sOutputFile=-", "-", static_cast<char*>(nullptr));
        std::fprintf(stderr, "ERROR: Cannot run Ghostscript (gs): %s\n", std::strerror(errno));
        ::_exit(127);
    }
    ::close(pipeFds[1]);

    int writeError = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR && !g_cancelled)
            continue;
        if (n <= 0)
            break;
        if (!writeAll(output, buffer, static_cast<size_t>(n))) {
            writeError = errno;
            break;
        }
    }
    ::close(pipeFds[0]);
    if (writeError || g_cancelled)
        ::kill(child, SIGTERM);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
        if (g_cancelled)
            ::kill(child, SIGTERM);
    }
    if (g_cancelled) {
        log("INFO", "%s", "Job cancelled");
        return false;
    }
    if (writeError) {
        log("ERROR", "Cannot write the PDF: %s", std::strerror(writeError));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log("ERROR", "Ghostscript failed (%s %d)", WIFEXITED(status) ? "exit status" : "signal",
            WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        return false;
    }
    return true;
}

// Writes the PDF into a temporary file beside `target` and renames it into place.
bool writePdf(int input, const std::string& target, int jobId, const passwd& pw)
{
    const std::string folder = folderOf(target);
    std::string temp = folder + "/.cpw2-" + std::to_string(jobId) + "-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            log("ERROR", "The folder \"%s\" does not exist", folder.c_str());
        else
            log("ERROR", "Cannot write into the folder \"%s\": %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = runGhostscript(input, fd, pw);
    struct stat st
    {
    };
    if (ok && (::fsync(fd) != 0 || ::fstat(fd, &st) != 0 || st.st_size == 0)) {
        log("ERROR", "Cannot write the PDF: %s", st.st_size == 0 ? "Ghostscript wrote nothing" : std::strerror(errno));
        ok = false;
    }
    ok = ::fchmod(fd, 0644) == 0 && ok;
    if (::close(fd) != 0 && ok) {
        log("ERROR", "Cannot write the PDF: %s", std::strerror(errno));
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        log("ERROR", "Cannot write \"%s\": %s", target.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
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
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    struct sigaction term
    {
    };
    term.sa_handler = onTerm;
    ::sigaction(SIGTERM, &term, nullptr);

    const int jobId = std::atoi(argv[1]);
    const std::string owner = argv[2];
    const std::string title = argv[3];

    int input = 0;
    if (argc == 7) {
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            log("ERROR", "Cannot read the print file: %s", std::strerror(errno));
            return BackendFailed;
        }
    }

    // The owner name that CUPS passes is only what a remote client claimed.
    std::string host;
    if (!originatingHost(jobId, host)) {
        log("ERROR", "Cannot tell where job %d came from (%s); refusing it", jobId, host.c_str());
        return BackendFailed;
    }
    if (!isLocalHost(host)) {
        log("ERROR", "Job %d comes from \"%s\"; only jobs submitted on this machine are written", jobId, host.c_str());
        return BackendFailed;
    }

    errno = 0;
    const passwd* found = ::getpwnam(owner.c_str());
    if (!found) {
        log("ERROR", "The job owner \"%s\" is not a user of this machine", owner.c_str());
        return BackendFailed;
    }
    // getpwnam's storage is reused by later lookups (initgroups).
    const std::string name = found->pw_name;
    const std::string home = found->pw_dir;
    passwd pw = *found;
    pw.pw_name = const_cast<char*>(name.c_str());
    pw.pw_dir = const_cast<char*>(home.c_str());

    if (!dropPrivileges(pw)) {
        log("ERROR", "Cannot act as user \"%s\" (the backend must be owned by root, mode 0700): %s", owner.c_str(),
            std::strerror(errno));
        return BackendFailed;
    }
    if (::chdir(home.c_str()) != 0 && ::chdir("/") != 0)
        return BackendFailed;

    RegistryFile hive;
    std::string error;
    if (!hive.load(home + HivePath, &error))
        log("WARNING", "%s", error.c_str());
    const std::string* outputFile = hive.value(JobKey, "OutputFile");
    const std::string* bypass = hive.value(JobKey, "BypassSaveAs");

    std::string target;
    if (bypass && *bypass == "1") {
        if (!outputFile || outputFile->empty() || outputFile->front() != '/') {
            log("ERROR", "OutputFile \"%s\" is not an absolute path", outputFile ? outputFile->c_str() : "");
            return BackendFailed;
        }
        target = *outputFile;
    } else {
        // No save dialog can be shown from a spooler: the PDF goes into the owner's PDF folder.
        const std::string folder = home + PdfFolder;
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            log("ERROR", "Cannot create the folder \"%s\": %s", folder.c_str(), std::strerror(errno));
            return BackendFailed;
        }
        target = freePath(folder, safeName(title, jobId));
    }

    log("INFO", "Writing %s", target.c_str());
    if (!writePdf(input, target, jobId, pw))
        return BackendFailed;
    log("INFO", "Wrote %s", target.c_str());
    return BackendOk;
}
