/*
 * Lays a square grid over the world box, blocks each cell whose centre is in terrain or too near
 * to it, and floods the free cells from the start until one lies in the air over the pad.
 * WhyNotLandable tests the terrain edges against that air exactly, before it builds the grid, and
 * returns the first reason it finds. The grid looks at cell centres alone, so its answer is only
 * as fine as the cell size.
 */
#include "scenarios/free_way.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "scenarios/world.h"

namespace sim {

namespace {

// Projects p onto the edge's line and clamps the position t to the ends, so a point beyond an end
// is measured to that end. An edge of zero length keeps t at 0 and gives the distance to its one
// point. The result stays squared, so callers compare it with a squared distance.
double SquaredDistanceToSegment(Vec2 p, const Edge& e) {
    const double ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
    const double px = p.x - e.a.x, py = p.y - e.a.y;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? (px * ex + py * ey) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = px - t * ex, dy = py - t * ey;
    return dx * dx + dy * dy;
}

// True when the segment meets the closed box [x0, x1] × [y0, y1]
// (Liang–Barsky clipping).
bool SegmentMeetsBox(const Edge& e, double x0, double x1, double y0, double y1) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    // One entry for each side of the box: left, right, bottom, top. A negative p enters through
    // that side and raises t0, a positive one leaves and lowers t1. From (0,0) to (10,0) with the
    // box 2..4 by -1..1, t0 becomes 0.2 and t1 0.4, so they meet.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {e.a.x - x0, x1 - e.a.x, e.a.y - y0, y1 - e.a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: no crossing to compute, and a negative q means the whole segment
        // lies outside it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

// Cells of the search: blocked where the cell's centre is inside terrain or
// nearer than the clearance to a surface or to the edge of the world box.
class FreeSpace {
public:
    FreeSpace(const Scenario& s, const World& world, const FreeWayOptions& o)
        : cell_(o.cell),
          n_(static_cast<int>(std::ceil((WORLD_MAX - WORLD_MIN) / o.cell))),
          blocked_(static_cast<size_t>(n_) * n_, 0) {
        const double c = o.clearance;
        for (int i = 0; i < n_; ++i) {
            const double x = Centre(i);
            const double ground = GroundHeightAt(s, x);
            for (int j = 0; j < n_; ++j) {
                const double y = Centre(j);
                if (y <= ground || x - WORLD_MIN < c || WORLD_MAX - x < c || y - WORLD_MIN < c ||
                    WORLD_MAX - y < c)
                    Block(i, j);
            }
        }
        // The edge pass below blocks only a band along each edge, so the inside of a large rock
        // has to be filled here. The bounding box keeps the polygon test to cells near the rock.
        for (const Polygon& rock : s.rocks) {
            double lo[2] = {WORLD_MAX, WORLD_MAX}, hi[2] = {WORLD_MIN, WORLD_MIN};
            for (const Vec2& v : rock.vertices) {
                lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
                lo[1] = std::min(lo[1], v.y), hi[1] = std::max(hi[1], v.y);
            }
            ForCellsIn(lo[0], hi[0], lo[1], hi[1], [&](int i, int j) {
                if (PointInPolygon(rock, {Centre(i), Centre(j)})) Block(i, j);
            });
        }
        for (const Edge& e : world.Edges()) {
            ForCellsIn(std::min(e.a.x, e.b.x) - c, std::max(e.a.x, e.b.x) + c,
                       std::min(e.a.y, e.b.y) - c, std::max(e.a.y, e.b.y) + c, [&](int i, int j) {
                           // Strictly less, so a centre at exactly the clearance stays free. The
                           // box around the edge is grown by c on each side to take in the cells
                           // this can reach.
                           if (SquaredDistanceToSegment({Centre(i), Centre(j)}, e) < c * c)
                               Block(i, j);
                       });
        }
    }

    int Size() const { return n_; }
    double Centre(int i) const { return WORLD_MIN + (i + 0.5) * cell_; }
    // Clamped to the grid, so boxes grown past the world's edge still give valid indices.
    int IndexOf(double v) const {
        return std::clamp(static_cast<int>(std::floor((v - WORLD_MIN) / cell_)), 0, n_ - 1);
    }
    bool Blocked(int i, int j) const { return blocked_[static_cast<size_t>(i) * n_ + j] != 0; }

    template <typename F>
    void ForCellsIn(double x0, double x1, double y0, double y1, F f) const {
        const int i0 = IndexOf(x0), i1 = IndexOf(x1), j0 = IndexOf(y0), j1 = IndexOf(y1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) f(i, j);
    }

private:
    void Block(int i, int j) { blocked_[static_cast<size_t>(i) * n_ + j] = 1; }

    double cell_;
    // Must stay declared before blocked_, whose size is computed from it during construction.
    int n_;
    std::vector<uint8_t> blocked_;
};

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string WhyNotLandable(const Scenario& s, const FreeWayOptions& o) {
    const World world(s);
    const Pad& pad = s.pad;
    // The pad's own ground lies at pad.y; anything else reaching into the
    // air over it blocks the last part of any approach.
    for (const Edge& e : world.Edges())
        if (SegmentMeetsBox(e, pad.x0, pad.x1, pad.y + 0.5, pad.y + o.padHeadroom))
            return "terrain reaches into the " + Number(o.padHeadroom) +
                   " units of air over the pad";

    const FreeSpace space(s, world, o);
    const int n = space.Size();
    const int si = space.IndexOf(s.start.x), sj = space.IndexOf(s.start.y);
    if (space.Blocked(si, sj))
        return "the start lies within " + Number(o.clearance) + " units of terrain";

    // Cells are packed as column * n + row, in the queue as in the marks. A cell is marked when it
    // is queued, not when it is read, so it enters the queue at most once.
    std::vector<uint8_t> seen(static_cast<size_t>(n) * n, 0);
    std::vector<int> queue{si * n + sj};
    seen[static_cast<size_t>(si) * n + sj] = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head] / n, j = queue[head] % n;
        const double x = space.Centre(i), y = space.Centre(j);
        // A cell counts as arrival by its centre. It has also passed the blocked test, so it keeps
        // the clearance as well as lying within the headroom.
        if (x >= pad.x0 && x <= pad.x1 && y >= pad.y && y <= pad.y + o.padHeadroom) return "";
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                const int a = i + di, b = j + dj;
                if (a < 0 || b < 0 || a >= n || b >= n || space.Blocked(a, b)) continue;
                const size_t k = static_cast<size_t>(a) * n + b;
                if (seen[k]) continue;
                seen[k] = 1;
                queue.push_back(a * n + b);
            }
    }
    return "no free way from the start to the air over the pad that keeps " + Number(o.clearance) +
           " units from terrain";
}

}  // namespace sim
