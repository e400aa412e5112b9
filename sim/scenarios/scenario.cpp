// The geometric rules every scenario must meet, wherever it came from.
#include "scenarios/scenario.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scenarios/world.h"  // PointInPolygon

namespace sim {

namespace {

double Cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool OnSegment(Vec2 a, Vec2 b, Vec2 p) {
    return std::fmin(a.x, b.x) <= p.x && p.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= p.y &&
           p.y <= std::fmax(a.y, b.y);
}

int Sign(double v) { return (v > 0) - (v < 0); }

// Whether the closed segments ab and cd share a point.
bool SegmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    const int d1 = Sign(Cross(c, d, a)), d2 = Sign(Cross(c, d, b));
    const int d3 = Sign(Cross(a, b, c)), d4 = Sign(Cross(a, b, d));
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) ||
           (d3 == 0 && OnSegment(a, b, c)) || (d4 == 0 && OnSegment(a, b, d));
}

// "" for a simple polygon with an area, else what is wrong with it: the
// contact and ray tests assume a rock has an inside and an outside.
std::string RockProblem(const Polygon& rock) {
    const auto& v = rock.vertices;
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = v[i], b = v[(i + 1) % n];
        if (a.x == b.x && a.y == b.y)
            return "vertex " + std::to_string((i + 1) % n) + " repeats vertex " + std::to_string(i);
    }
    double extent = 0;
    for (const Vec2& p : v)
        extent = std::fmax(extent, std::fmax(std::fabs(p.x - v[0].x), std::fabs(p.y - v[0].y)));
    const double flat = 1e-12 * extent * extent;
    bool line = true;
    for (size_t i = 2; i < n && line; ++i) line = std::fabs(Cross(v[0], v[1], v[i])) <= flat;
    if (line) return "its vertices lie on one line (it has no area)";
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = v[i], b = v[(i + 1) % n], c = v[(i + 2) % n];
        // Neighbouring edges meet at their shared vertex; they must not fold
        // back along each other.
        if (Cross(a, b, c) == 0 && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0)
            return "edges " + std::to_string(i) + " and " + std::to_string((i + 1) % n) +
                   " fold back along each other";
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (SegmentsMeet(a, b, v[j], v[(j + 1) % n]))
                return "edges " + std::to_string(i) + " and " + std::to_string(j) +
                       " cross or touch (a rock must be a simple polygon)";
        }
    }
    double area2 = 0;
    for (size_t i = 0; i < n; ++i) area2 += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
    if (!(std::fabs(area2) > flat)) return "it has no area";
    return "";
}

// True when every point of the pad's surface lies inside the rock, so no
// landing is possible.
bool CoversPad(const Polygon& rock, const Pad& pad) {
    constexpr int SAMPLES = 64;
    for (int k = 0; k <= SAMPLES; ++k) {
        const double x = pad.x0 + (pad.x1 - pad.x0) * k / SAMPLES;
        if (!PointInPolygon(rock, {x, pad.y + 1e-6})) return false;
    }
    return true;
}

}  // namespace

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

