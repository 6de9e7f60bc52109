#include "platform/linux/office/OfficeProcess.h"

#include "platform/AppError.h"
#include "platform/linux/BesideProgram.h"
#include "platform/linux/Spawn.h"
#include "platform/linux/office/StalePipes.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::atomic<int> g_instanceCount{0};

const char* const GuardName = "velmorin-office-guard";

// The office must find its own UNO set-up (ours sets URE_BOOTSTRAP), and must print to the default printer that
// the run chose, not to one that LPDEST or PRINTER name.
bool passedToOffice(const char* entry)
{
    for (const char* name : {"URE_BOOTSTRAP=", "LPDEST=", "PRINTER=", "TMPDIR="}) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return false;
    }
    return true;
}

// The locale's value of a category as the C library resolves it from an environment: LC_ALL, then the category, then
// LANG.
std::string localeOf(const std::vector<std::string>& environment, const std::string& category)
{
    std::map<std::string, std::string> values;
    for (const std::string& entry : environment) {
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            values[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& name : {std::string("LC_ALL"), category, std::string("LANG")}) {
        if (const auto it = values.find(name); it != values.end() && !it->second.empty())
            return it->second;
    }
    return "C";
}

bool namesUtf8(const std::string& locale)
{
    std::string lower;
    for (const char c : locale)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The guard's first line: the office's process group, or "!" and why it could not be started.
QString readGuardAnswer(int link, double seconds)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration<double>(seconds);
    std::string line;
    for (;;) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        if (left <= 0)
            return QStringLiteral("!the office guard did not answer");
        pollfd fd{link, POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(link, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QStringLiteral("!the office guard ended");
        if (c == '\n')
            return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
        line += c;
    }
}

} // namespace

std::vector<std::string> OfficeEnvironment(const std::vector<std::string>& ours, const std::string& tempFolder)
{
    std::vector<std::string> given;
    for (const std::string& entry : ours) {
        if (passedToOffice(entry.c_str()))
            given.push_back(entry);
    }
    given.push_back("TMPDIR=" + tempFolder);
    // Our paths are UTF-8 whatever the locale says; an office in a locale of another character set (the C locale of
    // cron, `env -i` or a bare container) cannot open a document whose path leaves ASCII. Only the character type
    // changes: messages, numbers and dates stay the user's.
    if (namesUtf8(localeOf(given, "LC_CTYPE")))
        return given;
    std::string all;
    std::erase_if(given, [&all](const std::string& entry) {
        if (entry.rfind("LC_ALL=", 0) != 0)
            return false;
        all = entry.substr(7);
        return true;
    });
    if (!all.empty()) {
        // What LC_ALL chose for every category stays chosen for all but the character type.
        std::erase_if(
            given, [](const std::string& entry) { return entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0; });
        given.push_back("LANG=" + all);
    }
    std::erase_if(given, [](const std::string& entry) { return entry.rfind("LC_CTYPE=", 0) == 0; });
    given.push_back("LC_CTYPE=C.UTF-8");
    return given;
}

OfficeProcess::OfficeProcess() : m_profile(QDir::tempPath() + QStringLiteral("/velmorin-office-XXXXXX"))
{
    m_pipeName = QStringLiteral("velmorin_%1_%2_%3")
                     .arg(::getpid())
                     .arg(g_instanceCount.fetch_add(1))
                     .arg(QRandomGenerator::system()->generate64(), 0, 16);
}

OfficeProcess::~OfficeProcess()
{
    stop(0.0);
}

QString OfficeProcess::officeProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!onPath.isEmpty())
        return onPath;
    return QStringLiteral(VELMORIN_LO_PROGRAM "/soffice");
}

QString OfficeProcess::besideProgram(const QString& name)
{
    return BesideProgram(name);
}

