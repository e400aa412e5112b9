// The "walk" generator of seeded random scenarios.
#include "scenarios/scenario_random.h"

#include <random>
#include <string>
#include <vector>

#include "scenarios/world.h"  // PointInPolygon

namespace sim {

namespace {

// Uniform in [0, 1) from one 32-bit output: the same on every platform,
// unlike the standard distributions.
double Uniform(std::mt19937& gen) { return gen() * (1.0 / 4294967296.0); }
double Uniform(std::mt19937& gen, double lo, double hi) { return lo + (hi - lo) * Uniform(gen); }

// The ground's heights every `spacing` units: a random walk, folded back
// into 0..220, smoothed once.
std::vector<double> WalkHeights(std::mt19937& gen, int count) {
    const double roughness = Uniform(gen, 5.0, 35.0);
    std::vector<double> h(count);
    h[0] = Uniform(gen, 10.0, 100.0);
    for (int i = 1; i < count; ++i) {
        double v = h[i - 1] + Uniform(gen, -roughness, roughness);
        h[i] = v < 0.0 ? -v : (v > 220.0 ? 440.0 - v : v);
    }
    std::vector<double> smooth(h);
    for (int i = 1; i + 1 < count; ++i) smooth[i] = (h[i - 1] + 2.0 * h[i] + h[i + 1]) / 4.0;
    return smooth;
}

// The pad, and the ground flattened under it at the height of its centre.
void LayPad(std::mt19937& gen, const std::vector<Vec2>& raw, Scenario* s) {
    const double width = Uniform(gen, 25.0, 50.0);
    const double x0 = Uniform(gen, 0.0, 550.0);
    const double x1 = x0 + width;
    s->ground = raw;
    const double padY = GroundHeightAt(*s, (x0 + x1) / 2);
    s->ground.clear();
    for (const Vec2& v : raw) {
        if (v.x >= x0 - 5.0 && v.x <= x1 + 5.0) continue;
        if (v.x > x1 && (s->ground.empty() || s->ground.back().x < x0)) {
            s->ground.push_back({x0, padY});
            s->ground.push_back({x1, padY});
        }
        s->ground.push_back(v);
    }
    s->pad = {x0, x1, padY};
}

// The start: 100 to 300 units to either side of the pad, well above the
// ground.
LanderStart RandomStart(std::mt19937& gen, const Scenario& s) {
    const double centre = s.pad.CentreX();
    const double side = Uniform(gen) < 0.5 ? -1.0 : 1.0;
    double sx = centre + side * Uniform(gen, 100.0, 300.0);
    if (sx < WORLD_MIN + 50.0 || sx > WORLD_MAX - 50.0)
        sx = centre - side * Uniform(gen, 100.0, 300.0);
    double top = 0.0;
    for (double x = sx - 30.0; x <= sx + 30.0; x += 5.0) {
        const double g = GroundHeightAt(s, x);
        top = g > top ? g : top;
    }
    return {sx, top + Uniform(gen, 60.0, 160.0), Uniform(gen, -3.0, 3.0), Uniform(gen, -2.0, 0.0),
            0.0};
}

// Sometimes a boulder on the ground between the start and the pad.
void MaybeAddBoulder(std::mt19937& gen, Scenario* s) {
    if (!(Uniform(gen) < 0.5)) return;
    const double sx = s->start.x, x0 = s->pad.x0, x1 = s->pad.x1;
    const double lo = sx < x0 ? sx + 40.0 : x1 + 40.0;
    const double hi = sx < x0 ? x0 - 40.0 : sx - 40.0;
    if (!(hi > lo)) return;
    const double cx = Uniform(gen, lo, hi);
    const double r = Uniform(gen, 8.0, 20.0);
    const double cy = GroundHeightAt(*s, cx) + 0.4 * r;
    // A hexagon from fixed offsets (cos and sin of multiples of 60°).
    static const double ox[6] = {1.0, 0.5, -0.5, -1.0, -0.5, 0.5};
    static const double oy[6] = {0.0, 0.8660254037844386,  0.8660254037844386,
                                 0.0, -0.8660254037844386, -0.8660254037844386};
    Polygon rock;
    for (int i = 0; i < 6; ++i) rock.vertices.push_back({cx + r * ox[i], cy + r * oy[i]});
    if (!PointInPolygon(rock, {s->start.x, s->start.y})) s->rocks.push_back(rock);
}

}  // namespace

Scenario RandomWalkScenario(uint32_t seed) {
    // The draws happen in a fixed order; reordering them, even two that look
    // independent, changes every seeded scenario.
    std::mt19937 gen(seed);
    Scenario s;
    s.name = "seed " + std::to_string(seed);
    s.description = "Random terrain from seed " + std::to_string(seed) + ".";
    const double spacing = 25.0;
    const int count = static_cast<int>((WORLD_MAX - WORLD_MIN) / spacing) + 1;
    const std::vector<double> heights = WalkHeights(gen, count);
    std::vector<Vec2> raw;
    for (int i = 0; i < count; ++i) raw.push_back({WORLD_MIN + spacing * i, heights[i]});
    LayPad(gen, raw, &s);
    s.start = RandomStart(gen, s);
    MaybeAddBoulder(gen, &s);
    ValidateScenario(s, s.name);
    return s;
}

}  // namespace sim
