// PortFolder.cpp - the private folder of message-port sockets and the mapping of port names to files.
#include "runloop/PortFolder.h"

#include <Posix/System.h>

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace runloop::ports {

std::string portsFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return (runtime && *runtime == '/') ? std::string(runtime) + "/macplatform-ports"
                                        : "/tmp/macplatform-ports-" + std::to_string(geteuid());
}

std::optional<std::string> portsFolder() {
    std::string folder = portsFolderPath();
    if (auto made = posix::mkdir(folder.c_str(), 0700); !made && made.code() != EEXIST) {
        std::fprintf(stderr, "CFMessagePort: cannot create %s: %s\n", folder.c_str(),
                     std::strerror(made.code()));
        return std::nullopt;
    }
    // Another user could have made the folder first (in /tmp) to read or spoof our ports: refuse it
    // rather than repair it.
    struct stat info {};
    if (auto examined = posix::lstat(folder.c_str(), info); !examined) {
        std::fprintf(stderr, "CFMessagePort: cannot examine %s: %s\n", folder.c_str(),
                     std::strerror(examined.code()));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        std::fprintf(stderr,
                     "CFMessagePort: refusing %s: not a private folder of this user (mode %03o, owner %u)\n",
                     folder.c_str(), unsigned(info.st_mode & 0777), unsigned(info.st_uid));
        return std::nullopt;
    }
    return folder;
}

std::string fileStem(const std::string& portName) {
    std::string stem;
    for (char c : portName) {
        if (stem.size() >= 32)
            break;
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
        stem += safe ? c : '_';
    }
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(portName.data()), portName.size());
    stem += '.';
    stem.append(digest, 32);
    g_free(digest);
    return stem;
}

std::optional<PortPaths> pathsFor(const std::string& portName) {
    std::optional<std::string> folder = portsFolder();
    if (!folder)
        return std::nullopt;
    std::string base = *folder + "/" + fileStem(portName);
    return PortPaths{base + ".sock", base + ".lock"};
}

namespace {

constexpr const char kSocketSuffix[] = ".sock";
constexpr const char kLockSuffix[] = ".lock";

// True while the descriptor's file is still the one at `path` (not removed or replaced).
bool isCurrentFile(int fd, const std::string& path) {
    struct stat opened {
    }, current{};
    return posix::fstat(fd, opened) && posix::stat(path.c_str(), current) &&
           opened.st_ino == current.st_ino && opened.st_dev == current.st_dev;
}

bool endsWith(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

// Removes a port's files while holding its name, so no live holder can be serving them; the socket
// goes first, as when a holder lets go.
void removePortFiles(const PortPaths& paths, posix::UniqueFd lock) {
    (void)posix::unlink(paths.socket.c_str());
    (void)posix::unlink(paths.lock.c_str());
    lock.reset();
}

posix::Result<posix::UniqueFd> openLockFile(const std::string& path) {
    return posix::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

posix::UniqueFd lockName(const PortPaths& paths, int& error) {
    error = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto file = openLockFile(paths.lock);
        if (!file) {
            error = file.code();
            return {};
        }
        int fd = file.value().get();
        bool locked = posix::flock(fd, LOCK_EX | LOCK_NB).ok();
        bool current = isCurrentFile(fd, paths.lock);
        if (locked && current)
            return file.releaseValue();
        file.value().reset();
        if (!locked && current) {
            // A live holder, or another process's sweep that holds a dead holder's lock for as long
            // as it takes to remove two files: look again shortly before giving up the name.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Not current: the file was removed under us (a holder letting go, a sweep); take the new one.
    }
    return {};
}

int sweepDeadPorts(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return 0;
    std::vector<std::string> stems;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        for (const char* suffix : {kLockSuffix, kSocketSuffix})
            if (endsWith(name, suffix))
                stems.push_back(name.substr(0, name.size() - std::strlen(suffix)));
    }
    closedir(listing);

    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());

    int swept = 0;
    for (const std::string& stem : stems) {
        PortPaths paths{folder + "/" + stem + kSocketSuffix, folder + "/" + stem + kLockSuffix};
        if (access(paths.lock.c_str(), F_OK) != 0 && access(paths.socket.c_str(), F_OK) != 0)
            continue; // gone meanwhile: its holder let go, or another process swept it
        // Taken as a new holder takes the name, but without waiting: a name that cannot be locked at
        // once has a live holder. A socket whose lock file is missing gets one here for a moment.
        auto file = openLockFile(paths.lock);
        if (!file)
            continue;
        if (!posix::flock(file.value().get(), LOCK_EX | LOCK_NB) ||
            !isCurrentFile(file.value().get(), paths.lock))
            continue;
        removePortFiles(paths, file.releaseValue());
        ++swept;
    }
    return swept;
}

bool makeAddress(const std::string& socketPath, SocketAddress& out) {
    out.address.sun_family = AF_UNIX;
    std::string path = socketPath;
    if (path.size() >= sizeof out.address.sun_path) {
        size_t slash = socketPath.rfind('/');
        std::string folder = socketPath.substr(0, slash);
        auto opened = posix::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (!opened)
            return false;
        out.folderFd = opened.releaseValue();
        path = "/proc/self/fd/" + std::to_string(out.folderFd.get()) + socketPath.substr(slash);
        if (path.size() >= sizeof out.address.sun_path)
            return false;
    }
    std::memcpy(out.address.sun_path, path.c_str(), path.size() + 1);
    out.length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

} // namespace runloop::ports
