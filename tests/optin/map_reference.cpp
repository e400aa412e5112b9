// The reference's terrain map: sensor rays into an 800 x 800 grid, the cost
// lookup, and the cost wave with its binary-heap frontier, written plainly
// from the rules, with the map rules (9 to 11, and the frontier's bound)
// switchable.
#include <cmath>

#include "rules_reference.h"

namespace rules_reference {

namespace {

// The map packs each cell into one 32-bit word: bit 31 unobserved, bit 30 shadow, 14 bits of wave
// stamp and 16 bits of cost, with all ones for blocked. Rays clear the unobserved bit and block
// end cells, a wave spreads from the aim and writes stamp and cost, and lookups read the result.
// Stamps count down, so a new wave makes older costs stale without touching the grid. Initialise
// the map first: with no cells, every read gives blocked, while rays and waves do nothing.
constexpr int32_t N = 800;
constexpr uint32_t BLOCKED = 0xFFFFFFFFu;
constexpr uint32_t UNOBSERVED = 0x80000000u;
constexpr uint32_t SHADOW = 0x40000000u;
constexpr uint32_t STAMPS = 0x3FFF0000u;
constexpr uint32_t COSTS = 0xFFFFu;

float F(double v) { return static_cast<float>(v); }

// The sum of squares is formed in double and rounded to float once before the root. Rounding each
// square separately could shift a truncated distance.
float Hypot(float dx, float dy) {
    return F(std::sqrt(
        static_cast<double>(F(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy))));
}

int32_t Trunc(double v) {
    // The negated test also catches NaN. INT32_MIN lies outside the grid, so a bad coordinate
    // reads as blocked.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool Inside(int32_t cx, int32_t cy) { return cx >= 0 && cy >= 0 && cx < N && cy < N; }

void SetCell(Map& m, int32_t cx, int32_t cy, uint32_t w) {
    if (Inside(cx, cy) && !m.cells.empty()) m.cells[static_cast<size_t>(cy) * N + cx] = w;
}

float Corner(int32_t c) { return F(1100.0 * c / N + -300.0); }

// Truncated distance from the corner of (cx, cy) to the point (px, py).
uint32_t CornerDistance(int32_t cx, int32_t cy, float px, float py) {
    const float dx = F(static_cast<double>(Corner(cx)) - px);
    const float dy = F(static_cast<double>(Corner(cy)) - py);
    return static_cast<uint32_t>(Trunc(Hypot(dx, dy)));
}

// The frontier: push sifts up past strictly greater keys; pop moves the
// hole to a leaf (the right child unless the left is strictly cheaper),
// then sifts the last node up from there.
void SiftUp(std::vector<Map::Node>& h, size_t hole, Map::Node v) {
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (!(h[parent].key > v.key)) break;
        h[hole] = h[parent];
        hole = parent;
    }
    h[hole] = v;
}

void Push(Map& m, Map::Node v, const Rules& rules) {
    // A bound of 0 means no limit; at the bound the new node is dropped, even if it is cheaper
    // than those held.
    if (rules.openListBound != 0 && m.heap.size() >= rules.openListBound) return;
    m.heap.push_back(v);
    SiftUp(m.heap, m.heap.size() - 1, v);
}

// The heap must not be empty. Equal children promote the right one, which fixes the order in which
// equal keys leave.
Map::Node PopTop(Map& m) {
    std::vector<Map::Node>& h = m.heap;
    const Map::Node top = h[0];
    const size_t n = h.size();
    if (n == 1) {
        h.clear();
        return top;
    }
    const Map::Node v = h[n - 1];
    h[n - 1] = h[0];
    const size_t bottom = n - 1;
    size_t hole = 0, child = 2;
    while (child < bottom) {
        if (h[child].key > h[child - 1].key) --child;
        h[hole] = h[child];
        hole = child;
        child = 2 * child + 2;
    }
    // Here the hole has only a left child, as with three nodes: bottom is 2, so h[1] moves to the
    // root.
    if (child == bottom) {
        h[hole] = h[bottom - 1];
        hole = bottom - 1;
    }
    SiftUp(h, hole, v);
    h.pop_back();
    return top;
}

void Ray(Map& m, const Lander& s, float ex, float ey, bool hit, int sx, int sy,
         const Rules& rules) {
    const int32_t ecx = AxisCell(ex), ecy = AxisCell(ey);
    int32_t cx = AxisCell(s.x), cy = AxisCell(s.y);
    const int32_t stepX = ecx > cx ? 1 : ecx < cx ? -1 : 0;
    const int32_t stepY = ecy > cy ? 1 : ecy < cy ? -1 : 0;
    const uint32_t clears = rules.rayShadow ? (UNOBSERVED | SHADOW) : UNOBSERVED;
    // Both axes advance together until one arrives, so (10,10) to (13,11) clears (10,10), (11,11)
    // and (12,11). The end cell is left out. Leaving the grid reads as blocked, which bounds the
    // walk for far ends.
    while (cx != ecx || cy != ecy) {
        const uint32_t w = MapCell(m, cx, cy);
        if (w == BLOCKED) break;
        SetCell(m, cx, cy, w & ~clears);
        if (cx != ecx) cx += stepX;
        if (cy != ecy) cy += stepY;
    }
    if (!hit || !Inside(ecx, ecy)) return;
    SetCell(m, ecx, ecy, BLOCKED);
    if (!rules.rayShadow) return;
    // Rule 9: up to 16 cells on in the sensor's direction.
    int32_t x = ecx, y = ecy;
    for (int k = 0; k < 16; ++k) {
        // The sensor's direction is used because stepX and stepY are both 0 when the ray ends in
        // the lander's own cell.
        x += sx, y += sy;
        if (!Inside(x, y)) return;
        const uint32_t w = MapCell(m, x, y);
        if (w == BLOCKED) continue;
        if ((w & UNOBSERVED) == 0) return;
        SetCell(m, x, y, w | SHADOW);
    }
}

void NewWave(Map& m, int32_t aimCx, int32_t aimCy, float distance) {
    if (m.stamp > 0) {
        --m.stamp;
    } else {
        // Stamps are used up, so all cells go back to 0x3FFF, which no wave uses; otherwise old
        // cells would pass as settled in a new wave.
        for (uint32_t& w : m.cells) w |= STAMPS;
        m.stamp = 0x3FFE;
    }
    m.heap.clear();
    m.heap.push_back({aimCx, aimCy, 0});
    m.popsLeft = 0xFFFF;
    m.extended = false;
    m.startDistance = distance;
}

}  // namespace

// Each stage rounds to float, which decides the cell near an edge. Truncation goes toward zero, so
// -301 still gives cell 0.
int32_t AxisCell(float v) {
    const float s = F(static_cast<double>(v) + 300.0);
    const float q = F(s / 1100.0);
    return Trunc(F(static_cast<double>(q) * 800.0));
}

uint32_t MapCell(const Map& m, int32_t cx, int32_t cy) {
    if (!Inside(cx, cy) || m.cells.empty()) return BLOCKED;
    return m.cells[static_cast<size_t>(cy) * N + cx];
}

void MapInit(Map& m) {
    m.cells.assign(static_cast<size_t>(N) * N, 0xBFFF0000u);
    m.stamp = 0x3FFF;
    m.popsLeft = 0xFFFF;
    m.heap.clear();
    m.extended = false;
}

uint32_t MapLookup(const Map& m, float ax, float ay, float x, float y) {
    const int32_t cx = AxisCell(x), cy = AxisCell(y);
    const uint32_t w = MapCell(m, cx, cy);
    if (w == BLOCKED) return BLOCKED;
    // Only an observed cell reached by a wave returns its stored cost. Others get the distance to
    // the aim but keep their stamp, which MapWave relies on to see whether the lander was reached.
    if ((w & UNOBSERVED) == 0 && (w & STAMPS) != STAMPS) return w;
    return (w & 0xBFFF0000u) | (CornerDistance(cx, cy, ax, ay) & COSTS);
}

void MapRays(Map& m, const Lander& s, const float readings[8], const Rules& rules) {
    const float h = 0.70710677f;
    static const float dirs[8][2] = {{-h, h}, {0, 1},   {h, h},  {-1, 0},
                                     {1, 0},  {-h, -h}, {0, -1}, {h, -h}};
    if (m.cells.empty()) return;
    for (int i = 0; i < 8; ++i) {
        const float r = readings[i];
        const float ex = F(s.x + static_cast<double>(dirs[i][0]) * r);
        const float ey = F(s.y + static_cast<double>(dirs[i][1]) * r);
        const int sx = (dirs[i][0] > 0) - (dirs[i][0] < 0);
        const int sy = (dirs[i][1] > 0) - (dirs[i][1] < 0);
        // A reading of 100 or more, or NaN, clears cells but blocks none.
        Ray(m, s, ex, ey, r < 100.0f, sx, sy, rules);
    }
}

void MapWave(Map& m, const Lander& s, float ax, float ay, const Rules& rules) {
    if (m.cells.empty()) return;
    const int32_t aimCx = AxisCell(ax), aimCy = AxisCell(ay);
    const int32_t landerCx = AxisCell(s.x), landerCy = AxisCell(s.y);
    const float distance =
        Hypot(F(static_cast<double>(s.x) - ax), F(static_cast<double>(s.y) - ay));
    bool goOn = false;
    if (!m.heap.empty()) {
        const uint32_t landerStamp = (MapLookup(m, ax, ay, s.x, s.y) >> 16) & 0x3FFF;
        if (landerStamp != m.stamp) {
            // Rule 11: a wave out of pops while the lander made no progress.
            if (rules.stuckWaveGoesOn && m.popsLeft == 0 && !m.extended &&
                distance > F(static_cast<double>(m.startDistance) - 20.0)) {
                m.popsLeft += 15u * 65535u;
                m.extended = true;
            }
            goOn = m.popsLeft != 0;
        }
    }
    if (!goOn) NewWave(m, aimCx, aimCy, distance);
    uint32_t budget = rules.stuckWaveGoesOn && m.extended ? 200 : 50;
    const uint32_t S = m.stamp << 16;
    // Widened to 64 bits because a row of INT32_MIN minus 8 would overflow.
    const int64_t floorRow = static_cast<int64_t>(aimCy < landerCy ? aimCy : landerCy) - 8;
    static const int32_t offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    while (!m.heap.empty()) {
        if (budget == 0 || m.popsLeft == 0) return;
        // Skipped nodes use up pops and budget too.
        --m.popsLeft, --budget;
        const Map::Node node = PopTop(m);
        const int32_t c = node.x, r = node.y;
        if (!Inside(c, r)) continue;
        const uint32_t w = MapCell(m, c, r);
        // A cell can be queued by several neighbours; only its first accepted pop sets the cost.
        if (w == BLOCKED || (w & STAMPS) == S) continue;
        if (rules.rayShadow && (w & SHADOW) != 0) continue;  // rule 9
        if (rules.waveFloor && (w & UNOBSERVED) != 0 && static_cast<int64_t>(r) < floorRow)
            continue;  // rule 10
        const uint32_t step = (w & UNOBSERVED) != 0 ? 2 : 1;
        uint32_t best = 0xFFFF;
        for (int i = 0; i < 4; ++i) {
            const uint32_t n = MapCell(m, c + offsets[i][0], r + offsets[i][1]);
            if ((n & STAMPS) != S) continue;
            // The neighbour one row down costs 4 extra. With 10 on the left and 7 below, the left
            // wins against 11, and an observed cell gets 11.
            const uint32_t cost = (n & COSTS) + (i == 2 ? 4 : 0);
            if (cost < best) best = cost;
        }
        // No usable neighbour carries this wave's stamp, which is normal only for the aim, where
        // the wave starts.
        if (best == 0xFFFF) {
            if (c != aimCx || r != aimCy) continue;
            best = 0;
        }
        uint32_t cost = step + best;
        if (cost > 0xFFFF) cost = 0xFFFF;
        SetCell(m, c, r, (w & UNOBSERVED) | S | cost);
        if (c == landerCx && r == landerCy) {
            // The empty heap makes the next call start a new wave.
            m.heap.clear();
            return;
        }
        for (int i = 0; i < 4; ++i) {
            const int32_t nx = c + offsets[i][0], ny = r + offsets[i][1];
            // Keys add the distance to the lander's present position; nodes queued in earlier
            // calls keep their old keys. Neighbours outside the grid are queued too and dropped
            // when popped.
            Push(m, {nx, ny, cost + CornerDistance(nx, ny, s.x, s.y)}, rules);
        }
    }
}

}  // namespace rules_reference
