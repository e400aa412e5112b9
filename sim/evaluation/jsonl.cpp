/*
 * Reads, appends to and repairs files of JSON lines, and writes whole output files that appear
 * only when finished. The newline is the mark of a complete record: JsonlAppender ends each record
 * with one, ReadJsonl skips a tail without it, and DropPartialLastLine cuts such a tail off.
 * RemoveLines and StreamedFile both write to a temporary file in the target's directory and rename
 * it over the target, so a failure before the rename leaves the old content in place. Both writer
 * classes need a successful Open first, and a StreamedFile also needs Commit to keep its output.
 */
#include "evaluation/jsonl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#endif

namespace sim {

// Descriptor 1 is only borrowed for "-", so it stays open for the rest of the process.
JsonlAppender::~JsonlAppender() {
    if (fd_ >= 0 && ownsFd_) close(fd_);  // and with it the lock
}

#ifndef _WIN32
// Finds the lock by the inode number that ends the device field of a /proc/locks line. Where that
// file does not exist, the loop reads nothing and the result is "".
std::string LockHolder(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return "";
    // Lines like "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234567 0 EOF".
    std::ifstream locks("/proc/locks");
    std::string line;
    char id[64];
    // The leading colon makes the match cover the whole inode number: ":567" does not match a
    // field ending in ":1234567".
    std::snprintf(id, sizeof id, ":%llu", static_cast<unsigned long long>(st.st_ino));
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, mode, access, pid, device;
        if (!(in >> number >> kind >> mode >> access >> pid >> device)) continue;
        if (kind != "FLOCK" || device.size() < std::strlen(id) ||
            device.compare(device.size() - std::strlen(id), std::string::npos, id) != 0)
            continue;
        // The arguments in cmdline are separated by NUL bytes, which become spaces below. If it
        // cannot be read, args stays empty and only the process number is reported.
        std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string args((std::istreambuf_iterator<char>(cmdline)),
                         std::istreambuf_iterator<char>());
        while (!args.empty() && args.back() == '\0') args.pop_back();
        for (char& c : args)
            if (c == '\0') c = ' ';
        // 117 characters plus the three dots keep the text at 120.
        if (args.size() > 120) args = args.substr(0, 117) + "...";
        return "process " + pid + (args.empty() ? "" : " (" + args + ")");
    }
    return "";
}
#else
std::string LockHolder(int) { return ""; }
#endif

bool JsonlAppender::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (path == "-") {
        fd_ = 1;
        ownsFd_ = false;
        return true;
    }
#ifndef _WIN32
    // O_APPEND moves each write to the current end of the file. O_CLOEXEC matters for the lock: a
    // program started from here would otherwise inherit the descriptor and could keep the lock
    // held after this process closes it.
    fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
#else
    // Binary mode keeps '\n' from being written as CR LF. No lock is taken on this platform.
    fd_ = _open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, 0666);
#endif
    if (fd_ < 0) {
        *error = path + ": cannot open for appending: " + std::strerror(errno);
        return false;
    }
    ownsFd_ = true;
#ifndef _WIN32
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // batch to end.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because the calls that build the message may change errno.
        const int err = errno;
        if (err == EWOULDBLOCK) {
            // Has to run before the close below, since LockHolder calls fstat on the descriptor.
            const std::string holder = LockHolder(fd_);
            *error = path + ": another batch is appending to it" +
                     (holder.empty() ? "" : " (" + holder + ")") +
                     "; give this one a file of its own";
        } else {
            *error = path + ": cannot lock it for appending: " + std::strerror(err);
        }
        close(fd_);
        // Makes IsOpen false and keeps the destructor from closing the same number a second time.
        fd_ = -1;
        return false;
    }
#endif
    return true;
}

