#include "platform/linux/office/StalePipes.h"

#include <fstream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pipe folders of the office's runtime, in its order of preference.
const char* const PipeFolders[] = {"/tmp", "/var/tmp"};

// The paths of every Unix socket that a process of this network namespace holds, listening or not.
bool socketsInUse(std::set<std::string>& paths)
{
    std::ifstream table("/proc/net/unix");
    if (!table)
        return false;
    std::string line;
    std::getline(table, line); // the header
    while (std::getline(table, line)) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 7 && fields >> field; ++i) {
        }
        std::string path;
        if (fields >> path && !path.empty() && path[0] == '/')
            paths.insert(path);
    }
    return true;
}

bool isOurs(const std::string& name, const std::string& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rest = name.substr(prefix.size());
    return rest.compare(0, 9, "velmorin_") == 0 || rest.compare(0, 16, "SingleOfficeIPC_") == 0;
}

} // namespace

std::string OfficePipePath(const std::string& pipeName)
{
    const std::string file = "OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName;
    for (const char* folder : PipeFolders) {
        if (::access(folder, W_OK) == 0)
            return std::string(folder) + "/" + file;
    }
    return std::string(PipeFolders[0]) + "/" + file;
}

void RemoveStaleOfficePipes()
{
    // The candidates first, then who holds what: a pipe made after the listing is not a candidate, one made before
    // the table was read is in it.
    const std::string prefix = "OSL_PIPE_" + std::to_string(::getuid()) + "_";
    std::set<std::string> candidates;
    for (const char* folder : PipeFolders) {
        DIR* dir = ::opendir(folder);
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!isOurs(name, prefix))
                continue;
            const std::string path = std::string(folder) + "/" + name;
            struct stat info;
            if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
                candidates.insert(path);
        }
        ::closedir(dir);
    }
    std::set<std::string> inUse;
    if (candidates.empty() || !socketsInUse(inUse))
        return; // without the table nothing can be told stale
    for (const std::string& path : candidates) {
        if (inUse.count(path) == 0)
            ::unlink(path.c_str());
    }
}
