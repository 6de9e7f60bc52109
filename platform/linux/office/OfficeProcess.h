#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

/**
 * One headless LibreOffice of our own: started in a process group of its own (soffice is a launcher, so only the
 * whole group can be ended) with a private profile and a private pipe, and ended with everything it started.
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
    /** True while the launcher has not ended. Reaps it when it has. */
    bool isRunning();
    /** Waits up to graceSeconds for the office to end by itself, then kills its whole process group, reaps the
        launcher and removes the private profile. Never throws. */
    void stop(double graceSeconds);
    /** Kills the whole process group at once (the office stops answering; tests use it). */
    void kill();
    /** The launcher's process id (also the process group), 0 when not running. */
    pid_t pid() const { return m_pid; }
    /** The private profile folder. */
    QString profilePath() const { return m_profile.path(); }

    /** True while any process of the office's group is left. */
    bool groupAlive() const;

    /** The soffice launcher used: soffice on the PATH, else the LibreOffice program folder. */
    static QString officeProgram();

private:

    QTemporaryDir m_profile;
    QString m_pipeName;
    pid_t m_pid = 0;
    bool m_reaped = true;
};
