#pragma once

#include <QString>
#include <QStringList>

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
};
