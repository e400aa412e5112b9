// Each way a supervised child can end, from a real child: what the loop
// decides, and the words a flight's and a worker's outputs give it.
#include "process/supervisor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "base/fd_io.h"
#include "sim_process_support.h"

namespace sim {
namespace {

// A result counts as whole when it ends with a full stop.
bool EndsWithStop(const std::string& received) {
    return !received.empty() && received.back() == '.';
}

using Body = void (*)(int resultFd);

struct EndingCase {
    const char* name;
    Body body;          // forked, or
    const char* shell;  // a command line for /bin/sh, spawned with the result on fd 3
    bool reachedEnd;    // the child got past its last step
    Ending ending;
    const char* flightWord;
    const char* workerWord;
    const char* pluginCause;  // a part of PluginCause
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

[[noreturn]] void Hang() {
    for (;;) pause();
}

// A crash at the signal's default action (a sanitizer's handler, inherited
// from this test process, would turn it into an exit).
[[noreturn]] void Crash() {
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    _exit(0);
}

const EndingCase CASES[] = {
    {"whole_result", [](int fd) { WriteAll(fd, "done."), _exit(0); }, nullptr, true,
     Ending::Completed, "completed", "completed", "completed"},
    {"cut_result", [](int fd) { WriteAll(fd, "do"), _exit(0); }, nullptr, true, Ending::NoResult,
     "no_result", "no_report", "gave no whole result"},
    {"exit_zero_before_the_end", [](int fd) { WriteAll(fd, "done."), _exit(0); }, nullptr, false,
     Ending::Exit, "exit", "exit", "ended the process (exit status 0)"},
    {"exit_status", [](int) { _exit(3); }, nullptr, true, Ending::Exit, "exit", "exit",
     "ended the process (exited with status 3)"},
    {"crash", [](int) { Crash(); }, nullptr, true, Ending::Signal, "signal", "signal",
     "was killed by signal 11"},
    {"hang", [](int) { Hang(); }, nullptr, true, Ending::TimeLimit, "time_limit", "time_limit",
     "gave no result within the wall-clock limit of 0.3 s"},
    {"stdout", [](int fd) { WriteAll(1, "noise"), WriteAll(fd, "done."), _exit(0); }, nullptr, true,
     Ending::Stdout, "stdout", "stdout", "wrote to stdout"},
    {"stdout_then_hang", [](int) { WriteAll(1, "noise"), Hang(); }, nullptr, true, Ending::Stdout,
     "stdout", "stdout", "wrote to stdout"},
    {"crash_after_stdout", [](int) { WriteAll(1, "noise"), Crash(); }, nullptr, true,
     Ending::Signal, "signal", "signal", "was killed by signal 11"},
    // A process it started in its group holds the channel open: the exit is
    // seen all the same, and the group is ended with it.
    {"leaves_a_process_holding_the_channel",
     [](int fd) {
         if (fork() == 0) Hang();
         WriteAll(fd, "done."), _exit(0);
     },
     nullptr, true, Ending::Completed, "completed", "completed", "completed"},
    {"worker_reports", nullptr, "echo noise; printf 'done.' >&3", true, Ending::Completed,
     "completed", "completed", "completed"},
    {"worker_silent", nullptr, "exit 0", true, Ending::NoResult, "no_result", "no_report",
     "gave no whole result"},
    {"worker_killed", nullptr, "kill -SEGV $$", true, Ending::Signal, "signal", "signal",
     "was killed by signal 11"},
};

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, IsClassifiedAndWordedForEachOutput) {
    const EndingCase& c = GetParam();
    test::AdoptOrphans();
    ChildProcess child;
    ChildEnding failure;
    const Body body = c.body;
    const bool started =
        body ? ForkChild([body](int resultFd, int) { body(resultFd); }, 0.3, EndsWithStop, &child,
                         &failure)
             : SpawnChild({"/bin/sh", "-c", c.shell}, 3, 0.3, EndsWithStop, &child, &failure);
    ASSERT_TRUE(started) << PluginCause(failure);
    Supervisor supervisor;
    supervisor.Add(7, std::move(child));
    const auto begun = std::chrono::steady_clock::now();
    Supervisor::Round round;
    while (round.finished.empty() && round.pollError == 0) round = supervisor.Wait(20);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    ASSERT_EQ(round.pollError, 0);
    ASSERT_EQ(round.finished.size(), 1u);
    EXPECT_EQ(round.finished[0].id, 7u);
    EXPECT_TRUE(supervisor.Empty());
    ChildProcess& ended = round.finished[0].child;
    ended.LookAtWatched();
    const ChildEnding e = ended.Classify(c.reachedEnd);
    EXPECT_EQ(static_cast<int>(e.ending), static_cast<int>(c.ending));
    EXPECT_STREQ(FlightEndingWord(e.ending), c.flightWord);
    EXPECT_STREQ(WorkerEndingWord(e.ending), c.workerWord);
    EXPECT_NE(PluginCause(e).find(c.pluginCause), std::string::npos) << PluginCause(e);
    EXPECT_LT(seconds, 5.0) << "the ending was not seen promptly";
    EXPECT_EQ(test::LeftoverProcesses(), 0);
}

INSTANTIATE_TEST_SUITE_P(Supervisor, EndingTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sim
