// PortFolder.cpp - the private folder of message-port sockets and the mapping of port names to files.
#include "PortFolder.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace runloop::ports {

std::optional<std::string> portsFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = (runtime && *runtime == '/') ? std::string(runtime) + "/macplatform-ports"
                                                      : "/tmp/macplatform-ports-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "CFMessagePort: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    // Another user could have made the folder first (in /tmp) to read or spoof our ports: refuse it
    // rather than repair it.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        std::fprintf(stderr, "CFMessagePort: cannot examine %s: %s\n", folder.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        std::fprintf(stderr, "CFMessagePort: refusing %s: not a private folder of this user (mode %03o, owner %u)\n",
                     folder.c_str(), unsigned(info.st_mode & 0777), unsigned(info.st_uid));
        return std::nullopt;
    }
    return folder;
}

std::string fileStem(const std::string& portName)
{
    std::string stem;
    for (char c : portName) {
        if (stem.size() >= 32)
            break;
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        stem += safe ? c : '_';
    }
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(portName.data()),
                                                portName.size());
    stem += '.';
    stem.append(digest, 32);
    g_free(digest);
    return stem;
}

std::optional<PortPaths> pathsFor(const std::string& portName)
{
    std::optional<std::string> folder = portsFolder();
    if (!folder)
        return std::nullopt;
    std::string base = *folder + "/" + fileStem(portName);
    return PortPaths{base + ".sock", base + ".lock"};
}

SocketAddress::~SocketAddress()
{
    if (folderFd >= 0)
        close(folderFd);
}

bool makeAddress(const std::string& socketPath, SocketAddress& out)
{
    out.address.sun_family = AF_UNIX;
    std::string path = socketPath;
    if (path.size() >= sizeof out.address.sun_path) {
        size_t slash = socketPath.rfind('/');
        std::string folder = socketPath.substr(0, slash);
        out.folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (out.folderFd < 0)
            return false;
        path = "/proc/self/fd/" + std::to_string(out.folderFd) + socketPath.substr(slash);
        if (path.size() >= sizeof out.address.sun_path)
            return false;
    }
    std::memcpy(out.address.sun_path, path.c_str(), path.size() + 1);
    out.length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

} // namespace runloop::ports
