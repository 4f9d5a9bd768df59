// System.cpp - one wrapper per system call: -1 and errno become an Error naming the call.
#include <Posix/System.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {
namespace {

// Reads errno at once, so it must be called straight after the failing call, before anything else
// can change errno.
Error failure(const char* call) {
    return Error{call, errno};
}

// For calls that return 0 on success and -1 with errno on failure.
Result<void> status(int returned, const char* call) {
    if (returned != 0)
        return failure(call);
    return {};
}

// A non-negative return is a new descriptor and goes straight into a UniqueFd, so the caller owns
// it from here on.
Result<UniqueFd> descriptor(int returned, const char* call) {
    if (returned < 0)
        return failure(call);
    return UniqueFd(returned);
}

// Repeats a transfer that a signal interrupted before any byte moved.
template <typename Call> Result<std::size_t> transfer(const char* name, Call call) {
    // A return of 0 is passed back as a count, which for read and recv means end of file or a
    // closed peer; only EINTR is retried.
    for (;;) {
        ssize_t moved = call();
        if (moved >= 0)
            return static_cast<std::size_t>(moved);
        if (errno != EINTR)
            return failure(name);
    }
}

} // namespace

// Gives text such as "open: No such file or directory": the call's name, then strerror of the
// saved code.
std::string Error::describe() const {
    return std::string(call) + ": " + std::strerror(code);
}

Result<UniqueFd> open(const char* path, int flags, unsigned mode) {
    return descriptor(::open(path, flags, static_cast<mode_t>(mode)), "open");
}

Result<UniqueFd> mkostemp(std::string& pattern, int flags) {
    // mkostemp replaces the trailing XXXXXX of pattern in place, so on success pattern holds the
    // name of the file it created.
    return descriptor(::mkostemp(pattern.data(), flags), "mkostemp");
}

Result<void> close(UniqueFd& fd) {
    // Ownership is released before closing, so the holder is empty afterwards and never closes the
    // number again, whatever close reports.
    int closed = ::close(fd.release());
    return status(closed, "close");
}

Result<std::size_t> read(int fd, void* buffer, std::size_t size) {
    return transfer("read", [&] { return ::read(fd, buffer, size); });
}

Result<std::size_t> write(int fd, const void* buffer, std::size_t size) {
    return transfer("write", [&] { return ::write(fd, buffer, size); });
}

Result<void> fstat(int fd, struct stat& info) {
    return status(::fstat(fd, &info), "fstat");
}

Result<void> stat(const char* path, struct stat& info) {
    return status(::stat(path, &info), "stat");
}

Result<void> lstat(const char* path, struct stat& info) {
    return status(::lstat(path, &info), "lstat");
}

Result<void> access(const char* path, int mode) {
    return status(::access(path, mode), "access");
}

Result<void> fchmod(int fd, unsigned mode) {
    return status(::fchmod(fd, static_cast<mode_t>(mode)), "fchmod");
}

Result<void> fsync(int fd) {
    return status(::fsync(fd), "fsync");
}

Result<void> flock(int fd, int operation) {
    return status(::flock(fd, operation), "flock");
}

Result<void> mkdir(const char* path, unsigned mode) {
    return status(::mkdir(path, static_cast<mode_t>(mode)), "mkdir");
}

Result<void> rename(const char* from, const char* to) {
    return status(::rename(from, to), "rename");
}

Result<void> unlink(const char* path) {
    return status(::unlink(path), "unlink");
}

Result<UniqueFd> socket(int domain, int type, int protocol) {
    return descriptor(::socket(domain, type, protocol), "socket");
}

Result<void> bind(int fd, const struct sockaddr* address, unsigned length) {
    return status(::bind(fd, address, static_cast<socklen_t>(length)), "bind");
}

Result<void> listen(int fd, int backlog) {
    return status(::listen(fd, backlog), "listen");
}

Result<void> connect(int fd, const struct sockaddr* address, unsigned length) {
    return status(::connect(fd, address, static_cast<socklen_t>(length)), "connect");
}

Result<UniqueFd> accept4(int fd, int flags) {
    // The address arguments are null, so the peer's address is not returned.
    return descriptor(::accept4(fd, nullptr, nullptr, flags), "accept4");
}

Result<std::size_t> recv(int fd, void* buffer, std::size_t size, int flags) {
    return transfer("recv", [&] { return ::recv(fd, buffer, size, flags); });
}

Result<std::size_t> send(int fd, const void* buffer, std::size_t size, int flags) {
    return transfer("send", [&] { return ::send(fd, buffer, size, flags); });
}

Result<unsigned> peerUserID(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED reports the credentials of the process at the other end of a Unix-domain socket.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return failure("getsockopt");
    return static_cast<unsigned>(credentials.uid);
}

Result<int> socketError(int fd) {
    int pending = 0;
    socklen_t length = sizeof pending;
    // Reading SO_ERROR returns and clears the socket's pending error; 0 means none, as after a
    // completed non-blocking connect.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
        return failure("getsockopt");
    return pending;
}

Result<Pipe> pipe2(int flags) {
    int ends[2];
    if (::pipe2(ends, flags) != 0)
        return failure("pipe2");
    // ends[0] is the read end and ends[1] the write end; the Pipe owns both.
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

Result<void> dup2(int from, int to) {
    // The result is not wrapped, because to is a number the caller already manages and dup2 only
    // makes it refer to from's file.
    if (::dup2(from, to) < 0)
        return failure("dup2");
    return {};
}

} // namespace posix
