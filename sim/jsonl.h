// JSON lines: one record per line, appended and flushed as each flight
// finishes, so an interrupted run keeps every flight it finished and a run of
// a million flights never holds more than one record.
#pragma once

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace sim {

class JsonlAppender {
public:
    JsonlAppender() = default;
    ~JsonlAppender();
    JsonlAppender(const JsonlAppender&) = delete;
    JsonlAppender& operator=(const JsonlAppender&) = delete;

    /// Opens `path` for appending ("-": stdout). False with `error` set when
    /// it cannot be opened.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return file_ != nullptr; }
    /// Writes the record as one line and flushes it; false on a write error.
    bool Append(const nlohmann::json& record);
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::string path_;
};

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

}  // namespace sim
