#pragma once

#include "platform/Shell.h"
#include "platform/ShellFolders.h"

/** Opens through the desktop (QDesktopServices) and starts programs from an argument vector. */
class DesktopShell final : public Shell
{
public:
    bool open(const QString& urlOrPath) override;
    void startProcess(const QStringList& argv) override;
    std::unique_ptr<ChildProcess> startWatchedProcess(const QStringList& argv) override;
};

class StandardShellFolders final : public ShellFolders
{
public:
    QString specialFolderPath(int id) override;
};
