/*
 * Checks ray casts, sensor readings, swept contacts and point-in-terrain queries against a small
 * world whose distances can be worked out by hand. The fixture builds that world afresh for each
 * test, and the tests only query it. The ray and sweep tests walk tables of labelled cases, so a
 * failure names the geometry that broke.
 */
#include "scenarios/world.h"

#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace sim {
namespace {

// Flat ground at y = 0, a square rock from (10, 10) to (20, 20) and a thin
// plate 0.1 thick at y = 50.
Scenario RockyFlat() {
    Scenario s = test::FlatScenario(120, 50);
    s.rocks = {Polygon{{{10, 10}, {20, 10}, {20, 20}, {10, 20}}},
               Polygon{{{-50, 50}, {-30, 50}, {-30, 50.1}, {-50, 50.1}}}};
    return s;
}

class WorldTest : public ::testing::Test {
protected:
    World world_{RockyFlat()};
};

TEST_F(WorldTest, RayCastsAgainstHandMadeGeometry) {
    struct Case {
        const char* what;
        Vec2 origin, dir;
        double range, expected;
    };
    // A ray that meets nothing returns its range, so a hit exactly at the range and a miss give
    // the same number. Results count in multiples of dir, which need not have length 1: from (4,
    // 4) along (1, 1) the corner (10, 10) is at 6, not 8.49.
    const Case cases[] = {
        {"down onto the rock's top", {15, 30}, {0, -1}, 100, 10},
        {"right onto the rock's left face", {0, 15}, {1, 0}, 100, 10},
        {"left onto the rock's right face", {30, 15}, {-1, 0}, 100, 10},
        {"down onto the ground", {50, 42}, {0, -1}, 100, 42},
        {"diagonal exactly onto a corner", {4, 4}, {1, 1}, 100, 6},
        {"diagonal onto the far corner from above", {26, 26}, {-1, -1}, 100, 6},
        {"along the top edge: hits its corner", {0, 20}, {1, 0}, 100, 10},
        {"just above the top edge: misses", {0, 20.001}, {1, 0}, 100, 100},
        {"just past the corner: misses the rock, hits the ground", {20.001, 30}, {0, -1}, 100, 30},
        {"up into open sky", {15, 30}, {0, 1}, 100, 100},
        {"ground exactly at the range", {60, 100}, {0, -1}, 100, 100},
        {"ground just outside the range", {60, 100.5}, {0, -1}, 100, 100},
        {"ground just inside the range", {60, 99.5}, {0, -1}, 100, 99.5},
        {"short range stops early", {15, 30}, {0, -1}, 5, 5},
        {"starting on the surface reads 0", {15, 20}, {0, -1}, 100, 0},
        {"thin plate from below", {-40, 20}, {0, 1}, 100, 30},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(world_.CastRay(c.origin, c.dir, c.range), c.expected) << c.what;
}

TEST_F(WorldTest, SensorsLookInTheEightFixedDirections) {
    // From x = 160 with range 100 the rocks, which end at x = 20, are out of reach.
    const std::array<float, 8> r = world_.SensorReadings({160, 50}, 100);
    const float s = 0.70710677f;
    // Up and sideways see nothing; down sees the ground at 50, the lower
    // diagonals at 50 / s along the plug-in's own direction vector.
    for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(r[i], 100.0f) << "sensor " << i;
    EXPECT_EQ(r[6], 50.0f);
    // The comparison is exact, so the expected value is divided in double and rounded to float
    // once, to about 70.7107.
    EXPECT_EQ(r[5], static_cast<float>(50.0 / static_cast<double>(s)));
    EXPECT_EQ(r[7], r[5]);
    // Left of the square rock: sensor 4 (+x) meets its face.
    EXPECT_EQ(world_.SensorReadings({5, 15}, 100)[4], 5.0f);
    // The plug-in rebuilds the hit point as p + d·r; it must land on the ground.
    const Vec2 d = SensorDirections()[5];
    EXPECT_NEAR(50 + d.y * r[5], 0.0, 1e-5);
}

TEST_F(WorldTest, SweptContactFindsThinTerrainBetweenTheStepsEnds) {
    struct Case {
        const char* what;
        Vec2 p0, p1;
        bool hit;
        double fraction;
        Surface surface;
    };
    // In the first two cases neither end of the step lies in terrain, so testing the end points
    // alone would miss the hit. The fraction is the part of the step flown before contact:
    // entering the square rock at x = 10 on the way from 0 to 40 gives 10 / 40 = 0.25.
    const Case cases[] = {
        {"fast fall through a thin plate",
         {-40, 60},
         {-40, 40},
         true,
         (60 - 50.1) / 20,
         Surface::Rock},
        {"fast sideways pass through the square rock",
         {0, 15},
         {40, 15},
         true,
         0.25,
         Surface::Rock},
        {"ends exactly on the ground", {60, 10}, {60, 0}, true, 1.0, Surface::Ground},
        {"ends below the ground", {60, 10}, {60, -10}, true, 0.5, Surface::Ground},
        {"free motion", {60, 10}, {70, 20}, false, 0, Surface::Ground},
        {"passes just beside the plate", {-29.99, 60}, {-29.99, 40}, false, 0, Surface::Ground},
    };
    for (const Case& c : cases) {
        const Contact k = world_.Sweep(c.p0, c.p1);
        EXPECT_EQ(k.hit, c.hit) << c.what;
        // Fraction and surface are compared only for a hit; in the rows without one they are
        // fillers.
        if (!c.hit || !k.hit) continue;
        EXPECT_NEAR(k.fraction, c.fraction, 1e-12) << c.what;
        EXPECT_EQ(k.surface, c.surface) << c.what;
    }
}

// The ground line itself counts as inside, while 0.001 above it is already free.
TEST_F(WorldTest, InsideTerrainCoversGroundAndRocks) {
    EXPECT_TRUE(world_.InsideTerrain({60, -1}));
    EXPECT_TRUE(world_.InsideTerrain({60, 0}));
    EXPECT_TRUE(world_.InsideTerrain({15, 15}));
    EXPECT_FALSE(world_.InsideTerrain({25, 15}));
    EXPECT_FALSE(world_.InsideTerrain({60, 0.001}));
}

}  // namespace
}  // namespace sim