// The dump is compact and escapes newlines inside strings, so a record cannot spread over two
// lines.
bool JsonlAppender::Append(const nlohmann::json& record) {
    // Invalid UTF-8 (a plug-in's name is whatever bytes it returns) is
    // replaced rather than thrown on, so one odd name cannot stop a batch.
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // The write below bypasses the buffers of std::cout and stdio; text already waiting there must
    // go out first to keep its place before the record.
    if (!ownsFd_) {
        std::cout.flush();
        std::fflush(stdout);
    }
    // One write for the whole line; only a full disk or a signal cuts it
    // short, and then the rest follows at once.
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
#ifndef _WIN32
        const ssize_t n = write(fd_, data, left);
#else
        const int n = _write(fd_, data, static_cast<unsigned>(left));
#endif
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, otherwise a write that makes no progress would loop
        // forever.
        if (n <= 0) return false;
        // If 200 of 300 bytes were taken, the next round starts at byte 200 with 100 left.
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Hands over records as they are read, so lines before a bad one have already reached `each` when
// this returns false.
bool ReadJsonl(const std::string& path,
               const std::function<std::string(const nlohmann::json&, size_t line)>& each,
               std::string* error, bool* partialTail) {
    std::ifstream file;
    std::istream* in = &std::cin;
    const std::string name = path == "-" ? "(stdin)" : path;
    if (path != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            *error = path + ": is a directory, not a file of JSON lines";
            return false;
        }
        file.open(path, std::ios::binary);
        if (!file) {
            *error = path + ": cannot open: " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    if (partialTail) *partialTail = false;
    std::string text;
    for (size_t line = 1; std::getline(*in, text); ++line) {
        // getline sets eof here only when the input ended before a newline, so "a\nb" delivers "a"
        // and drops "b". The tail is not parsed, because even valid JSON may be a shortened
        // record.
        if (in->eof()) {  // no newline after it: cut short by a kill or a full disk
            if (partialTail && !text.empty()) *partialTail = true;
            break;
        }
        // A lone "\r" is an empty line of a CR LF file. Skipped lines still advance the number, so
        // messages match what an editor shows.
        if (text.empty() || text == "\r") continue;
        nlohmann::json record;
        try {
            record = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception&) {
            *error = name + ":" + std::to_string(line) + ": not valid JSON";
            return false;
        }
        const std::string problem = each(record, line);
        if (!problem.empty()) {
            *error = name + ":" + std::to_string(line) + ": " + problem;
            return false;
        }
    }
    // The loop ends alike at the end of input and on a failed read; bad() tells the failure apart.
    if (in->bad()) {
        *error = name + ": read error";
        return false;
    }
    return true;
}

bool DropPartialLastLine(const std::string& path, bool* cut, std::string* error) {
    *cut = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        *error = path + ": " + ec.message();
        return false;
    }
    // An empty file has no last line; going on would reach the end of the function and report a
    // cut.
    if (size == 0) return true;
    std::ifstream in(path, std::ios::binary);
    // Walk back from the end to the last newline, a block at a time.
    uintmax_t end = size;
    char block[4096];
    while (end > 0) {
        // For 10000 bytes the blocks start at 5904, 1808 and 0; the last one is the short
        // remainder.
        const uintmax_t start = end > sizeof block ? end - sizeof block : 0;
        in.seekg(static_cast<std::streamoff>(start));
        in.read(block, static_cast<std::streamsize>(end - start));
        if (!in) {
            *error = path + ": read error";
            return false;
        }
        // Testing before the decrement lets the unsigned index reach 0 without wrapping around.
        for (uintmax_t i = end - start; i-- > 0;) {
            if (block[i] == '\n') {
                // Bytes up to and including the newline stay. With size 10 and the newline at
                // offset 6, keep is 7 and three bytes go; if keep equals size, the file already
                // ends cleanly.
                const uintmax_t keep = start + i + 1;
                if (keep == size) return true;
                *cut = true;
                std::filesystem::resize_file(path, keep, ec);
                if (ec) *error = path + ": cannot cut its partial last line: " + ec.message();
                return !ec;
            }
        }
        end = start;
    }
    *cut = true;
    std::filesystem::resize_file(path, 0, ec);  // one partial line and nothing else
    if (ec) *error = path + ": cannot cut its partial last line: " + ec.message();
    return !ec;
}

namespace {

// A name beside `path` that no other run uses at the same time: the rename
// into place then stays on one file system.
std::string TemporaryBeside(const std::string& path) {
    static std::random_device entropy;
    return path + ".tmp-" + std::to_string(entropy()) + "-" + std::to_string(entropy());
}

}  // namespace

// Needs `lines` strictly increasing: a single index walks through it beside the file, so a
// repeated or smaller number would never match and would block those after it.
bool RemoveLines(const std::string& path, const std::vector<size_t>& lines, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    const std::string temporary = TemporaryBeside(path);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = temporary + ": cannot create: " + std::strerror(errno);
        return false;
    }
    std::string text;
    size_t next = 0;
    for (size_t line = 1; std::getline(in, text); ++line) {
        if (next < lines.size() && lines[next] == line) {
            ++next;
            continue;
        }
        // Puts a newline after each kept line, including a last one that had none.
        out << text << '\n';
    }
    // Closing flushes the buffer, so a full disk shows up in `out` before the original is
    // replaced.
    out.close();
    std::error_code ec;
    if (in.bad() || !out) {
        std::filesystem::remove(temporary, ec);
        *error = path + ": cannot rewrite the file";
        return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        *error = path + ": cannot replace the file: " + ec.message();
        return false;
    }
    return true;
}

