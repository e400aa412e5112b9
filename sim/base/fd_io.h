// Whole writes and draining reads on file descriptors: a write that a
// signal interrupts or the kernel cuts short goes on where it stopped, so
// no caller loses the tail of a record, a report or an answer.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

/// Writes all `size` bytes of `data` to `fd`, again after EINTR and after
/// a short write. False, with errno set, on any other failure.
bool WriteAll(int fd, const char* data, size_t size);
inline bool WriteAll(int fd, const std::string& data) {
    return WriteAll(fd, data.data(), data.size());
}

#ifndef _WIN32
/// What one read(2) of `fd` gave, EINTR retried: bytes (appended to
/// `*out`), the end of the stream, or a failure (errno set).
enum class ReadResult { Data, End, Failed };
ReadResult ReadSome(int fd, std::string* out);

/// Appends to `*out` everything `fd` holds now, without waiting for more:
/// for a pipe whose writer has gone (or that a left-behind process still
/// holds open). Leaves `fd` non-blocking.
void ReadAvailable(int fd, std::string* out);
#endif

}  // namespace sim
