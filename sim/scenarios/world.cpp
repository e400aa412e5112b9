/*
 * Turns a scenario into one flat list of straight edges when a World is built, then answers rays,
 * sensor readings and swept moves by testing every edge and keeping the nearest hit. Testing a
 * single point goes another way: it reads the stored scenario, comparing with the ground height
 * and then counting crossings of rock outlines.
 */
#include "scenarios/world.h"

#include <cmath>
#include <limits>

namespace sim {

namespace {

double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
Vec2 Sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

// Intersection of p + t·d with the segment a..b: smallest t ≥ 0 within
// [0, tMax] where the segment parameter lies in [0, 1] (ends included, so a
// ray through a corner hits). Collinear overlaps give the nearer end.
bool Intersect(Vec2 p, Vec2 d, Vec2 a, Vec2 b, double tMax, double* tOut) {
    const Vec2 e = Sub(b, a);
    const Vec2 ap = Sub(a, p);
    const double denom = Cross(d, e);
    if (denom == 0.0) {
        if (Cross(ap, d) != 0.0) return false;  // parallel, apart
        // Collinear: project both ends onto the ray.
        const double dd = d.x * d.x + d.y * d.y;
        // A zero direction makes both cross products zero too, so it gets this far and would
        // divide by zero below.
        if (dd == 0.0) return false;
        double t0 = (ap.x * d.x + ap.y * d.y) / dd;
        const Vec2 bp = Sub(b, p);
        double t1 = (bp.x * d.x + bp.y * d.y) / dd;
        if (t0 > t1) std::swap(t0, t1);
        if (t1 < 0.0 || t0 > tMax) return false;
        *tOut = t0 < 0.0 ? 0.0 : t0;
        return true;
    }
    // Crossing p + t·d = a + u·e with e removes u, and with d removes t. From (0, 10) along (0,
    // -1) to the segment (-5, 0)..(5, 0), denom is 10, t = 100 / 10 = 10 and u = 5 / 10 = 0.5: a
    // hit.
    const double t = Cross(ap, e) / denom;
    const double u = Cross(ap, d) / denom;
    if (t < 0.0 || t > tMax || u < 0.0 || u > 1.0) return false;
    *tOut = t;
    return true;
}

}  // namespace

const std::array<Vec2, 8>& SensorDirections() {
    static const double s = 0.70710677f;  // √2/2 rounded to float
    static const std::array<Vec2, 8> dirs = {{
        {-s, s},
        {0, 1},
        {s, s},
        {-1, 0},
        {1, 0},
        {-s, -s},
        {0, -1},
        {s, -s},
    }};
    return dirs;
}

World::World(const Scenario& scenario) : scenario_(scenario) {
    for (size_t i = 0; i + 1 < scenario.ground.size(); ++i)
        edges_.push_back({scenario.ground[i], scenario.ground[i + 1], Surface::Ground});
    for (const Polygon& rock : scenario.rocks) {
        const size_t n = rock.vertices.size();
        for (size_t i = 0; i < n; ++i)
            edges_.push_back({rock.vertices[i], rock.vertices[(i + 1) % n], Surface::Rock});
    }
}

double World::CastRay(Vec2 origin, Vec2 dir, double range) const {
    double best = range;
    // The best hit so far serves as tMax, so farther edges are rejected. t counts multiples of
    // dir, a distance only when dir has length 1.
    for (const Edge& e : edges_) {
        double t;
        if (Intersect(origin, dir, e.a, e.b, best, &t)) best = t;
    }
    return best;
}

std::array<float, 8> World::SensorReadings(Vec2 position, double range) const {
    std::array<float, 8> readings{};
    const auto& dirs = SensorDirections();
    for (size_t i = 0; i < dirs.size(); ++i)
        readings[i] = static_cast<float>(CastRay(position, dirs[i], range));
    return readings;
}

Contact World::Sweep(Vec2 p0, Vec2 p1) const {
    Contact c;
    const Vec2 d = Sub(p1, p0);
    if (d.x == 0.0 && d.y == 0.0) {
        // No motion: only a start already on or in the terrain touches.
        if (InsideTerrain(p0)) {
            c.hit = true;
            c.point = p0;
            c.surface = p0.y <= GroundHeightAt(scenario_, p0.x) ? Surface::Ground : Surface::Rock;
        }
        return c;
    }
    // Infinity, not 1, so that a hit exactly at p1 (t = 1) still passes t < best.
    double best = std::numeric_limits<double>::infinity();
    for (const Edge& e : edges_) {
        double t;
        if (Intersect(p0, d, e.a, e.b, 1.0, &t) && t < best) {
            best = t;
            c.surface = e.surface;
            c.edge = e;
        }
    }
    if (best <= 1.0) {
        c.hit = true;
        c.fraction = best;
        c.point = {p0.x + d.x * best, p0.y + d.y * best};
    }
    return c;
}

bool PointInPolygon(const Polygon& polygon, Vec2 p) {
    bool inside = false;
    const auto& v = polygon.vertices;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        // An end level with p counts as not above it, so a vertex between a lower and a higher
        // edge gives one crossing. Level edges are skipped, which keeps the divisor below from
        // being zero.
        if ((v[i].y > p.y) != (v[j].y > p.y)) {
            const double x = v[j].x + (p.y - v[j].y) * (v[i].x - v[j].x) / (v[i].y - v[j].y);
            if (p.x < x) inside = !inside;
        }
    }
    return inside;
}

bool World::InsideTerrain(Vec2 p) const {
    if (p.y <= GroundHeightAt(scenario_, p.x)) return true;
    for (const Polygon& rock : scenario_.rocks)
        if (PointInPolygon(rock, p)) return true;
    return false;
}

}  // namespace sim
