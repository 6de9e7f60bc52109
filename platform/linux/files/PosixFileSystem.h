#pragma once

#include "platform/FileSystem.h"

/** The file system through std::filesystem and POSIX. (stub until the scan work lands) */
class PosixFileSystem final : public FileSystem
{
public:
    int attributes(const QString&) override { return 0; }
    bool isRootFolder(const QString&) override { return false; }
    QStringList subFolderNames(const QString&) override { return {}; }
    QStringList fileNames(const QString&) override { return {}; }
    bool canOpen(const QString&) override { return false; }
    QString folderIdentity(const QString&) override { return {}; }
};
