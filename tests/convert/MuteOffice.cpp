// A stand-in for soffice whose start hangs: it takes connections on the pipe it is told to accept on, the way the
// office does, and never answers on them. Installed as "soffice" on the PATH of a test.
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string name;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string prefix = "--accept=pipe,name=";
        if (arg.compare(0, prefix.size(), prefix) == 0)
            name = arg.substr(prefix.size(), arg.find(';') - prefix.size());
    }
    if (name.empty()) {
        std::fprintf(stderr, "mute-office: no --accept=pipe,name=...\n");
        return 2;
    }
    // Where the office's runtime puts its pipes.
    const std::string path = "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + name;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        std::perror("mute-office");
        return 1;
    }
    for (;;)
        ::pause();
}
