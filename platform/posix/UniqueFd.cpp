// UniqueFd.cpp - closing the descriptor a holder owns.
#include <Posix/UniqueFd.h>

#include <unistd.h>

namespace posix {

void UniqueFd::reset(int fd) {
    int old = std::exchange(m_fd, fd < 0 ? -1 : fd);
    if (old >= 0 && old != m_fd)
        ::close(old); // Linux frees the descriptor even when close reports an error: never retried
}

} // namespace posix
