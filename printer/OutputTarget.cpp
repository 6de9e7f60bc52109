/*
 * Finds where a job's PDF goes and opens that folder while running as the owner. find reads the
 * owner's registry hive and lets bindJob choose between a path the hive names and the owner's PDF
 * folder. It then sets the PDF's name, its whole path and whether it may replace a file, and hands
 * the folder to openFolder. openFolder walks from the root one name at a time through O_PATH
 * descriptors, following a link only when root or the owner made it. It keeps the last folder's
 * descriptor, which the destructor closes.
 */
#include "printer/OutputTarget.h"

#include "printer/JobBinding.h"
#include "printer/JobOwner.h"
#include "printer/Status.h"
#include "registry/RegistryFile.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cpw2 {

namespace {

constexpr const char* JobKey = "Software\\Tamberlyn PDF Writer";
constexpr const char* JobsKey = "Software\\Tamberlyn PDF Writer\\Jobs";
constexpr const char* HivePath = "/.config/Tamberlyn/registry/HKEY_CURRENT_USER.reg";
constexpr const char* PdfFolder = "/PDF";
// As many links as the kernel itself follows in one path.
constexpr int MaxLinks = 40;

// Splits a path at slashes and drops empty parts: "/a//b/" gives "a", "b", and an empty path or
// "/" gives nothing. "." and ".." stay as parts and are opened like any other name.
std::deque<std::string> components(const std::string& path)
{
    std::deque<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// A descriptor, closed when it goes.
class Fd final
{
public:
    // Owns at most one descriptor. reset closes the old one before taking the new one, and release
    // hands it over so the destructor no longer closes it.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

OutputTarget::~OutputTarget()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

// Keeps the text after the last slash or backslash and drops its extension, unless the dot is at
// position 0. It turns characters outside the plain set into '_', stops at 100 characters, and
// trims leading dots, spaces and dashes and trailing spaces and dots. "C:\docs\Q3 report.docx"
// gives "Q3 report.pdf" and ".bashrc" gives "bashrc.pdf". "...." loses one dot as its extension,
// is trimmed to nothing and gives "job-7.pdf" for job 7.
std::string OutputTarget::nameForTitle(const std::string& title, int jobId)
{
    const size_t slash = title.find_last_of("/\\");
    std::string base = title.substr(slash == std::string::npos ? 0 : slash + 1);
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
    return (name.empty() ? "job-" + std::to_string(jobId) : name) + ".pdf";
}

const char* OutputTarget::find(const Job& job, const Owner& owner)
{
    RegistryFile hive;
    std::string error;
    // A hive that cannot be loaded is only logged; the lookups below still run against it.
    if (!hive.load(owner.home + HivePath, &error))
        debug(error + "; writing into the PDF folder");
    const std::string* run = hive.value(JobKey, "Run");
    const RunState state = run ? runState(*run, owner.uid) : RunState::Absent;
    std::map<std::string, std::string> jobs;
    const RegistryFile::Key* jobsKey = hive.findKey(JobsKey);
    if (jobsKey) {
        for (const RegistryFile::Value& value : jobsKey->values)
            jobs.emplace(value.name, value.data);
    }
    // The Jobs values are passed only when that key exists, so bindJob gets null rather than an
    // empty map for a missing key.
    const Destination destination = bindJob(state, job.title, jobsKey ? &jobs : nullptr,
                                            hive.value(JobKey, "OutputFile"), hive.value(JobKey, "BypassSaveAs"));
    if (state == RunState::Stale)
        debug("The run that marked itself (\"" + *run + "\") has ended: writing into the PDF folder");
    else if (state == RunState::Live && destination.kind == Destination::Kind::PdfFolder)
        debug("The run does not expect a job named \"" + job.title + "\": writing into the PDF folder");

    if (destination.kind == Destination::Kind::PdfFolder) {
        // No save dialog can be shown from a spooler: the PDF goes into the owner's PDF folder.
        const std::string folder = owner.home + PdfFolder;
        // An existing entry of that name passes here; openFolder then refuses it unless it is a
        // folder, or a link of root or the owner that leads to one.
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            debug("Cannot create \"" + folder + "\": " + std::strerror(errno));
            return reason::NoPdfFolder;
        }
        m_name = nameForTitle(job.title, job.id);
        m_path = folder + "/" + m_name;
        m_replaces = false;
        return openFolder(folder, owner.uid);
    }
    const std::string& path = destination.path;
    if (path.empty() || path.front() != '/') {
        debug("The PDF path \"" + path + "\" is not an absolute path");
        return reason::NotAbsolute;
    }
    // "/out.pdf" gives the name "out.pdf" in the folder "/"; "/home/u/pdf/" gives an empty name
    // and is refused below.
    const size_t slash = path.rfind('/');
    m_name = path.substr(slash + 1);
    m_path = path;
    if (m_name.empty() || m_name == "." || m_name == "..") {
        debug("The PDF path \"" + path + "\" names a folder");
        return reason::NotWritten;
    }
    return openFolder(slash == 0 ? "/" : path.substr(0, slash), owner.uid);
}

const char* OutputTarget::openFolder(const std::string& path, unsigned owner)
{
    // Walks the path one name at a time, so that each link on the way is seen before it is followed.
    std::deque<std::string> rest = components(path);
    Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int links = 0;
    // If opening "/" fails, here or after an absolute link, current is negative and the walk
    // stops; the failure is reported after the loop.
    while (current.get() >= 0 && !rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        Fd next(::openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st
        {
        };
        if (next.get() < 0 || ::fstat(next.get(), &st) != 0) {
            const int error = errno;
            debug("Cannot open the folder \"" + path + "\": " + std::strerror(error));
            return reasonFor(error);
        }
        if (S_ISLNK(st.st_mode)) {
            // Every link followed counts toward MaxLinks, so a loop of links ends with
            // LinkedFolder.
            if ((st.st_uid != 0 && st.st_uid != owner) || ++links > MaxLinks) {
                debug("The folder \"" + path + "\" is reached through the link \"" + part + "\" of uid " +
                      std::to_string(st.st_uid));
                return reason::LinkedFolder;
            }
            char target[4096];
            // With an empty name, readlinkat reads the link that the O_PATH descriptor itself
            // stands for.
            const ssize_t length = ::readlinkat(next.get(), "", target, sizeof target - 1);
            if (length <= 0) {
                debug("Cannot read the link \"" + part + "\" on the way to \"" + path + "\"");
                return reason::NoFolder;
            }
            const std::string linked(target, static_cast<size_t>(length));
            std::deque<std::string> parts = components(linked);
            // The target's parts go in front of the rest. A link "b" to "x/y" on the way to
            // "a/b/c" makes the walk go on with "x", "y", "c" from the folder "a", or from the
            // root when the target is absolute.
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (linked.front() == '/')
                current.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            debug("\"" + part + "\" on the way to \"" + path + "\" is not a folder");
            return reason::NoFolder;
        }
        current.reset(next.release());
    }
    // Kept as a path descriptor: making and renaming files needs no right to list the folder.
    m_folder = current.release();
    // m_folder is negative only when opening the root failed, so errno still holds that failure.
    if (m_folder < 0) {
        const int error = errno;
        debug("Cannot open the folder \"" + path + "\": " + std::strerror(error));
        return reasonFor(error);
    }
    return nullptr;
}

} // namespace cpw2
