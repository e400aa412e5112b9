// Scenario geometry rules, the built-in scenarios and the seeded generator.
#include "scenario.h"

#include <cmath>
#include <random>

#include "world.h"

namespace sim {

double GroundHeightAt(const Scenario& s, double x) {
    const auto& g = s.ground;
    if (g.empty()) return -1e300;
    if (x <= g.front().x) return g.front().y;
    for (size_t i = 1; i < g.size(); ++i) {
        if (x <= g[i].x) {
            const double f = (x - g[i - 1].x) / (g[i].x - g[i - 1].x);
            return g[i - 1].y + f * (g[i].y - g[i - 1].y);
        }
    }
    return g.back().y;
}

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
    const World world(s);
    if (start.y <= GroundHeightAt(s, start.x))
        fail("start.y", "the start lies on or below the ground");
    for (size_t i = 0; i < s.rocks.size(); ++i)
        if (PointInPolygon(s.rocks[i], start))
            fail("start", "the start lies inside rocks[" + std::to_string(i) + "]");

    const Rules& r = s.rules;
    if (!(r.timeStep > 0)) fail("rules.time_step", "must be positive");
    if (!(r.timeLimit > 0)) fail("rules.time_limit", "must be positive");
    if (r.timeLimit / r.timeStep > 1e7) fail("rules.time_limit", "more than ten million steps");
    if (!(r.sensorRange > 0)) fail("rules.sensor_range", "must be positive");
    if (!(r.maxLandingSpeed >= 0)) fail("rules.max_landing_speed", "must not be negative");
}

namespace {

Scenario Make(const std::string& name, const std::string& description, std::vector<Vec2> ground,
              Pad pad, LanderStart start, std::vector<Polygon> rocks = {}) {
    Scenario s;
    s.name = name;
    s.description = description;
    s.ground = std::move(ground);
    s.pad = pad;
    s.start = start;
    s.rocks = std::move(rocks);
    ValidateScenario(s, "built-in scenario " + name);
    return s;
}

}  // namespace

std::vector<std::string> BuiltinScenarioNames() {
    return {"default", "flat", "hills", "canyon", "overhang", "cave", "cliff"};
}

bool IsBuiltinScenario(const std::string& name) {
    for (const std::string& n : BuiltinScenarioNames())
        if (n == name) return true;
    return false;
}

Scenario BuiltinScenario(const std::string& name) {
    if (name == "default")
        return Make("default",
                    "Rolling ground; the pad lies 240 units to the right, behind a hill.",
                    {{-300, 40},
                     {-100, 60},
                     {0, 50},
                     {60, 70},
                     {120, 45},
                     {180, 95},
                     {230, 60},
                     {280, 30},
                     {300, 30},
                     {340, 30},
                     {380, 60},
                     {450, 40},
                     {550, 85},
                     {650, 50},
                     {800, 60}},
                    {300, 340, 30}, {80, 160, 0, 0, 0});
    if (name == "flat")
        return Make("flat", "Flat ground; the pad lies 100 units to the right.",
                    {{-300, 0}, {190, 0}, {230, 0}, {800, 0}}, {190, 230, 0}, {110, 100, 0, 0, 0});
    if (name == "hills")
        return Make("hills", "Steep hills; the pad lies in a valley between two peaks.",
                    {{-300, 20},
                     {-50, 40},
                     {20, 110},
                     {80, 40},
                     {150, 160},
                     {210, 70},
                     {240, 50},
                     {270, 50},
                     {300, 140},
                     {360, 60},
                     {430, 180},
                     {520, 50},
                     {800, 30}},
                    {240, 270, 50}, {40, 220, 0, 0, 0});
    if (name == "canyon")
        return Make("canyon", "The pad lies at the bottom of a narrow canyon 140 units deep.",
                    {{-300, 150},
                     {150, 150},
                     {250, 150},
                     {285, 20},
                     {295, 10},
                     {325, 10},
                     {335, 20},
                     {365, 150},
                     {800, 150}},
                    {295, 325, 10}, {120, 230, 0, 0, 0});
    if (name == "overhang")
        return Make("overhang", "A rock roof hangs over the pad; the way in is from the left.",
                    {{-300, 20}, {280, 20}, {330, 20}, {350, 40}, {360, 120}, {800, 120}},
                    {280, 330, 20}, {120, 140, 0, 0, 0},
                    {{{{250, 55}, {345, 55}, {362, 110}, {355, 125}, {250, 65}}}});
    if (name == "cave")
        return Make("cave", "The pad lies inside a cave whose mouth opens to the left.",
                    {{-300, 10}, {340, 10}, {380, 10}, {500, 10}, {520, 160}, {800, 160}},
                    {340, 380, 10}, {150, 90, 0, 0, 0},
                    {{{{280, 45}, {520, 45}, {520, 160}, {280, 160}}}});
    if (name == "cliff")
        return Make("cliff",
                    "The pad lies on top of a sheer cliff, 130 units above the start's ground.",
                    {{-300, 20}, {250, 20}, {252, 150}, {280, 150}, {320, 150}, {800, 150}},
                    {280, 320, 150}, {100, 60, 0, 0, 0});
    throw ScenarioError("unknown scenario '" + name + "'");
}

