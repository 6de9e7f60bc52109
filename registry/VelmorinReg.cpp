// velmorin-reg: sets, reads or deletes one value (or deletes one key) of a hive file.
//
//   velmorin-reg set (--user | --machine | --folder DIR) HIVE KEY VALUE-NAME DATA
//   velmorin-reg get (--user | --machine | --folder DIR) HIVE KEY VALUE-NAME
//   velmorin-reg delete (--user | --machine | --folder DIR) HIVE KEY [VALUE-NAME]
//
// HIVE is HKEY_CURRENT_USER or HKEY_CLASSES_ROOT; an empty VALUE-NAME (or @) is the key's default value. delete
// without a VALUE-NAME deletes the key and all below it. get and delete end with status 1 when there is no such
// value or key.

#include "registry/RegistryFile.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

int usage()
{
    std::fputs("usage: velmorin-reg set (--user|--machine|--folder DIR) HIVE KEY VALUE-NAME DATA\n"
               "       velmorin-reg get (--user|--machine|--folder DIR) HIVE KEY VALUE-NAME\n"
               "       velmorin-reg delete (--user|--machine|--folder DIR) HIVE KEY [VALUE-NAME]\n",
               stderr);
    return 2;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_dir : "";
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5)
        return usage();
    const std::string command = argv[1];
    const std::string where = argv[2];
    int next = 3;
    std::string folder;
    unsigned mode = 0600;
    if (where == "--user") {
        folder = homeFolder() + "/.config/Tamberlyn/registry";
    } else if (where == "--machine") {
        folder = "/etc/Tamberlyn/registry";
        mode = 0644; // every user reads the machine's classes
    } else if (where == "--folder" && argc > 3) {
        folder = argv[3];
        next = 4;
    } else {
        return usage();
    }
    const int rest = argc - next;
    if (!((command == "set" && rest == 4) || (command == "get" && rest == 3) ||
          (command == "delete" && (rest == 2 || rest == 3))))
        return usage();
    const std::string hive = argv[next];
    if (hive != "HKEY_CURRENT_USER" && hive != "HKEY_CLASSES_ROOT") {
        std::fprintf(stderr, "velmorin-reg: unknown hive %s\n", hive.c_str());
        return 2;
    }
    const std::string key = RegistryFile::normalizePath(argv[next + 1]);
    std::string valueName = rest > 2 ? argv[next + 2] : "";
    if (valueName == "@")
        valueName.clear();
    if (key.empty()) {
        std::fputs("velmorin-reg: empty key\n", stderr);
        return 2;
    }
    const std::string fileName = folder + "/" + hive + ".reg";

    RegistryFile file;
    std::string error;
    if (!file.load(fileName, &error) && command != "get") {
        // Overwriting a file we cannot read would lose its other keys.
        std::fprintf(stderr, "velmorin-reg: %s\n", error.c_str());
        return 1;
    }
    if (command == "get") {
        const std::string* data = file.value(key, valueName);
        if (!data)
            return 1;
        std::printf("%s\n", data->c_str());
        return 0;
    }
    if (command == "delete") {
        if (!(rest == 2 ? file.deleteKey(key) : file.deleteValue(key, valueName)))
            return 1;
    } else {
        file.setValue(key, valueName, argv[next + 3]);
    }
    if (!file.save(fileName, mode, &error)) {
        std::fprintf(stderr, "velmorin-reg: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
