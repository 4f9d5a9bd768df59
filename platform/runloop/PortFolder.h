// PortFolder.h - where message ports live: a private per-user folder of sockets and lock files (internal).
#pragma once

#include <Posix/UniqueFd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string>

namespace runloop::ports {

// ${XDG_RUNTIME_DIR}/macplatform-ports, else /tmp/macplatform-ports-<uid>, created with mode 0700.
// Read from the environment on every call. None (with a line on standard error) when the folder
// cannot be made or exists as something else than a folder of ours that only we can enter.
std::optional<std::string> portsFolder();
// Where that folder is, neither made nor examined: enough to learn that a name has no socket (a hot
// key asks on every press), never to trust one that is there.
std::string portsFolderPath();

// The file name for a port name: a readable prefix of safe characters and a hash of the whole name,
// so any name (spaces, "/", "..", non-ASCII) maps inside the folder and fits a socket address.
std::string fileStem(const std::string& portName);

struct PortPaths {
    std::string socket;
    std::string lock;
};
std::optional<PortPaths> pathsFor(const std::string& portName);

// Takes the name's lock file at `paths.lock` (creating it) when no live process holds it: the open,
// locked descriptor, or none when a live holder keeps it or the file cannot be opened (`error` then
// holds errno). A holder that was letting go, or a sweep that removed the file, is waited out.
posix::UniqueFd lockName(const PortPaths& paths, int& error);

// Removes the socket and lock files that holders which have died left in the folder: a lock file
// that can be locked has no live holder, and a socket without a lock file has none either. The files
// of live holders, and files that are no port's, are left alone. Returns how many ports were swept.
int sweepDeadPorts(const std::string& folder);

// A socket address for the path. A path too long for sun_path is reached through
// /proc/self/fd/<folder descriptor>/<file>, which needs `folderFd` open while the address is used.
struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
    posix::UniqueFd folderFd;
};
bool makeAddress(const std::string& socketPath, SocketAddress& out);

} // namespace runloop::ports
