/* System.h - the system calls the platform makes, each wrapped once: one function per call, failures as
 * values that carry the call's name and errno instead of -1 and a global.
 *
 * Ownership: a call that makes a descriptor returns it in a UniqueFd. Calls that take a descriptor
 * borrow it. read, write, recv and send are retried when a signal interrupts them; nothing else is. */
#ifndef MACPLATFORM_POSIX_SYSTEM_H
#define MACPLATFORM_POSIX_SYSTEM_H

#ifdef __cplusplus

#include <Posix/UniqueFd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

struct stat;
struct sockaddr;

namespace posix {

// A failed call: its name and the errno it set.
struct Error {
    const char* call = "";
    int code = 0;
    // "call: strerror(code)".
    std::string describe() const;
};

// The value of a call that succeeded, or the error of one that failed.
template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(error) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T releaseValue() { return std::move(*m_value); }
    // Only when !ok().
    const Error& error() const { return m_error; }
    // errno of the failure, 0 on success.
    int code() const { return ok() ? 0 : m_error.code; }

  private:
    std::optional<T> m_value;
    Error m_error;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : m_failed(true), m_error(error) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }
    int code() const { return ok() ? 0 : m_error.code; }

  private:
    bool m_failed = false;
    Error m_error;
};

// Files and folders.
Result<UniqueFd> open(const char* path, int flags, unsigned mode = 0);
// Replaces the XXXXXX at the end of pattern, which names the file made.
Result<UniqueFd> mkostemp(std::string& pattern, int flags);
// Closes and reports the close's status; the holder is empty afterwards either way.
Result<void> close(UniqueFd& fd);
Result<std::size_t> read(int fd, void* buffer, std::size_t size);
Result<std::size_t> write(int fd, const void* buffer, std::size_t size);
Result<void> fstat(int fd, struct stat& info);
Result<void> stat(const char* path, struct stat& info);
Result<void> lstat(const char* path, struct stat& info);
Result<void> access(const char* path, int mode);
Result<void> fchmod(int fd, unsigned mode);
Result<void> fsync(int fd);
Result<void> flock(int fd, int operation);
Result<void> mkdir(const char* path, unsigned mode);
Result<void> rename(const char* from, const char* to);
Result<void> unlink(const char* path);

// Sockets.
Result<UniqueFd> socket(int domain, int type, int protocol);
Result<void> bind(int fd, const struct sockaddr* address, unsigned length);
Result<void> listen(int fd, int backlog);
Result<void> connect(int fd, const struct sockaddr* address, unsigned length);
Result<UniqueFd> accept4(int fd, int flags);
Result<std::size_t> recv(int fd, void* buffer, std::size_t size, int flags);
Result<std::size_t> send(int fd, const void* buffer, std::size_t size, int flags);
// The user ID of the process at the other end of a Unix-domain socket (getsockopt SO_PEERCRED).
Result<unsigned> peerUserID(int fd);
// The pending error of a socket (getsockopt SO_ERROR): 0 when none.
Result<int> socketError(int fd);

// Processes.
struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};
Result<Pipe> pipe2(int flags);
Result<void> dup2(int from, int to);

} // namespace posix

#endif

#endif
