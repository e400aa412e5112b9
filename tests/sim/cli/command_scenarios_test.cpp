// --print-scenario: the scenario in its file format, editable by hand and
// read back as the same scenario.
#include <gtest/gtest.h>

#include <string>

#include "command_line.h"
#include "scenarios/scenario_json.h"

namespace {

using sim_test::CommandLine;
using sim_test::SimRun;

// The printed scenario keeps the file format's field order, puts each point
// on one line, and reads back as the same scenario.
TEST_F(CommandLine, PrintedScenarioIsEditableAndReadsBack) {
    const SimRun r = Sim("--print-scenario --scenario overhang");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t at = 0;
    for (const char* key : {"\"name\"", "\"description\"", "\"ground\"", "\"rocks\"", "\"pad\"",
                            "\"start\"", "\"rules\""}) {
        const size_t next = r.out.find(key);
        ASSERT_NE(next, std::string::npos) << key;
        EXPECT_GT(next, at) << key << " out of order:\n" << r.out;
        at = next;
    }
    EXPECT_NE(r.out.find("\n    [-300.0, 20.0],\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"pad\": {\"x0\": 280.0, \"x1\": 330.0, \"y\": 20.0},"),
              std::string::npos);
    const sim::Scenario back = sim::ParseScenario(r.out, "printed");
    EXPECT_EQ(sim::ScenarioToJson(back), r.out);
}

}  // namespace
