#include "process/supervisor.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "process/child_process.h"

namespace sim {

namespace {

constexpr short READY = POLLIN | POLLHUP | POLLERR;

// How long to wait for a child: until its deadline at most; and as its
// channel need not close when it ends (a process it left behind may hold
// it), its exit is looked for soon after it has said all or closed it.
long long WaitFor(const ChildProcess& child, long long now) {
    const long long wait = std::max(0LL, child.Deadline() - now);
    if (child.HasWholeResult()) return std::min(wait, 1LL);
    if (child.ResultFd() < 0) return std::min(wait, 10LL);
    return wait;
}

}  // namespace

void Supervisor::Add(size_t id, ChildProcess child) {
    children_.emplace_back(id, std::move(child));
}

std::vector<pid_t> Supervisor::Pids() const {
    std::vector<pid_t> pids;
    for (const auto& entry : children_) pids.push_back(entry.second.Pid());
    return pids;
}

Supervisor::Round Supervisor::Wait(long long maxWaitMillis) {
    Round round;
    std::vector<pollfd> fds;
    std::vector<std::pair<size_t, bool>> owner;  // child index, whether its watched pipe
    long long wait = maxWaitMillis;
    const long long now = MonotonicMillis();
    for (size_t i = 0; i < children_.size(); ++i) {
        const ChildProcess& child = children_[i].second;
        wait = std::min(wait, WaitFor(child, now));
        if (child.ResultFd() >= 0) {
            fds.push_back({child.ResultFd(), POLLIN, 0});
            owner.emplace_back(i, false);
        }
        if (child.WatchedFd() >= 0) {
            fds.push_back({child.WatchedFd(), POLLIN, 0});
            owner.emplace_back(i, true);
        }
    }
    if (StopSignalFd() >= 0) fds.push_back({StopSignalFd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max(0LL, wait))) < 0 && errno != EINTR) {
        round.pollError = errno;
        return round;
    }
    for (size_t k = 0; k < owner.size(); ++k) {
        if (!(fds[k].revents & READY)) continue;
        ChildProcess& child = children_[owner[k].first].second;
        if (owner[k].second)
            child.NoteWatched(fds[k].revents & POLLIN);
        else
            child.ReadResult();
    }
    // Last to first, so a child can leave the list as it is looked at.
    const long long after = MonotonicMillis();
    for (size_t i = children_.size(); i-- > 0;) {
        ChildProcess& child = children_[i].second;
        if (!child.ReapIfExited()) {
            if (after < child.Deadline()) continue;
            ChildEnding overran;
            overran.ending = Ending::TimeLimit;
            child.Kill(overran);
        }
        round.finished.push_back({children_[i].first, std::move(child)});
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return round;
}

std::vector<Supervisor::Finished> Supervisor::EndAll(const ChildEnding& reason) {
    std::vector<Finished> ended;
    for (auto& entry : children_) {
        entry.second.Kill(reason);
        ended.push_back({entry.first, std::move(entry.second)});
    }
    children_.clear();
    return ended;
}

}  // namespace sim
