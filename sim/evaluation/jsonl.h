// JSON lines: one record per line, appended and flushed as each flight
// finishes, so an interrupted run keeps every flight it finished and a run of
// a million flights never holds more than one record.
#pragma once

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

/// Appends records to a file of JSON lines. Each record goes out as one
/// write(2) on a descriptor opened with O_APPEND, so a record lands whole
/// and after every earlier one; and the file is held under an exclusive
/// advisory lock (flock) while the appender lives, so a second batch on the
/// same file is refused rather than interleaved.
class JsonlAppender {
public:
    JsonlAppender() = default;
    ~JsonlAppender();
    JsonlAppender(const JsonlAppender&) = delete;
    JsonlAppender& operator=(const JsonlAppender&) = delete;

    /// Opens `path` for appending ("-": stdout, not locked) and locks it.
    /// False with `error` set when it cannot be opened, or when another
    /// process holds it (the error names that process where it can).
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return fd_ >= 0; }
    /// Writes the record as one line; false on a write error.
    bool Append(const nlohmann::json& record);
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    std::string path_;
};

/// Who holds the advisory lock on the open file `fd` (Linux: from
/// /proc/locks), e.g. "process 4242 (lander-sim batch --seeds 1..9 ...)";
/// "" when it cannot be told.
std::string LockHolder(int fd);

/// Calls `each` with every line of the file ("-": stdin) parsed as JSON, and
/// its line number. Empty lines are skipped. A last line without its newline
/// is what a run killed in mid-write leaves: it is skipped and counted in
/// `*partialTail` (if given). Returns false with `error` ("FILE:LINE: ...")
/// for an unreadable file, a line that is not JSON, or when `each` returns a
/// problem (a non-empty string).
bool ReadJsonl(const std::string& path,
               const std::function<std::string(const nlohmann::json&, size_t line)>& each,
               std::string* error, bool* partialTail = nullptr);

/// Cuts a last line that lacks its newline, so appending starts on a fresh
/// line; `*cut` tells whether there was one. A missing file is fine
/// (nothing to cut). False with `error` on a file that cannot be read or
/// shortened.
bool DropPartialLastLine(const std::string& path, bool* cut, std::string* error);

/// Rewrites the file without the given lines (numbers from 1, as ReadJsonl
/// counts them, in increasing order): copied through a temporary file beside
/// it that replaces it only once complete. False with `error` otherwise,
/// the file unchanged.
bool RemoveLines(const std::string& path, const std::vector<size_t>& lines, std::string* error);

/// A file written line by line while a run goes on and put in place only
/// when the run commits it ("-": stdout, written as it goes): a run that
/// fails leaves no half-written file behind. As with every output, a
/// symlink's target is replaced and the link kept, and a FIFO or device is
/// written through.
class StreamedFile {
public:
    StreamedFile() = default;
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const std::string& text);
    /// Flushes and moves the file into place; false with `error` when any
    /// write failed or the rename did.
    bool Commit(std::string* error);

private:
    std::FILE* file_ = nullptr;
    std::string path_, temporary_;
    bool failed_ = false;
};

}  // namespace sim
