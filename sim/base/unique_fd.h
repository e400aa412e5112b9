// One file descriptor with one owner (POSIX only): closed when its owner
// goes, moved but never copied, so no descriptor is closed twice or leaks
// on an early return.
#pragma once

namespace sim {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    /// Gives the descriptor up without closing it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    /// Closes the descriptor held, if any, and holds `fd` instead.
    void Reset(int fd = -1);
    /// Closes it now, for a caller that must know whether the close failed
    /// (a write that only then turns out to have failed); false, errno set.
    bool Close();

private:
    int fd_ = -1;
};

/// A pipe with both ends close-on-exec. False, with errno set, when none
/// can be made.
bool MakePipe(UniqueFd* readEnd, UniqueFd* writeEnd);

}  // namespace sim
