/*
 * Moves bytes through raw file descriptors and keeps interrupted calls hidden from callers.
 * WriteAll loops until nothing is left or a write fails; ReadAvailable drains a descriptor by
 * repeating ReadSome until that returns something other than Data.
 */
#include "base/fd_io.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sim {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const int n = _write(fd, data, static_cast<unsigned>(size));
#else
        const ssize_t n = write(fd, data, size);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // no progress and no error: never spin
            return false;
        }
        // If 3 of 10 bytes went out, the next pass starts 3 bytes further on with 7 left.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

#ifndef _WIN32

ReadResult ReadSome(int fd, std::string* out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            out->append(buf, static_cast<size_t>(n));
            return ReadResult::Data;
        }
        if (n == 0) return ReadResult::End;
        if (errno != EINTR) return ReadResult::Failed;
    }
}

void ReadAvailable(int fd, std::string* out) {
    const int flags = fcntl(fd, F_GETFL);
    // With O_NONBLOCK an empty pipe makes read fail with EAGAIN, so ReadSome returns Failed and
    // the loop below ends instead of waiting for a writer.
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    while (ReadSome(fd, out) == ReadResult::Data) {
    }
}

#endif

}  // namespace sim