// Commit sets file_ to null, so a file still open here was not committed: its temporary is removed
// and the target keeps its old content.
StreamedFile::~StreamedFile() {
    if (file_ && file_ != stdout) {
        std::fclose(file_);
        std::error_code ec;
        if (!temporary_.empty()) std::filesystem::remove(temporary_, ec);  // never committed
    }
}

bool StreamedFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    // As every output: a symlink stays one (its target is replaced), a FIFO
    // or a device is written through, a directory is refused.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(target, ec)) {
        // Resolves the link to its final target, since a rename onto the link itself would replace
        // the link.
        target = std::filesystem::canonical(path, ec);
        if (ec) {
            *error = path + ": a symlink to nothing";
            return false;
        }
    }
    const auto status = std::filesystem::status(target, ec);
    if (std::filesystem::is_directory(status)) {
        *error = path + ": is a directory";
        return false;
    }
    // Renaming over a FIFO or device would replace it with a regular file, so it is opened
    // directly. temporary_ stays empty, which is how Commit recognises this case.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        file_ = std::fopen(path.c_str(), "wb");  // written through as it goes
        if (!file_) *error = path + ": cannot write: " + std::strerror(errno);
        return file_ != nullptr;
    }
    // From here on path_ is the resolved target, so the temporary lies in its directory and Commit
    // renames onto it.
    path_ = target.string();
    temporary_ = TemporaryBeside(path_);
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) *error = path + ": cannot write: " + std::strerror(errno);
    return file_ != nullptr;
}

// A short write is only remembered in failed_; Commit reports it, so callers need not check each
// line. Without an open file this does nothing.
void StreamedFile::Write(const std::string& text) {
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

// Closes before renaming, because fclose writes out the last buffered bytes and can fail itself;
// only a complete file reaches the target. With nothing open it succeeds without doing anything.
bool StreamedFile::Commit(std::string* error) {
    if (!file_) return true;
    if (file_ == stdout) {
        // stdout is flushed but not closed, as the rest of the process may still use it.
        file_ = nullptr;
        return std::fflush(stdout) == 0 && !failed_;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (temporary_.empty()) {  // a special file, written through
        if (!closed || failed_) *error = path_ + ": cannot write";
        return closed && !failed_;
    }
    if (!closed || failed_) {
        std::filesystem::remove(temporary_, ec);
        *error = path_ + ": cannot write: " + std::strerror(errno);
        return false;
    }
    std::filesystem::rename(temporary_, path_, ec);
    if (ec) {
        std::filesystem::remove(temporary_, ec);
        *error = path_ + ": cannot write: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace sim
