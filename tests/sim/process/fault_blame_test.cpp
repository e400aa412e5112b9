// Whose fault a failed flight process was: a crash, hang or exit while the
// plug-in runs is the plug-in's, named with its call and step; the same in
// the host's own work (stepping the world, rendering an output) is
// lander-sim's internal error, never the plug-in's.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "flight/flight.h"
#include "process/isolation.h"

namespace sim {
namespace {

enum class Fault { Crash, Hang, Exit };

struct BlameCase {
    const char* name;
    FlightProgress::Call call;
    Fault fault;
    bool internal;
    const char* where;
};

const BlameCase BLAME_CASES[] = {
    {"crash_in_tick", FlightProgress::TICK, Fault::Crash, false, "in Tick at step 7"},
    {"hang_in_tick", FlightProgress::TICK, Fault::Hang, false, "in Tick at step 7"},
    {"exit_in_init", FlightProgress::INIT, Fault::Exit, false, "in Init"},
    {"crash_while_flying", FlightProgress::HOST_FLIGHT, Fault::Crash, true, "while flying step 7"},
    {"crash_in_picture", FlightProgress::HOST_PICTURE, Fault::Crash, true,
     "while rendering the picture"},
    {"hang_in_picture", FlightProgress::HOST_PICTURE, Fault::Hang, true,
     "while rendering the picture"},
    {"crash_in_page", FlightProgress::HOST_PAGE, Fault::Crash, true,
     "while rendering the replay page"},
    {"exit_in_report", FlightProgress::HOST_REPORT, Fault::Exit, true, "while writing the report"},
    {"crash_in_trace", FlightProgress::HOST_TRACE, Fault::Crash, true, "while writing the trace"},
};

// The case's name, not its bytes, in a failure message and in CTest's list.
void PrintTo(const BlameCase& c, std::ostream* os) { *os << c.name; }

class BlameTest : public ::testing::TestWithParam<BlameCase> {};

TEST_P(BlameTest, FaultIsNamedWhereItHappened) {
    const BlameCase& c = GetParam();
    const IsolatedRun run = RunIsolated(
        [&](FlightProgress& progress) {
            progress.step = 7;
            progress.call = c.call;
            switch (c.fault) {
                case Fault::Crash:
                    raise(SIGSEGV);
                    break;
                case Fault::Hang:
                    for (;;) pause();
                case Fault::Exit:
                    _exit(3);
            }
            return std::string("unreachable");
        },
        0.5);
    ASSERT_FALSE(run.completed);
    EXPECT_EQ(run.internal, c.internal);
    EXPECT_EQ(run.where, c.where);
    const std::string message = FailureMessage(run, "x.so", "scenario flat");
    if (c.internal) {
        EXPECT_EQ(run.kind, "internal");
        EXPECT_EQ(message.rfind("internal error " + std::string(c.where) + ": ", 0), 0u) << message;
        EXPECT_NE(message.find("please report"), std::string::npos) << message;
        EXPECT_EQ(message.find("plug-in"), std::string::npos) << message;
        EXPECT_EQ(message.find("ended the process"), std::string::npos) << message;
    } else {
        EXPECT_NE(run.kind, "internal");
        EXPECT_EQ(message.rfind("x.so: the plug-in ", 0), 0u) << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Isolation, BlameTest, ::testing::ValuesIn(BLAME_CASES),
                         [](const ::testing::TestParamInfo<BlameCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sim
