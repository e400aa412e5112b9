// The owning child process: whoever holds it last ends it, and with it
// everything it started in its process group; a moved-from one owns
// nothing and ends nothing; one that cannot be started is a set-up failure
// naming the call.
#include "process/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd_io.h"
#include "sim_process_support.h"

namespace sim {
namespace {

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// A child that starts a grandchild in its own group, tells us the
// grandchild's pid and waits forever, as does the grandchild.
ChildProcess StartFamily(pid_t* grandchild) {
    ChildProcess child;
    ChildEnding failure;
    const bool started = ForkChild(
        [](int resultFd, int) {
            const pid_t g = fork();
            if (g == 0)
                for (;;) pause();
            WriteAll(resultFd, reinterpret_cast<const char*>(&g), sizeof g);
            for (;;) pause();
        },
        60, nullptr, &child, &failure);
    EXPECT_TRUE(started) << PluginCause(failure);
    while (child.Received().size() < sizeof(pid_t) && child.ResultFd() >= 0) child.ReadResult();
    *grandchild = -1;
    if (child.Received().size() == sizeof(pid_t))
        std::memcpy(grandchild, child.Received().data(), sizeof(pid_t));
    return child;
}

TEST(ChildProcess, ItsLastOwnerKillsAndReapsItsWholeGroup) {
    test::AdoptOrphans();  // the grandchild, once orphaned, comes to us
    pid_t pid = -1, grandchild = -1;
    {
        ChildProcess first = StartFamily(&grandchild);
        pid = first.Pid();
        ASSERT_GT(grandchild, 0);
        ChildProcess second = std::move(first);
        {
            ChildProcess dropped = std::move(first);  // owns nothing
        }
        EXPECT_TRUE(Alive(pid)) << "a moved-from owner ended the child";
        EXPECT_TRUE(Alive(grandchild));
        EXPECT_EQ(second.Pid(), pid);
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "not reaped";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(test::LeftoverProcesses(), 0) << "the grandchild in its group is still running";
}

TEST(ChildProcess, AssignedOverARunningOneEndsThatOne) {
    test::AdoptOrphans();
    pid_t grandchild = -1;
    ChildProcess held = StartFamily(&grandchild);
    const pid_t old = held.Pid();
    pid_t other = -1;
    held = StartFamily(&other);
    EXPECT_EQ(waitpid(old, nullptr, WNOHANG), -1) << "the replaced child was not reaped";
    EXPECT_TRUE(Alive(held.Pid()));
    held = ChildProcess();
    EXPECT_EQ(test::LeftoverProcesses(), 0);
}

TEST(ChildProcess, OneThatCannotBeStartedIsASetupFailureNamingTheCall) {
    ChildProcess child;
    ChildEnding failure;
    EXPECT_FALSE(SpawnChild({"/nonexistent/worker"}, 3, 1, nullptr, &child, &failure));
    EXPECT_EQ(static_cast<int>(failure.ending), static_cast<int>(Ending::SetupFailure));
    EXPECT_STREQ(failure.failedCall, "posix_spawn");
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_FALSE(child.Running());
}

}  // namespace
}  // namespace sim
