// The built-in scenarios: every one valid and the same after a trip through
// the file format, "default" first, an unknown name refused.
#include "scenarios/builtin_scenarios.h"

#include <gtest/gtest.h>

#include <string>

#include "scenarios/scenario_json.h"

namespace sim {
namespace {

TEST(BuiltinScenarios, AllAreValidAndRoundTripThroughJson) {
    for (const std::string& name : BuiltinScenarioNames()) {
        SCOPED_TRACE(name);
        const Scenario s = BuiltinScenario(name);
        const Scenario again = ParseScenario(ScenarioToJson(s), name);
        EXPECT_EQ(ScenarioToJson(again), ScenarioToJson(s));
    }
    EXPECT_EQ(BuiltinScenarioNames().front(), "default");
    EXPECT_THROW(BuiltinScenario("nowhere"), ScenarioError);
}

}  // namespace
}  // namespace sim
