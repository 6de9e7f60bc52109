#include "platform/linux/office/OfficeProcess.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::atomic<int> g_instanceCount{0};

} // namespace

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

void OfficeProcess::start()
{
    if (!m_profile.isValid())
        throw AppError(429, QStringLiteral("The word processor could not be started: no private profile folder (%1)")
                                .arg(m_profile.errorString()));
    const QString program = officeProgram();
    if (!QFileInfo(program).isExecutable())
        throw AppError(429, QStringLiteral("The word processor could not be started: %1 was not found").arg(program));

    const QString profileUrl = QUrl::fromLocalFile(m_profile.path()).toString(QUrl::FullyEncoded);
    const std::vector<std::string> args = {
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

    // Our own UNO client sets URE_BOOTSTRAP; the office must find its own.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "URE_BOOTSTRAP=", 14) != 0)
            envp.push_back(*e);
    }
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The launcher's chatter (javaldx and the like) means nothing to our users.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw AppError(429, QStringLiteral("The word processor could not be started: %1 (%2)")
                                .arg(program, QString::fromLocal8Bit(std::strerror(rc))));
    m_pid = pid;
    m_reaped = false;
}

bool OfficeProcess::isRunning()
{
    if (m_pid == 0 || m_reaped)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid || (r < 0 && errno == ECHILD))
        m_reaped = true;
    return !m_reaped;
}

bool OfficeProcess::groupAlive() const
{
    return m_pid > 0 && (::kill(-m_pid, 0) == 0 || errno == EPERM);
}

void OfficeProcess::kill()
{
    if (m_pid > 0)
        ::kill(-m_pid, SIGKILL);
}

void OfficeProcess::stop(double graceSeconds)
{
    using namespace std::chrono;
    if (m_pid > 0) {
        const auto waitGroup = [this](double seconds) {
            const auto end = steady_clock::now() + duration<double>(seconds);
            for (;;) {
                isRunning();
                if (!groupAlive() && m_reaped)
                    return true;
                if (steady_clock::now() >= end)
                    return false;
                std::this_thread::sleep_for(milliseconds(20));
            }
        };
        if (!waitGroup(graceSeconds)) {
            ::kill(-m_pid, SIGTERM);
            if (!waitGroup(2.0)) {
                ::kill(-m_pid, SIGKILL);
                waitGroup(5.0);
            }
        }
        if (!m_reaped) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_reaped = true;
        }
        m_pid = 0;
    }
    m_profile.remove();
}
