#pragma once
// Looks at the offices that a test's program started, from outside, as a user with ps would.

#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** The command lines of running offices that were started by process `pid`. */
inline QStringList officesStartedBy(qint64 pid)
{
    const QByteArray mark = "pipe,name=velmorin_" + QByteArray::number(pid) + '_';
    QStringList found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray text = cmdline.readAll();
            if (text.contains(mark))
                found << QString::fromLocal8Bit(text).replace(QChar(u'\0'), QChar(u' '));
        }
    }
    return found;
}

/** What a call fails with; empty when it does not fail. */
inline QString failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const AppError& e) {
        return e.description();
    }
    return {};
}

// Starts "sleep" as the leader of a session (and process group) of its own whose id is `id`, a process id that is
// free now: the scheduler of process ids is told to hand it out next. 0 when that could not be done.
inline pid_t takeProcessId(pid_t id)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        if (!last.open(QIODevice::WriteOnly) || last.write(QByteArray::number(id - 1)) <= 0)
            return 0;
        last.close();
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        char sleepProgram[] = "/bin/sleep";
        char seconds[] = "300";
        char* const argv[] = {sleepProgram, seconds, nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, sleepProgram, nullptr, &attr, argv, environ);
        posix_spawnattr_destroy(&attr);
        if (rc != 0)
            return 0;
        if (pid == id)
            return pid;
        ::kill(pid, SIGKILL); // another process took it first
        ::waitpid(pid, nullptr, 0);
    }
    return 0;
}
