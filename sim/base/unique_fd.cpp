#include "base/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) {
        // The descriptor is gone after close whatever it returns (even on
        // EINTR on Linux), so it is never retried.
        const int saved = errno;
        close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

bool UniqueFd::Close() {
    if (fd_ < 0) return true;
    const int fd = Release();
    return close(fd) == 0;
}

bool MakePipe(UniqueFd* readEnd, UniqueFd* writeEnd) {
    int fds[2];
#ifdef __linux__
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
#else
    if (pipe(fds) != 0) return false;
    for (int fd : fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
    readEnd->Reset(fds[0]);
    writeEnd->Reset(fds[1]);
    return true;
}

}  // namespace sim
