// The geometric rules every scenario must meet, wherever it came from.
#include "scenario.h"

#include <cmath>

#include "world.h"  // PointInPolygon

namespace sim {

// Finds the first segment whose right end is at or past x and interpolates along it; beyond either
// end the height of the outermost point carries on. The points must ascend strictly in x, or a
// segment could have zero width and the division would fail.
double GroundHeightAt(const Scenario& s, double x) {
    const auto& g = s.ground;
    // Without ground, the height is so low that any ordinary point lies above it.
    if (g.empty()) return -1e300;
    if (x <= g.front().x) return g.front().y;
    for (size_t i = 1; i < g.size(); ++i) {
        if (x <= g[i].x) {
            // On the segment (230, 60) to (280, 30), x = 240 gives f = 0.2 and a height of 60 -
            // 0.2 * 30 = 54.
            const double f = (x - g[i - 1].x) / (g[i].x - g[i - 1].x);
            return g[i - 1].y + f * (g[i].y - g[i - 1].y);
        }
    }
    return g.back().y;
}

// Throws at the first rule broken. The order matters: the size test comes before front() and
// back(), and the ascending test before GroundHeightAt, which divides by the distance between
// neighbouring points.
void ValidateScenario(const Scenario& s, const std::string& source) {
    auto fail = [&](const std::string& field, const std::string& problem) {
        throw ScenarioError(source + ": field '" + field + "': " + problem);
    };
    const auto& g = s.ground;
    if (g.size() < 2) fail("ground", "needs at least two points");
    if (g.front().x != WORLD_MIN)
        fail("ground[0].x", "must be -300, the left edge of the world box");
    if (g.back().x != WORLD_MAX)
        fail("ground[" + std::to_string(g.size() - 1) + "].x",
             "must be 800, the right edge of the world box");
    // The negated comparison also rejects NaN, which a plain <= would let through; the same form
    // is used for several limits below.
    for (size_t i = 1; i < g.size(); ++i)
        if (!(g[i].x > g[i - 1].x))
            fail("ground[" + std::to_string(i) + "].x",
                 "must be greater than the previous point's x");
    for (size_t i = 0; i < s.rocks.size(); ++i)
        if (s.rocks[i].vertices.size() < 3)
            fail("rocks[" + std::to_string(i) + "]", "a rock needs at least three vertices");

    const Pad& p = s.pad;
    if (!(p.x1 > p.x0)) fail("pad.x1", "must be greater than pad.x0");
    if (p.x0 < WORLD_MIN || p.x1 > WORLD_MAX)
        fail("pad.x0", "the pad must lie inside the world box");
    // On the ground: flat ground at the pad's height all the way across it.
    const double tolerance = 1e-9;
    // Ground is straight between points, so checking both pad ends and every ground point strictly
    // between them covers the whole width.
    bool flat = std::fabs(GroundHeightAt(s, p.x0) - p.y) <= tolerance &&
                std::fabs(GroundHeightAt(s, p.x1) - p.y) <= tolerance;
    for (const Vec2& v : g)
        if (v.x > p.x0 && v.x < p.x1 && std::fabs(v.y - p.y) > tolerance) flat = false;
    if (!flat)
        fail("pad.y",
             "the pad is not on the ground (the ground is not flat at this height from pad.x0 to "
             "pad.x1)");

    const Vec2 start{s.start.x, s.start.y};
    if (!(start.x > WORLD_MIN && start.x < WORLD_MAX && start.y > WORLD_MIN && start.y < WORLD_MAX))
        fail("start", "the start lies outside the world box -300..800");
    if (start.y <= GroundHeightAt(s, start.x))
        fail("start.y", "the start lies on or below the ground");
    for (size_t i = 0; i < s.rocks.size(); ++i)
        if (PointInPolygon(s.rocks[i], start))
            fail("start", "the start lies inside rocks[" + std::to_string(i) + "]");

    const Rules& r = s.rules;
    if (!(r.timeStep > 0)) fail("rules.time_step", "must be positive");
    if (!(r.timeLimit > 0)) fail("rules.time_limit", "must be positive");
    // The division relies on the time step having just been found positive. A limit of 100 with a
    // step of 0.01 makes 10000 steps.
    if (r.timeLimit / r.timeStep > 1e7) fail("rules.time_limit", "more than ten million steps");
    if (!(r.sensorRange > 0)) fail("rules.sensor_range", "must be positive");
    if (!(r.maxLandingSpeed >= 0)) fail("rules.max_landing_speed", "must not be negative");
}

}  // namespace sim
