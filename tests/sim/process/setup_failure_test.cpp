// When lander-sim itself cannot set up the process a plug-in is flown or
// checked in (here: no file descriptor left for its pipes), that is an
// internal error of ours, exit status 4, in one line that names the failed
// call and does not blame the plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace sim {
namespace {

struct SimRun {
    int status = -1;
    std::string out, err;
};

// lander-sim with room for stdin, stdout, stderr, its stop-signal pipe and
// one pipe more: enough for a sanitizer's own checks, not for the two pipes
// a flight process needs. Descriptors this test process would pass on are
// closed first, so the room is the same wherever it runs.
SimRun WithoutRoomForAPipe(const sim_test::TempDir& dir, const std::string& args) {
    const std::string out = dir / "out", err = dir / "err";
    // The redirections first: the shell needs descriptors above the limit
    // to make them for a command.
    const std::string command =
        "exec >'" + out + "' 2>'" + err +
        "' </dev/null 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 7 && exec '" +
        std::string(LANDER_SIM_PATH) + "' " + args;
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, sim_test::ReadFile(out),
            sim_test::ReadFile(err)};
}

TEST(SetupFailure, IsOurInternalErrorNotThePlugins) {
    const std::string plugin = TEST_PILOT_PATH;
    const std::string quoted = "'" + plugin + "'";
    for (const std::string& command :
         {"--plugin " + quoted + " --scenario flat",
          "batch --plugin " + quoted + " --scenarios flat,default",
          "compare --plugin " + quoted + " --plugin " + quoted + " --scenarios flat"}) {
        SCOPED_TRACE(command);
        sim_test::TempDir dir;
        const SimRun r = WithoutRoomForAPipe(dir, command);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.err.rfind("lander-sim: internal error ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("the flight process could not be run (pipe: "), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find(plugin), std::string::npos) << "the plug-in is blamed: " << r.err;
        EXPECT_EQ(r.err.find("the plug-in could"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace sim
