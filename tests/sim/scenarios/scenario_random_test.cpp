// The seeded random-walk terrain: the same world for the same seed, every
// one valid, and its figures pinned on every platform.
#include "scenarios/scenario_random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scenarios/scenario_json.h"

namespace sim {
namespace {

TEST(RandomWalkScenarios, SameSeedSameWorldAndEveryOneValid) {
    EXPECT_EQ(ScenarioToJson(RandomWalkScenario(42)), ScenarioToJson(RandomWalkScenario(42)));
    EXPECT_NE(ScenarioToJson(RandomWalkScenario(42)), ScenarioToJson(RandomWalkScenario(43)));
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        const Scenario s = RandomWalkScenario(seed);  // validates itself
        ASSERT_NO_THROW(ValidateScenario(ParseScenario(ScenarioToJson(s), s.name), s.name)) << seed;
    }
}

TEST(RandomWalkScenarios, GeneratorIsPinnedAcrossPlatforms) {
    // The generator uses only the fully specified mt19937 and basic
    // arithmetic, so these figures hold on every platform and compiler; a
    // change here changes every seeded scenario.
    const Scenario s = RandomWalkScenario(1);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %.17g %zu", s.pad.x0, s.pad.x1, s.pad.y,
                  s.start.x, s.start.y, s.ground.size());
    EXPECT_STREQ(buf,
                 "284.98390152817592 327.2919669514522 64.246390601172877 579.14198330254294 "
                 "210.69532369228017 45");
}

}  // namespace
}  // namespace sim