namespace {

// Uniform in [0, 1) from one 32-bit output: the same on every platform,
// unlike the standard distributions.
double Uniform(std::mt19937& gen) { return gen() * (1.0 / 4294967296.0); }
double Uniform(std::mt19937& gen, double lo, double hi) { return lo + (hi - lo) * Uniform(gen); }

}  // namespace

Scenario RandomScenario(uint32_t seed) {
    std::mt19937 gen(seed);
    Scenario s;
    s.name = "seed " + std::to_string(seed);
    s.description = "Random terrain from seed " + std::to_string(seed) + ".";

    // Ground: a random walk sampled every 25 units, smoothed once.
    const double spacing = 25.0;
    const int count = static_cast<int>((WORLD_MAX - WORLD_MIN) / spacing) + 1;
    const double roughness = Uniform(gen, 5.0, 35.0);
    std::vector<double> h(count);
    h[0] = Uniform(gen, 10.0, 100.0);
    for (int i = 1; i < count; ++i) {
        double v = h[i - 1] + Uniform(gen, -roughness, roughness);
        h[i] = v < 0.0 ? -v : (v > 220.0 ? 440.0 - v : v);
    }
    std::vector<double> smooth(h);
    for (int i = 1; i + 1 < count; ++i) smooth[i] = (h[i - 1] + 2.0 * h[i] + h[i + 1]) / 4.0;

    // Pad: flatten the ground under it at the height of its centre.
    const double width = Uniform(gen, 25.0, 50.0);
    const double x0 = Uniform(gen, 0.0, 550.0);
    const double x1 = x0 + width;
    std::vector<Vec2> raw;
    for (int i = 0; i < count; ++i) raw.push_back({WORLD_MIN + spacing * i, smooth[i]});
    s.ground = raw;
    const double padY = GroundHeightAt(s, (x0 + x1) / 2);
    s.ground.clear();
    for (const Vec2& v : raw) {
        if (v.x >= x0 - 5.0 && v.x <= x1 + 5.0) continue;
        if (v.x > x1 && (s.ground.empty() || s.ground.back().x < x0)) {
            s.ground.push_back({x0, padY});
            s.ground.push_back({x1, padY});
        }
        s.ground.push_back(v);
    }
    s.pad = {x0, x1, padY};

    // Start: 100 to 300 units to either side of the pad, well above the ground.
    const double side = Uniform(gen) < 0.5 ? -1.0 : 1.0;
    double sx = (x0 + x1) / 2 + side * Uniform(gen, 100.0, 300.0);
    if (sx < WORLD_MIN + 50.0 || sx > WORLD_MAX - 50.0)
        sx = (x0 + x1) / 2 - side * Uniform(gen, 100.0, 300.0);
    double top = 0.0;
    for (double x = sx - 30.0; x <= sx + 30.0; x += 5.0) {
        const double g = GroundHeightAt(s, x);
        top = g > top ? g : top;
    }
    s.start = {sx, top + Uniform(gen, 60.0, 160.0), Uniform(gen, -3.0, 3.0),
               Uniform(gen, -2.0, 0.0), 0.0};

    // Sometimes a boulder on the ground between the start and the pad.
    if (Uniform(gen) < 0.5) {
        const double lo = sx < x0 ? sx + 40.0 : x1 + 40.0;
        const double hi = sx < x0 ? x0 - 40.0 : sx - 40.0;
        if (hi > lo) {
            const double cx = Uniform(gen, lo, hi);
            const double r = Uniform(gen, 8.0, 20.0);
            const double cy = GroundHeightAt(s, cx) + 0.4 * r;
            // A hexagon from fixed offsets (cos and sin of multiples of 60°).
            static const double ox[6] = {1.0, 0.5, -0.5, -1.0, -0.5, 0.5};
            static const double oy[6] = {0.0, 0.8660254037844386,  0.8660254037844386,
                                         0.0, -0.8660254037844386, -0.8660254037844386};
            Polygon rock;
            for (int i = 0; i < 6; ++i) rock.vertices.push_back({cx + r * ox[i], cy + r * oy[i]});
            if (!PointInPolygon(rock, {s.start.x, s.start.y})) s.rocks.push_back(rock);
        }
    }
    ValidateScenario(s, s.name);
    return s;
}

}  // namespace sim