namespace {

// A limit as the error line shows it: "1000", "0.0001", "1e+06".
std::string Short(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Refuses a scenario with the first field found wrong, named in the
// message with the file (or the generator) it came from.
class FieldCheck {
public:
    explicit FieldCheck(const std::string& source) : source_(source) {}
    [[noreturn]] void Fail(const std::string& field, const std::string& problem) const {
        throw ScenarioError(source_ + ": field '" + field + "': " + problem);
    }

private:
    const std::string& source_;
};

std::string Indexed(const char* field, size_t i) {
    return std::string(field) + "[" + std::to_string(i) + "]";
}

// From the left edge of the world box to the right, strictly rising in x.
void CheckGround(const std::vector<Vec2>& g, const FieldCheck& check) {
    if (g.size() < 2) check.Fail("ground", "needs at least two points");
    if (g.front().x != WORLD_MIN)
        check.Fail("ground[0].x", "must be -300, the left edge of the world box");
    if (g.back().x != WORLD_MAX)
        check.Fail(Indexed("ground", g.size() - 1) + ".x",
                   "must be 800, the right edge of the world box");
    for (size_t i = 1; i < g.size(); ++i)
        if (!(g[i].x > g[i - 1].x))
            check.Fail(Indexed("ground", i) + ".x", "must be greater than the previous point's x");
    if (g.size() > MAX_GROUND_POINTS)
        check.Fail("ground", "more than " + std::to_string(MAX_GROUND_POINTS) + " points");
}

// Within the limits on their number and size, each a simple polygon.
void CheckRocks(const std::vector<Polygon>& rocks, const FieldCheck& check) {
    if (rocks.size() > MAX_ROCKS)
        check.Fail("rocks", "more than " + std::to_string(MAX_ROCKS) + " rocks");
    size_t rockVertices = 0;
    for (size_t i = 0; i < rocks.size(); ++i) {
        const std::string field = Indexed("rocks", i);
        const size_t n = rocks[i].vertices.size();
        if (n < 3) check.Fail(field, "a rock needs at least three vertices");
        if (n > MAX_ROCK_VERTICES)
            check.Fail(field, "more than " + std::to_string(MAX_ROCK_VERTICES) + " vertices");
        rockVertices += n;
        if (rockVertices > MAX_TOTAL_ROCK_VERTICES)
            check.Fail(field, "the rocks have more than " +
                                  std::to_string(MAX_TOTAL_ROCK_VERTICES) + " vertices together");
        const std::string problem = RockProblem(rocks[i]);
        if (!problem.empty()) check.Fail(field, problem);
    }
}

// Inside the world box, on flat ground at its height all the way across,
// and not covered by a rock.
void CheckPad(const Scenario& s, const FieldCheck& check) {
    const Pad& p = s.pad;
    if (!(p.x1 > p.x0)) check.Fail("pad.x1", "must be greater than pad.x0");
    if (p.x0 < WORLD_MIN || p.x1 > WORLD_MAX)
        check.Fail("pad.x0", "the pad must lie inside the world box");
    const double tolerance = 1e-9;
    bool flat = std::fabs(GroundHeightAt(s, p.x0) - p.y) <= tolerance &&
                std::fabs(GroundHeightAt(s, p.x1) - p.y) <= tolerance;
    for (const Vec2& v : s.ground)
        if (v.x > p.x0 && v.x < p.x1 && std::fabs(v.y - p.y) > tolerance) flat = false;
    if (!flat)
        check.Fail("pad.y",
                   "the pad is not on the ground (the ground is not flat at this height from "
                   "pad.x0 to pad.x1)");
    for (size_t i = 0; i < s.rocks.size(); ++i)
        if (CoversPad(s.rocks[i], p))
            check.Fail(Indexed("rocks", i), "the rock covers the whole pad");
}

// In the open air of the world box, moving and turned within the limits.
void CheckStart(const Scenario& s, const FieldCheck& check) {
    const Vec2 start{s.start.x, s.start.y};
    if (!(start.x > WORLD_MIN && start.x < WORLD_MAX && start.y > WORLD_MIN && start.y < WORLD_MAX))
        check.Fail("start", "the start lies outside the world box -300..800");
    if (start.y <= GroundHeightAt(s, start.x))
        check.Fail("start.y", "the start lies on or below the ground");
    for (size_t i = 0; i < s.rocks.size(); ++i)
        if (PointInPolygon(s.rocks[i], start))
            check.Fail("start", "the start lies inside " + Indexed("rocks", i));
    auto within = [&](const char* field, double v, double limit, const char* unit) {
        if (!(std::fabs(v) <= limit))
            check.Fail(field, "must lie within -" + Short(limit) + ".." + Short(limit) + unit);
    };
    within("start.vx", s.start.vx, MAX_START_SPEED, "");
    within("start.vy", s.start.vy, MAX_START_SPEED, "");
    within("start.angle", s.start.angle, MAX_START_ANGLE, " rad");
}

}  // namespace

void ValidateScenario(const Scenario& s, const std::string& source) {
    const FieldCheck check(source);
    CheckGround(s.ground, check);
    CheckRocks(s.rocks, check);
    CheckPad(s, check);
    CheckStart(s, check);
    ValidateRules(s.rules, source);
}

void ValidateRules(const Rules& r, const std::string& source, const std::string& limitName) {
    const FieldCheck check(source);
    if (!(r.timeStep >= MIN_TIME_STEP && r.timeStep <= MAX_TIME_STEP))
        check.Fail("rules.time_step",
                   "must lie within " + Short(MIN_TIME_STEP) + ".." + Short(MAX_TIME_STEP));
    if (!(r.timeLimit > 0 && r.timeLimit <= MAX_TIME_LIMIT))
        check.Fail(limitName, "must be positive and at most " + Short(MAX_TIME_LIMIT));
    if (r.timeLimit / r.timeStep > MAX_STEPS) check.Fail(limitName, "more than ten million steps");
    if (!(r.sensorRange > 0 && r.sensorRange <= MAX_SENSOR_RANGE))
        check.Fail("rules.sensor_range", "must be positive and at most " + Short(MAX_SENSOR_RANGE));
    if (!(r.maxLandingSpeed >= 0 && r.maxLandingSpeed <= MAX_LANDING_SPEED))
        check.Fail("rules.max_landing_speed", "must lie within 0.." + Short(MAX_LANDING_SPEED));
    if (!(r.maxTilt <= MAX_TILT))
        check.Fail("rules.max_tilt",
                   "must be at most " + Short(MAX_TILT) + " rad (negative: not judged)");
}

}  // namespace sim