void OfficeProcess::start()
{
    // Pipe files that killed offices left behind, ours or earlier ones: once per process is enough.
    static std::once_flag swept;
    std::call_once(swept, [] { RemoveStaleOfficePipes(); });

    if (!m_profile.isValid())
        throw AppError(429, QStringLiteral("The word processor could not be started: no private profile folder (%1)")
                                .arg(m_profile.errorString()));
    const QString program = officeProgram();
    if (!QFileInfo(program).isExecutable())
        throw AppError(429, QStringLiteral("The word processor could not be started: %1 was not found").arg(program));
    const QString guard = besideProgram(QLatin1String(GuardName));
    if (guard.isEmpty())
        throw AppError(429, QStringLiteral("The word processor could not be started: %1 is missing beside the program")
                                .arg(QLatin1String(GuardName)));

    const QString profileUrl = QUrl::fromLocalFile(m_profile.path()).toString(QUrl::FullyEncoded);
    const std::vector<std::string> args = {
        guard.toStdString(),
        m_profile.path().toStdString(),
        m_pipeName.toStdString(),
        program.toStdString(),
        "--headless",
        "--invisible",
        "--norestore",
        "--nologo",
        "--nodefault",
        "--nolockcheck",
        ("--accept=pipe,name=" + m_pipeName + QStringLiteral(";urp;StarOffice.ComponentContext")).toStdString(),
        ("-env:UserInstallation=" + profileUrl).toStdString(),
    };
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The office's own temporary files go inside the private profile, which is removed with it however it ends.
    const QString tempFolder = m_profile.path() + QStringLiteral("/tmp");
    QDir().mkpath(tempFolder);
    std::vector<std::string> ours;
    for (char** e = environ; *e; ++e)
        ours.emplace_back(*e);
    const std::vector<std::string> given = OfficeEnvironment(ours, tempFolder.toStdString());
    std::vector<char*> envp;
    for (const std::string& entry : given)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // Only we hold our end: it closes when we end, in whatever way, and the guard then ends the office.
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
        throw AppError(429, QStringLiteral("The word processor could not be started: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));

    int rc = 0;
    const pid_t pid = SpawnProgram(argv.data(), envp.data(), link[1], SpawnPlace::NewSession, &rc);
    ::close(link[1]);
    if (rc != 0) {
        ::close(link[0]);
        throw AppError(429, QStringLiteral("The word processor could not be started: %1 (%2)")
                                .arg(guard, QString::fromLocal8Bit(std::strerror(rc))));
    }
    m_guard = pid;
    {
        std::lock_guard<std::mutex> hold(m_linkLock);
        m_link = link[0];
    }

    const QString answer = readGuardAnswer(link[0], 30.0);
    bool ok = false;
    const pid_t group = answer.toInt(&ok);
    if (!ok || group <= 0) {
        stop(0.0);
        throw AppError(429, QStringLiteral("The word processor could not be started: %1")
                                .arg(answer.startsWith(QLatin1Char('!')) ? answer.mid(1) : answer));
    }
    m_group = group;
}

bool OfficeProcess::isRunning()
{
    return m_guard > 0 && !guardEnded();
}

bool OfficeProcess::guardEnded()
{
    std::lock_guard<std::mutex> hold(m_linkLock);
    if (m_link < 0)
        return true;
    // The guard writes nothing after its first line: anything but "nothing yet" is its end.
    char c = 0;
    const ssize_t n = ::recv(m_link, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

bool OfficeProcess::waitGuardEnded(double seconds)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration<double>(seconds);
    for (;;) {
        if (guardEnded())
            return true;
        if (steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

void OfficeProcess::kill()
{
    {
        std::lock_guard<std::mutex> hold(m_linkLock);
        if (m_link < 0)
            return;
        ::shutdown(m_link, SHUT_WR); // the guard reads its end of input and ends the group
    }
    // A frozen guard must not hold us long.
    waitGuardEnded(5.0);
}

void OfficeProcess::releaseGuard()
{
    {
        std::lock_guard<std::mutex> hold(m_linkLock);
        if (m_link >= 0) {
            ::close(m_link); // the guard ends the office, if any is left, and cleans up
            m_link = -1;
        }
    }
    if (m_guard <= 0)
        return;
    using namespace std::chrono;
    int status = 0;
    // Ours to reap, so its process id stays its own until then.
    const auto wait = [&](seconds limit) {
        const auto end = steady_clock::now() + limit;
        while (::waitpid(m_guard, &status, WNOHANG) == 0) {
            if (steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return true;
    };
    if (!wait(seconds(5))) {
        ::kill(m_guard, SIGCONT); // a stopped guard cannot act
        if (!wait(seconds(2))) {
            ::kill(m_guard, SIGKILL);
            ::waitpid(m_guard, &status, 0);
        }
    }
    m_guard = 0;
}

void OfficeProcess::stop(double graceSeconds)
{
    if (m_guard > 0) {
        if (m_group.load() > 0 && !waitGuardEnded(graceSeconds))
            kill();
        releaseGuard();
        m_group = 0;
    }
    m_profile.remove();
    ::unlink(OfficePipePath(m_pipeName.toStdString()).c_str());
}
