// The words each ending is given in a worker's outputs and, for a fault of
// ours, in a flight process's.
#include "process/ending.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace sim {
namespace {

TEST(EndingWords, AWorkerEndingIsWordedAsTheWorkers) {
    ChildEnding e;
    e.ending = Ending::TimeLimit;
    e.limitSeconds = 70;
    EXPECT_EQ(WorkerCause(e), "worker gave no report within the wall-clock limit of 70 s");
    e.ending = Ending::Exit;
    e.waitStatus = 3 << 8;  // exited with status 3
    EXPECT_EQ(WorkerCause(e), "worker exited with status 3 without a report");
    EXPECT_EQ(FlightProcessCause(e), "ended (exited with status 3)");
    e.ending = Ending::NoResult;
    EXPECT_EQ(WorkerCause(e), "worker exited with status 0 without a report");
    const ChildEnding setup = SetupFailed("posix_spawn", ENOENT);
    EXPECT_EQ(WorkerCause(setup), "cannot start worker (posix_spawn: No such file or directory)");
    EXPECT_STREQ(WorkerEndingWord(setup.ending), "start");
}

}  // namespace
}  // namespace sim
