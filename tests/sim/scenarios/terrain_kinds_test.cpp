// The seeded terrain kinds and the hard generator: every seed valid and
// landable, each kind with its feature, the seeds spanning kinds, pads and
// starts, the content pinned; the generator names checked.
#include "scenarios/terrain_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "scenarios/free_way.h"
#include "scenarios/scenario_json.h"
#include "scenarios/scenario_random.h"
#include "scenarios/world.h"

namespace sim {
namespace {

// Distance along the ray straight up from (x, y) to the first terrain, or
// `range` when none.
double Headroom(const Scenario& s, double x, double y, double range) {
    return World(s).CastRay({x, y + 0.5}, {0, 1}, range);
}

bool HasVerticalStep(const Scenario& s, double height) {
    for (size_t i = 1; i < s.ground.size(); ++i)
        if (s.ground[i].x - s.ground[i - 1].x <= 0.5 &&
            std::fabs(s.ground[i].y - s.ground[i - 1].y) >= height)
            return true;
    return false;
}

// Every scenario of every generator name, over many seeds: valid by the
// scenario rules after a trip through the file format, landable, with the
// pad, start and time limit inside their ranges.
TEST(HardTerrain, ManySeedsAreValidAndLandable) {
    std::vector<std::string> names = TerrainKindNames();
    names.push_back("hard");
    for (const std::string& generator : names) {
        const uint32_t seeds = generator == "hard" ? 1500 : 250;
        for (uint32_t seed = 0; seed < seeds; ++seed) {
            const Scenario s = GeneratedScenario(generator, seed);
            SCOPED_TRACE(generator + " seed " + std::to_string(seed));
            ASSERT_NO_THROW(ValidateScenario(ParseScenario(ScenarioToJson(s), s.name), s.name));
            ASSERT_EQ(WhyNotLandable(s), "");
            const double width = s.pad.x1 - s.pad.x0;
            EXPECT_GE(width, 12.0);
            EXPECT_LE(width, 70.0);
            EXPECT_GE(std::fabs(s.start.x - s.pad.CentreX()), 20.0 - 1e-9);
            EXPECT_EQ(s.rules.timeLimit, HARD_TIME_LIMIT);
            for (const Polygon& rock : s.rocks)
                for (const Vec2& v : rock.vertices) {
                    EXPECT_TRUE(v.x >= WORLD_MIN && v.x <= WORLD_MAX);
                    EXPECT_TRUE(v.y >= WORLD_MIN && v.y <= WORLD_MAX);
                }
        }
    }
}

// Each kind makes the ground it is named for.
TEST(HardTerrain, EachKindHasItsFeature) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Scenario cave = HardScenario(seed, TerrainKind::Cave);
        EXPECT_LT(Headroom(cave, cave.pad.CentreX(), cave.pad.y, 100), 100) << "no roof";
        // The ledge juts from the wall beside one end of the pad.
        const Scenario ledge = HardScenario(seed, TerrainKind::Overhang);
        EXPECT_TRUE(Headroom(ledge, ledge.pad.x0 + 0.5, ledge.pad.y, 100) < 100 ||
                    Headroom(ledge, ledge.pad.x1 - 0.5, ledge.pad.y, 100) < 100);
        EXPECT_TRUE(HasVerticalStep(ledge, 30));
        EXPECT_TRUE(HasVerticalStep(HardScenario(seed, TerrainKind::Cliffs), 30));
        const Scenario flat = HardScenario(seed, TerrainKind::Flat);
        double lo = 1e9, hi = -1e9;
        for (const Vec2& v : flat.ground) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
        EXPECT_LE(hi - lo, 6.0);
    }
}

// Across seeds the hard generator covers every kind, narrow and wide pads,
// and near and far starts.
TEST(HardTerrain, SeedsSpanKindsPadsAndStarts) {
    std::set<TerrainKind> kinds;
    int narrow = 0, wide = 0, near = 0, far = 0;
    const int seeds = 600;
    for (uint32_t seed = 0; seed < seeds; ++seed) {
        kinds.insert(HardTerrainKind(seed));
        const Scenario s = HardScenario(seed);
        const double width = s.pad.x1 - s.pad.x0;
        const double distance = std::fabs(s.start.x - s.pad.CentreX());
        narrow += width < 20;
        wide += width > 40;
        near += distance < 100;
        far += distance > 300;
    }
    EXPECT_EQ(kinds.size(), TerrainKindNames().size());
    for (int count : {narrow, wide, near, far}) EXPECT_GT(count, seeds / 10);
}

TEST(HardTerrain, SameSeedSameWorldAndTheKindNameAgrees) {
    for (uint32_t seed : {0u, 1u, 77u, 4294967295u}) {
        const Scenario s = HardScenario(seed);
        EXPECT_EQ(ScenarioToJson(s), ScenarioToJson(HardScenario(seed)));
        EXPECT_EQ(ScenarioToJson(s),
                  ScenarioToJson(GeneratedScenario(TerrainKindName(HardTerrainKind(seed)), seed)));
        EXPECT_NE(ScenarioToJson(s), ScenarioToJson(HardScenario(seed + 1)));
    }
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The scenario's content with the keys sorted and two-space indents, whatever
// layout the file form prints it in, so the pinned hash follows the terrain
// and not the printer.
std::string CanonicalJson(const Scenario& s) {
    return nlohmann::json::parse(ScenarioToJson(s)).dump(2) + "\n";
}

// Only the fully specified mt19937 and basic arithmetic go into the hard
// terrain, so these hashes of its content hold on every platform; a change
// here changes every hard scenario and the figures measured on them.
TEST(HardTerrain, GeneratorIsPinned) {
    std::string all;
    for (uint32_t seed = 1; seed <= 60; ++seed) all += CanonicalJson(HardScenario(seed));
    EXPECT_EQ(Fnv1a(all), 0x03a9500918a8906dull) << "hash is now 0x" << std::hex << Fnv1a(all);
}

TEST(Generators, WalkIsTheOriginalGeneratorAndNamesAreChecked) {
    for (uint32_t seed : {1u, 2u, 400u})
        EXPECT_EQ(ScenarioToJson(GeneratedScenario("walk", seed)),
                  ScenarioToJson(RandomWalkScenario(seed)));
    for (const std::string& name : GeneratorNames()) EXPECT_TRUE(IsGeneratorName(name)) << name;
    EXPECT_FALSE(IsGeneratorName("Walk"));
    try {
        GeneratedScenario("maze", 1);
        ADD_FAILURE() << "an unknown generator was accepted";
    } catch (const ScenarioError& e) {
        EXPECT_STREQ(e.what(),
                     "unknown generator 'maze' (known: walk, hard, flat, hills, cliffs, overhang, "
                     "cave, mixed)");
    }
}

}  // namespace
}  // namespace sim
