/* UniqueFd.h - a C++ holder that owns one file descriptor and closes it when it goes.
 *
 * Ownership: the constructor takes over a descriptor the caller owns; release() hands it back. A holder
 * is moved, never copied. Where the status of the close matters (a file just written), use
 * posix::close() from Posix/System.h instead of letting the holder go. */
#ifndef MACPLATFORM_POSIX_UNIQUEFD_H
#define MACPLATFORM_POSIX_UNIQUEFD_H

#ifdef __cplusplus

#include <utility>

namespace posix {

class UniqueFd {
  public:
    UniqueFd() = default;
    // Takes over fd; a negative value gives an empty holder.
    explicit UniqueFd(int fd) : m_fd(fd < 0 ? -1 : fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    // Gives up ownership: the caller now closes the descriptor.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

    // Closes the descriptor held (ignoring the close's status) and takes over fd, if any.
    void reset(int fd = -1);

  private:
    int m_fd = -1;
};

} // namespace posix

#endif

#endif
