// The one supervision loop (POSIX only): watches a set of owned child
// processes, their result channels, their stdout pipes and the host's stop
// signals in one poll, kills a child that overruns its deadline and reaps
// one that has ended. Both the isolated flight (one child) and the batch's
// worker pool (several) are rounds of this loop.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "process/child.h"

namespace sim {

class Supervisor {
public:
    struct Finished {
        size_t id;
        ChildProcess child;  ///< reaped; its Classify() tells how it ended
    };
    struct Round {
        std::vector<Finished> finished;
        int pollError = 0;  ///< poll failed with this errno: nothing was watched
    };

    void Add(size_t id, ChildProcess child);
    bool Empty() const { return children_.empty(); }
    size_t Size() const { return children_.size(); }
    std::vector<pid_t> Pids() const;

    /// One round: waits at most `maxWaitMillis` (less when a deadline is
    /// near, or a child has given its whole result or closed its channel
    /// and is about to exit), reads what arrived, reaps the children that
    /// exited, kills those past their deadline, and hands both over. A stop
    /// signal ends the wait early; the caller looks at StopSignalReceived().
    Round Wait(long long maxWaitMillis);

    /// Kills every child still here for `reason` and hands them over.
    std::vector<Finished> EndAll(const ChildEnding& reason);

private:
    std::vector<std::pair<size_t, ChildProcess>> children_;
};

}  // namespace sim
