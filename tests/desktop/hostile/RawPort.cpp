// RawPort.cpp - raw connections to message-port sockets, hand-made frames, and a child of another user.
#include "RawPort.h"

#include "runloop/PortFolder.h"
#include "runloop/PortFrame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostile {

namespace {

// Used as both the uid and the gid that the child drops to.
constexpr uid_t kNobody = 65534;
constexpr int kAnswerBoundMilliseconds = 20000; // generous: a bound on waiting, not a measured time

// A path as long as sun_path or longer is rejected, because it would leave no room for the
// terminating NUL. errno from a failed connect is kept across close so that callers can test it
// for EACCES.
int connectTo(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path)
        return -1;
    std::strcpy(address.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

// Returns an empty string when the ports folder cannot be found for the name.
std::string socketPathOf(const std::string& name) {
    auto paths = runloop::ports::pathsFor(name);
    return paths ? paths->socket : std::string();
}

// Unlike connectTo, the address comes from the run loop's own makeAddress, and errno is not
// preserved on failure.
int connectToPort(const std::string& name) {
    auto paths = runloop::ports::pathsFor(name);
    runloop::ports::SocketAddress address;
    if (!paths || !runloop::ports::makeAddress(paths->socket, address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Builds a header-only frame with the given magic and flags and message ID 1; every other header
// field keeps its default.
std::string frameMagic(uint32_t magic, uint32_t flags) {
    runloop::ports::FrameHeader header;
    header.magic = magic;
    header.flags = flags;
    header.msgid = 1;
    auto bytes = runloop::ports::encodeFrame(header, nullptr);
    return std::string(bytes.begin(), bytes.end());
}

// Sequence is always 7 and the real payload size is encoded first. A non-negative `length` then
// overwrites the 4 bytes at offset 16 with the claimed length. For example, frame(kRequest |
// kHasData, 1, "", 100) claims 100 bytes but carries none.
std::string frame(uint32_t flags, int32_t messageID, const std::string& payload, int64_t length) {
    runloop::ports::FrameHeader header;
    header.flags = flags;
    header.msgid = messageID;
    header.sequence = 7;
    header.length = uint32_t(payload.size());
    auto bytes = runloop::ports::encodeFrame(header, reinterpret_cast<const uint8_t*>(payload.data()));
    if (length >= 0) {
        uint32_t claimed = uint32_t(length);
        std::memcpy(bytes.data() + 16, &claimed, 4);
    }
    return std::string(bytes.begin(), bytes.end());
}

// A failed or short send counts as closed, and MSG_NOSIGNAL keeps a peer that is already gone from
// raising SIGPIPE. Poll also reports readable when the peer has closed, so the recv that follows
// tells the two apart. End of file, an error, or a partial header gives closed. Otherwise the
// flags word at offset 4 decides: any frame without kReply also counts as closed.
Answer sendAndListen(int fd, const std::string& bytes, bool hangUp) {
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
        return Answer::closed;
    if (hangUp)
        shutdown(fd, SHUT_WR);
    pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, kAnswerBoundMilliseconds) <= 0)
        return Answer::silent;
    uint8_t header[runloop::ports::kHeaderSize];
    ssize_t got = recv(fd, header, sizeof header, MSG_WAITALL);
    if (got <= 0)
        return Answer::closed;
    if (size_t(got) < sizeof header)
        return Answer::closed;
    uint32_t flags = 0;
    std::memcpy(&flags, header + 4, 4);
    return (flags & kReply) ? Answer::reply : Answer::closed;
}

int runAsAnotherUser(const std::function<int()>& attempt) {
    pid_t child = fork();
    if (child < 0)
        return -1;
    // Groups are cleared and the gid is set before setuid, because once the uid is dropped those
    // calls are no longer allowed. The geteuid check confirms the drop really took effect. _exit
    // skips the atexit handlers and stdio flushes that the child shares with the parent.
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
            geteuid() != kNobody)
            _exit(kNotAnotherUser);
        prctl(PR_SET_DUMPABLE, 1); // so that /proc/self/fd stays ours after the change of user
        _exit(attempt());
    }
    int status = 0;
    // Returns -1 when waitpid fails or the child was ended by a signal. Otherwise it returns the
    // low 8 bits of the attempt's result.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The /proc/self/fd path reaches the socket file through the descriptor opened before the fork, so
// the folders above it are never looked up by name.
int attemptThroughDescriptor(int pathFd, const std::string& bytes) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", pathFd);
    int fd = connectTo(path);
    if (fd < 0)
        return kNoConnection;
    Answer answer = sendAndListen(fd, bytes, false);
    close(fd);
    switch (answer) {
    case Answer::reply:
        return kAnswered;
    case Answer::closed:
        return kRefused;
    case Answer::silent:
        break;
    }
    return kSilent;
}

// The connection is closed straight away, since only whether it could be made matters. EACCES maps
// to kFolderBlocked and every other failure maps to kNoConnection.
int attemptThroughFolder(int folderFd, const std::string& fileName) {
    char path[160];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folderFd, fileName.c_str());
    int fd = connectTo(path);
    if (fd >= 0) {
        close(fd);
        return kConnected;
    }
    return errno == EACCES ? kFolderBlocked : kNoConnection;
}

} // namespace hostile
