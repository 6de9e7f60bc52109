#pragma once

#include <QString>
#include <QStringList>

#include <memory>

/** A program started by Shell::startWatchedProcess. Dropping it ends the program if it still runs. */
class ChildProcess
{
public:
    virtual ~ChildProcess() = default;
    /** True once the program has ended. Never blocks, never throws. */
    virtual bool hasEnded() = 0;
    /** Once ended: the program's exit code, or -1 when a signal ended it. */
    virtual int exitCode() = 0;
    /** What the program wrote on its error output so far. */
    virtual QString errorOutput() = 0;
    /** Ends the program at once. Never throws. */
    virtual void kill() = 0;
};

/** Opening documents and folders with their default action, and starting programs. */
class Shell
{
public:
    virtual ~Shell() = default;
    /** Opens a web address or a local folder or file (a native path) with the desktop's default action.
        Returns false when nothing could be opened; never throws. */
    virtual bool open(const QString& urlOrPath) = 0;
    /** Starts a program from an argument vector (argv[0] is the program), detached, never through a shell.
        Throws AppError 53 ("File not found") when it cannot be started. */
    virtual void startProcess(const QStringList& argv) = 0;
    /** Starts a program from an argument vector, never through a shell, for the caller to watch and end; it also
        ends when the thread that started it ends (Linux's parent-death signal follows the thread), so a thread that
        starts one waits for it or ends it. Throws AppError 53 ("File not found") when it cannot be started. */
    virtual std::unique_ptr<ChildProcess> startWatchedProcess(const QStringList& argv) = 0;
};
