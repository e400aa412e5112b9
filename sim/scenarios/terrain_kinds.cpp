#include "scenarios/terrain_kinds.h"

#include <algorithm>
#include <random>

#include "scenarios/free_way.h"
#include "scenarios/scenario_random.h"
#include "scenarios/world.h"

namespace sim {

namespace {

// Random numbers from the fully specified mt19937 with our own mapping to
// [0, 1), so every platform draws the same terrain.
class Draw {
public:
    explicit Draw(uint32_t seed) : gen_(seed) {}
    double Unit() { return gen_() * (1.0 / 4294967296.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    bool Chance(double p) { return Unit() < p; }
    int Index(int n) { return static_cast<int>(Unit() * n); }  // 0 .. n-1
    double Sign() { return Chance(0.5) ? -1.0 : 1.0; }

private:
    std::mt19937 gen_;
};

// A vertical step is this wide: the ground's x must strictly increase.
constexpr double STEP = 0.5;
// Pads and starts keep this far from the box's side edges.
constexpr double PAD_MARGIN = 40.0;
constexpr double START_MARGIN = 30.0;
constexpr double MIN_PAD_WIDTH = 12.0;
constexpr int MAX_DRAWS = 64;

// The part of a scenario a kind draws; the start is placed afterwards.
struct Draft {
    std::vector<Vec2> ground;
    std::vector<Polygon> rocks;
    Pad pad;
};

// Narrow (12-20), middling (20-40) or wide (40-70).
double PadWidth(Draw& d) {
    const double u = d.Unit();
    return u < 0.3 ? d.Range(MIN_PAD_WIDTH, 20) : u < 0.7 ? d.Range(20, 40) : d.Range(40, 70);
}

double PadLeftEdge(Draw& d, double width) {
    return d.Range(WORLD_MIN + PAD_MARGIN, WORLD_MAX - PAD_MARGIN - width);
}

double HeightAt(const std::vector<Vec2>& ground, double x) {
    Scenario s;
    s.ground = ground;
    return GroundHeightAt(s, x);
}

// Ground sampled every `spacing` from the box's left edge to its right edge
// as a random walk of the given roughness, reflected into [lo, hi].
std::vector<Vec2> Walk(Draw& d, double spacing, double start, double roughness, double lo,
                       double hi) {
    const int count = static_cast<int>((WORLD_MAX - WORLD_MIN) / spacing) + 1;
    std::vector<Vec2> g;
    double y = start;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            y += d.Range(-roughness, roughness);
            y = y < lo ? 2 * lo - y : (y > hi ? 2 * hi - y : y);
        }
        g.push_back({i + 1 == count ? WORLD_MAX : WORLD_MIN + spacing * i, y});
    }
    return g;
}

std::vector<Vec2> Smoothed(const std::vector<Vec2>& g) {
    std::vector<Vec2> s = g;
    for (size_t i = 1; i + 1 < g.size(); ++i) s[i].y = (g[i - 1].y + 2 * g[i].y + g[i + 1].y) / 4;
    return s;
}

// The ground with a flat pad from x0 to x1 at height y: vertices within
// `margin` of the pad are dropped, so the ground slopes into the pad's ends.
std::vector<Vec2> WithPad(const std::vector<Vec2>& g, double x0, double x1, double y,
                          double margin) {
    std::vector<Vec2> out;
    bool placed = false;
    for (const Vec2& v : g) {
        if (v.x >= x0 - margin && v.x <= x1 + margin) continue;
        if (!placed && v.x > x1) {
            out.push_back({x0, y});
            out.push_back({x1, y});
            placed = true;
        }
        out.push_back(v);
    }
    return out;
}

// A hexagonal boulder resting on (partly sunk into) the ground at x.
Polygon Boulder(const std::vector<Vec2>& ground, double x, double r) {
    static const double ox[6] = {1.0, 0.5, -0.5, -1.0, -0.5, 0.5};
    static const double oy[6] = {0.0, 0.8660254037844386,  0.8660254037844386,
                                 0.0, -0.8660254037844386, -0.8660254037844386};
    const double cy = HeightAt(ground, x) + 0.4 * r;
    Polygon p;
    for (int i = 0; i < 6; ++i) p.vertices.push_back({x + r * ox[i], cy + r * oy[i]});
    return p;
}

// Up to `count` boulders on the ground, none within `keep` of the pad.
void AddBoulders(Draw& d, Draft& f, int count, double keep) {
    for (int i = 0; i < count; ++i) {
        const double r = d.Range(6, 18);
        const double x = d.Range(WORLD_MIN + 30, WORLD_MAX - 30);
        if (x + r > f.pad.x0 - keep && x - r < f.pad.x1 + keep) continue;
        f.rocks.push_back(Boulder(f.ground, x, r));
    }
}

Draft FlatDraft(Draw& d) {
    Draft f;
    const double base = d.Range(0, 120);
    for (double x = WORLD_MIN; x <= WORLD_MAX; x += 50)
        f.ground.push_back({x, base + d.Range(-3, 3)});
    const double w = PadWidth(d);
    const double x0 = PadLeftEdge(d, w);
    const double y = HeightAt(f.ground, x0 + w / 2);
    f.ground = WithPad(f.ground, x0, x0 + w, y, 5);
    f.pad = {x0, x0 + w, y};
    AddBoulders(d, f, d.Index(3), 20);
    return f;
}

// Index of the ground vertex reached by walking from i downhill (or uphill).
size_t Climb(const std::vector<Vec2>& g, size_t i, bool down) {
    auto better = [&](size_t a, size_t b) { return down ? g[a].y < g[b].y : g[a].y > g[b].y; };
    for (;;) {
        size_t next = i;
        if (i > 0 && better(i - 1, next)) next = i - 1;
        if (i + 1 < g.size() && better(i + 1, next)) next = i + 1;
        if (next == i) return i;
        i = next;
    }
}

Draft HillsDraft(Draw& d) {
    Draft f;
    const std::vector<Vec2> g =
        Smoothed(Smoothed(Walk(d, 20, d.Range(20, 150), d.Range(20, 55), 0, 320)));
    // A pad in a valley, on a summit, or wherever it falls on a slope.
    const int where = d.Index(3);
    size_t i = 3 + static_cast<size_t>(d.Index(static_cast<int>(g.size()) - 6));
    if (where < 2) i = Climb(g, i, where == 0);
    const double w = PadWidth(d);
    const double x0 =
        std::clamp(g[i].x - w / 2, WORLD_MIN + PAD_MARGIN, WORLD_MAX - PAD_MARGIN - w);
    const double y = HeightAt(g, x0 + w / 2);
    f.ground = WithPad(g, x0, x0 + w, y, 3);
    f.pad = {x0, x0 + w, y};
    return f;
}

struct Plateau {
    double x0, x1, y;
};

// Flat plateaus joined by vertical steps of 30 to 150 units.
std::vector<Plateau> Plateaus(Draw& d) {
    std::vector<Plateau> p;
    double x = WORLD_MIN;
    double y = d.Range(20, 200);
    while (x < WORLD_MAX) {
        double end = x + d.Range(40, 220);
        if (end > WORLD_MAX - 40) end = WORLD_MAX;
        p.push_back({x, end, y});
        x = end + STEP;
        double next = y + d.Sign() * d.Range(30, 150);
        if (next < 0 || next > 380) next = 2 * y - next;
        y = std::clamp(next, 0.0, 380.0);
    }
    return p;
}

Draft CliffsDraft(Draw& d) {
    Draft f;
    const std::vector<Plateau> plateaus = Plateaus(d);
    for (const Plateau& p : plateaus) {
        f.ground.push_back({p.x0, p.y});
        f.ground.push_back({p.x1, p.y});
    }
    // The pad on one plateau: against its left wall, its right wall, or free.
    // A plateau cut short by the box's edge may have no room; take the next.
    const size_t n = plateaus.size();
    size_t pick = static_cast<size_t>(d.Index(static_cast<int>(n)));
    auto room = [&](const Plateau& p) {
        return std::min(p.x1, WORLD_MAX - PAD_MARGIN) - std::max(p.x0, WORLD_MIN + PAD_MARGIN);
    };
    for (size_t tries = 0; tries < n && room(plateaus[pick]) < MIN_PAD_WIDTH + 2; ++tries)
        pick = (pick + 1) % n;
    const Plateau& p = plateaus[pick];
    const double lo = std::max(p.x0, WORLD_MIN + PAD_MARGIN);
    const double hi = std::min(p.x1, WORLD_MAX - PAD_MARGIN);
    const double w = std::min(PadWidth(d), hi - lo - 2);
    const int where = d.Index(3);
    const double x0 = where == 0 ? lo : where == 1 ? hi - w : d.Range(lo, hi - w);
    f.ground = WithPad(f.ground, x0, x0 + w, p.y, 0);
    f.pad = {x0, x0 + w, p.y};
    AddBoulders(d, f, d.Index(2), 25);
    return f;
}

// A slab of rock reaching from inside a wall at x = anchor out to x = tip
// (either side), underside from height `under` at the anchor to `under +
// droop` at the tip; thick at the anchor, thinner at the tip.
Polygon Ledge(double anchor, double tip, double under, double droop, double thick,
              double tipThick) {
    Polygon r;
    if (tip < anchor)
        r.vertices = {{tip, under + droop},
                      {anchor, under},
                      {anchor, under + thick},
                      {tip, under + droop + tipThick}};
    else
        r.vertices = {{anchor, under},
                      {tip, under + droop},
                      {tip, under + droop + tipThick},
                      {anchor, under + thick}};
    return r;
}

// The pad at the foot of a wall, under a ledge that juts from the wall; the
// way in is from the open side. Drawn with the wall to the right.
Draft OverhangDraft(Draw& d) {
    Draft f;
    const double g = d.Range(0, 100);
    const double wall = d.Range(-120, 640);
    const double w = PadWidth(d);
    const double gap = d.Chance(0.5) ? 0.0 : d.Range(2, 15);
    const double x1 = wall - gap;
    const double x0 = x1 - w;
    const double under = d.Range(30, 70);
    const double thick = d.Range(12, 35);
    const double wallHeight = under + d.Range(0.3 * thick, 160);
    // Open ground to the left, gently rolling, flat for the last 150 units.
    for (double x = WORLD_MIN; x < wall - 150; x += 40) f.ground.push_back({x, g + d.Range(-6, 6)});
    f.ground.push_back({wall - 150, g});
    f.ground.push_back({wall, g});
    const double top = g + wallHeight;
    for (double x = wall + STEP; x < WORLD_MAX; x += 60)
        f.ground.push_back({x, top + d.Range(-4, 4)});
    f.ground.push_back({WORLD_MAX, top + d.Range(-4, 4)});
    f.ground = WithPad(f.ground, x0, x1, g, 0);
    f.pad = {x0, x1, g};
    const double reach = gap + w * d.Range(0.6, 1.4) + 5;
    f.rocks.push_back(Ledge(wall + 15, wall - reach, g + under, d.Range(-4, 8), thick,
                            d.Range(5, std::min(thick, 20.0))));
    // Sometimes a second ledge higher up the wall, in the way of a lander
    // that comes straight down along the wall.
    const double upper = under + thick + d.Range(30, 80);
    if (d.Chance(0.4) && upper + 20 < wallHeight)
        f.rocks.push_back(
            Ledge(wall + 15, wall - d.Range(20, 80), g + upper, d.Range(-4, 4), 20, 10));
    return f;
}

// The pad inside a cave under a roof of rock; the mouth opens to the left,
// the far end is closed by rock down into the ground, or open (a tunnel).
Draft CaveDraft(Draw& d) {
    Draft f;
    const double g = d.Range(0, 120);
    const double mouth = d.Range(-160, 400);
    const double length = d.Range(120, std::min(300.0, 690 - mouth));
    const double end = mouth + length;
    const double closure = d.Range(20, std::min(80.0, 760 - end));
    // Rolling ground outside, almost level from the mouth to beyond the end.
    for (double x = WORLD_MIN; x < mouth - 30; x += 40) f.ground.push_back({x, g + d.Range(-8, 8)});
    for (double x = mouth - 30; x < end + closure + 30; x += 30)
        f.ground.push_back({x, g + d.Range(-1.5, 1.5)});
    for (double x = end + closure + 30; x < WORLD_MAX; x += 40)
        f.ground.push_back({x, g + d.Range(-8, 8)});
    f.ground.push_back({WORLD_MAX, g});

    const int spans = 3 + d.Index(4);
    std::vector<Vec2> under, over;
    for (int k = 0; k <= spans; ++k) {
        const double x = mouth + length * k / spans;
        const double y = g + d.Range(38, 85);
        under.push_back({x, y});
        over.push_back({x, y + d.Range(15, 120)});
    }
    Polygon roof;
    roof.vertices = under;
    const bool tunnel = d.Chance(0.3);
    if (!tunnel) {
        over.back().x = end + closure;
        roof.vertices.push_back({end, g - 15});
        roof.vertices.push_back({end + closure, g - 15});
    }
    for (size_t k = over.size(); k-- > 0;) roof.vertices.push_back(over[k]);
    f.rocks.push_back(roof);

    const double w = PadWidth(d);
    const double x0 = d.Range(mouth + 10, end - w - 10);
    const double y = HeightAt(f.ground, x0 + w / 2);
    f.ground = WithPad(f.ground, x0, x0 + w, y, 3);
    f.pad = {x0, x0 + w, y};
    return f;
}

// A vertical step in the ground `g` on one side of the pad (x0..x1):
// everything beyond it, on the side away from the pad, moves up or down; the
// face between xa and xb is vertical. With `ledge`, a ledge may stand out of
// a rising face toward the pad, above the lower ground, into `rocks`.
void AddStep(Draw& d, double x0, double x1, bool ledge, std::vector<Vec2>& g,
             std::vector<Polygon>& rocks) {
    const double side = d.Sign();
    const double at = side > 0 ? x1 + d.Range(15, 200) : x0 - d.Range(15, 200);
    const double rise = d.Sign() * d.Range(40, 130);
    if (!(at > WORLD_MIN + 20 && at < WORLD_MAX - 20)) return;
    const double h = HeightAt(g, at);
    const double xa = side > 0 ? at : at - STEP, xb = xa + STEP;
    const double leftRise = side < 0 ? rise : 0.0, rightRise = side > 0 ? rise : 0.0;
    std::vector<Vec2> moved;
    for (const Vec2& v : g)
        if (v.x < xa - 1) moved.push_back({v.x, v.y + leftRise});
    moved.push_back({xa, h + leftRise});
    moved.push_back({xb, h + rightRise});
    for (const Vec2& v : g)
        if (v.x > xb + 1) moved.push_back({v.x, v.y + rightRise});
    g = moved;
    if (ledge && rise > 0) {
        const double under = h + d.Range(30, 70);
        const double reach = d.Range(20, 70);
        if (under + 25 < h + rise)
            rocks.push_back(Ledge(at + side * 15, at - side * reach, under, d.Range(-4, 6),
                                  d.Range(12, 30), 8));
    }
}

// A slab over the pad, open at both ends.
Polygon RoofSlab(Draw& d, const Pad& pad) {
    const double left = std::max(pad.x0 - d.Range(10, 60), WORLD_MIN);
    const double right = std::min(pad.x1 + d.Range(10, 60), WORLD_MAX);
    const double under = pad.y + d.Range(35, 70);
    Polygon slab;
    slab.vertices = {{left, under + d.Range(-5, 5)},
                     {right, under + d.Range(-5, 5)},
                     {right, under + 20},
                     {left, under + 20}};
    slab.vertices[2].y += d.Range(0, 15);
    slab.vertices[3].y += d.Range(0, 15);
    return slab;
}

// Rolling ground with one or more of: a vertical step, a ledge out of the
// step's face, a roof over the pad, boulders.
Draft MixedDraft(Draw& d) {
    Draft f;
    std::vector<Vec2> g = Smoothed(Walk(d, 25, d.Range(20, 150), d.Range(8, 35), 0, 260));
    const double w = PadWidth(d);
    const double x0 = PadLeftEdge(d, w);
    const double x1 = x0 + w;
    const bool step = d.Chance(0.6), ledge = d.Chance(0.5), roof = d.Chance(0.4);
    const bool boulders = (!step && !roof) || d.Chance(0.5);
    if (step) AddStep(d, x0, x1, ledge, g, f.rocks);
    const double padY = HeightAt(g, x0 + w / 2);
    f.ground = WithPad(g, x0, x1, padY, 5);
    f.pad = {x0, x1, padY};
    if (roof) f.rocks.push_back(RoofSlab(d, f.pad));
    if (ledge && !step) {
        // A ledge hanging over the way in, standing on nothing: a flat arch.
        const double side = d.Sign();
        const double x = side > 0 ? x1 + d.Range(30, 150) : x0 - d.Range(30, 150);
        const double y = HeightAt(f.ground, x) + d.Range(30, 80);
        f.rocks.push_back(Ledge(x, x + side * d.Range(20, 60), y, d.Range(-4, 4), 14, 8));
    }
    if (boulders) AddBoulders(d, f, 1 + d.Index(3), 20);
    return f;
}

Draft KindDraft(Draw& d, TerrainKind kind) {
    switch (kind) {
        case TerrainKind::Flat:
            return FlatDraft(d);
        case TerrainKind::Hills:
            return HillsDraft(d);
        case TerrainKind::Cliffs:
            return CliffsDraft(d);
        case TerrainKind::Overhang:
            return OverhangDraft(d);
        case TerrainKind::Cave:
            return CaveDraft(d);
        case TerrainKind::Mixed:
            break;
    }
    return MixedDraft(d);
}

// The same world seen from the other side of the box (x → 500 − x).
Draft Mirrored(const Draft& f) {
    auto flip = [](Vec2 v) { return Vec2{(WORLD_MIN + WORLD_MAX) - v.x, v.y}; };
    Draft m;
    for (size_t i = f.ground.size(); i-- > 0;) m.ground.push_back(flip(f.ground[i]));
    for (const Polygon& rock : f.rocks) {
        Polygon r;
        for (size_t i = rock.vertices.size(); i-- > 0;)
            r.vertices.push_back(flip(rock.vertices[i]));
        m.rocks.push_back(r);
    }
    m.pad = {(WORLD_MIN + WORLD_MAX) - f.pad.x1, (WORLD_MIN + WORLD_MAX) - f.pad.x0, f.pad.y};
    return m;
}

// Highest terrain point (ground or rock) straight below the top of the box.
double TerrainTop(const World& world, double x) {
    const double from = WORLD_MAX - 5;
    return from - world.CastRay({x, from}, {0, -1}, from - WORLD_MIN);
}

// Near (20-100), middling (100-300) or far (300-550) from the pad's centre,
// 40 to 180 units above the highest terrain beneath and around it.
LanderStart PlaceStart(Draw& d, const Scenario& s) {
    const double u = d.Unit();
    const double distance = u < 0.25  ? d.Range(20, 100)
                            : u < 0.7 ? d.Range(100, 300)
                                      : d.Range(300, 550);
    const double side = d.Sign();
    const double lo = WORLD_MIN + START_MARGIN, hi = WORLD_MAX - START_MARGIN;
    double x = s.pad.CentreX() + side * distance;
    if (x < lo || x > hi) x = s.pad.CentreX() - side * distance;
    x = std::clamp(x, lo, hi);
    const World world(s);
    double top = WORLD_MIN;
    for (double t = x - 30; t <= x + 30; t += 5) top = std::max(top, TerrainTop(world, t));
    const double y = std::min(top + d.Range(40, 180), WORLD_MAX - 20);
    return {x, y, d.Range(-3, 3), d.Range(-2, 0), 0.0};
}

// One attempt; false when the draw is not valid or not landable.
bool TryDraw(Draw& d, TerrainKind kind, Scenario& s) {
    Draft f = KindDraft(d, kind);
    if (d.Chance(0.5)) f = Mirrored(f);
    s.ground = f.ground;
    s.rocks = f.rocks;
    s.pad = f.pad;
    s.start = PlaceStart(d, s);
    for (const Polygon& rock : s.rocks)
        for (const Vec2& v : rock.vertices)
            if (v.x < WORLD_MIN || v.x > WORLD_MAX || v.y < WORLD_MIN || v.y > WORLD_MAX)
                return false;
    try {
        ValidateScenario(s, s.name);
    } catch (const ScenarioError&) {
        return false;
    }
    return IsLandable(s);
}

}  // namespace

const std::vector<std::string>& TerrainKindNames() {
    static const std::vector<std::string> names = {"flat",     "hills", "cliffs",
                                                   "overhang", "cave",  "mixed"};
    return names;
}

const std::string& TerrainKindName(TerrainKind kind) {
    return TerrainKindNames()[static_cast<size_t>(kind)];
}

TerrainKind HardTerrainKind(uint32_t seed) {
    // Weights: the kinds with walls and roofs, which the walk generator never
    // makes, come up most often.
    static const TerrainKind table[20] = {
        TerrainKind::Flat,     TerrainKind::Flat,     TerrainKind::Hills,    TerrainKind::Hills,
        TerrainKind::Hills,    TerrainKind::Cliffs,   TerrainKind::Cliffs,   TerrainKind::Cliffs,
        TerrainKind::Cliffs,   TerrainKind::Overhang, TerrainKind::Overhang, TerrainKind::Overhang,
        TerrainKind::Overhang, TerrainKind::Cave,     TerrainKind::Cave,     TerrainKind::Cave,
        TerrainKind::Cave,     TerrainKind::Mixed,    TerrainKind::Mixed,    TerrainKind::Mixed,
    };
    Draw d(seed);
    return table[d.Index(20)];
}

Scenario HardScenario(uint32_t seed) { return HardScenario(seed, HardTerrainKind(seed)); }

Scenario HardScenario(uint32_t seed, TerrainKind kind) {
    Draw d(seed);
    d.Unit();  // the draw that chose the seed's own kind
    Scenario s;
    const std::string kindName = TerrainKindName(kind);
    s.name = "seed " + std::to_string(seed) + " " + kindName;
    s.rules.timeLimit = HARD_TIME_LIMIT;
    for (int attempt = 1; attempt <= MAX_DRAWS; ++attempt) {
        if (TryDraw(d, kind, s)) {
            s.description = "Hard terrain (" + kindName + ") from seed " + std::to_string(seed) +
                            ", draw " + std::to_string(attempt) + ".";
            return s;
        }
    }
    // Open flat ground is landable from any start the draw can place.
    int attempt = 0;
    while (!TryDraw(d, TerrainKind::Flat, s))
        if (++attempt == MAX_DRAWS) throw ScenarioError(s.name + ": no landable draw of any kind");
    s.description =
        "Flat ground from seed " + std::to_string(seed) + " (no landable " + kindName + " draw).";
    return s;
}

std::vector<std::string> GeneratorNames() {
    std::vector<std::string> names = {"walk", "hard"};
    for (const std::string& k : TerrainKindNames()) names.push_back(k);
    return names;
}

bool IsGeneratorName(const std::string& name) {
    const auto names = GeneratorNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

Scenario GeneratedScenario(const std::string& generator, uint32_t seed) {
    if (generator == "walk") return RandomWalkScenario(seed);
    if (generator == "hard") return HardScenario(seed);
    const auto& kinds = TerrainKindNames();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == generator) return HardScenario(seed, static_cast<TerrainKind>(i));
    std::string names;
    for (const auto& n : GeneratorNames()) names += (names.empty() ? "" : ", ") + n;
    throw ScenarioError("unknown generator '" + generator + "' (known: " + names + ")");
}

}  // namespace sim
