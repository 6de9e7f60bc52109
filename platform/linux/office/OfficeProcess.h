#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

/** The environment the office is started with, from ours (NAME=value entries): its own temporary folder
    `tempFolder`, none of the variables that would steer its UNO set-up or its printer, and a UTF-8 character type
    when ours has none. */
std::vector<std::string> OfficeEnvironment(const std::vector<std::string>& ours, const std::string& tempFolder);

/**
 * One headless LibreOffice of our own, with a private profile and a private pipe. It is started through our office
 * guard (velmorin-office-guard), which puts it in a process group of its own (soffice is a launcher, so only the
 * whole group can be ended) and ends that group, removing the profile and the pipe files, as soon as the office
 * ends or this process ends, however it ends. The guard runs in a session of its own, so a signal to our process
 * group leaves it to act. Only the guard, whose child leads the office's group, ever signals that group: we could
 * not tell whether its id still names it.
 */
class OfficeProcess final
{
public:
    OfficeProcess();
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    /** Starts the office listening on pipeName(). Throws AppError 429 when it cannot be started. */
    void start();
    /** The pipe the office accepts UNO connections on. */
    const QString& pipeName() const { return m_pipeName; }
    /** True while the office has not ended (its guard, which goes as soon as the office has gone, still runs).
        Safe from any thread. */
    bool isRunning();
    /** Waits up to graceSeconds for the office to end by itself, then has its guard kill its whole process group,
        lets the guard go and removes the private profile and the pipe files. Never throws. */
    void stop(double graceSeconds);
    /** Has the guard kill the office's whole process group at once and waits (briefly) until it has gone. Safe from
        any thread while another thread uses the office. Never throws. */
    void kill();
    /** The office's process group, 0 when not running. */
    pid_t pid() const { return m_group.load(); }
    /** The private profile folder. */
    QString profilePath() const { return m_profile.path(); }

    /** The soffice launcher used: soffice on the PATH, else the LibreOffice program folder. */
    static QString officeProgram();
    /** A program or module of ours: beside the running program, or (for tests and benchmarks) in the build's bin
        folder beside theirs. Empty when not found. */
    static QString besideProgram(const QString& name);

private:
    bool guardEnded();
    bool waitGuardEnded(double seconds);
    void releaseGuard();

    QTemporaryDir m_profile;
    QString m_pipeName;
    std::atomic<pid_t> m_group{0};
    pid_t m_guard = 0;
    std::mutex m_linkLock; // the socket is closed on one thread while another may look at it or shut it down
    int m_link = -1; // our end of the guard's socket: shutting down our side ends the office; its end, the guard's
};
