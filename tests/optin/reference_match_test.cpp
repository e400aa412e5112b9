// The plug-in against the plain reference of rules_reference.h, bit for bit:
// every step's three bytes, every cell of the terrain grid after the step
// and, in planning steps, every trajectory segment in order and colour. The
// reference keeps its own map (rays and cost wave) and plans on it alone.
//
// Built for each library: the design's core with the design's rules
// expected, the opt-in core with all the opt-in rules, and the opt-in core
// with its first three rules only (OPTIN_EXPECTED 0, 1, 2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "flight/plugin_loader.h"
#include "flight/record.h"
#include "host/tick.h"
#include "rules_reference.h"
#include "scenarios/scenario_random.h"
#include "scenarios/terrain_kinds.h"
#include "scenarios/world.h"
#include "terrain/grid.h"

namespace {

using namespace rules_reference;

constexpr Rules EXPECTED = OPTIN_EXPECTED == 1   ? OPT_IN_RULES
                           : OPTIN_EXPECTED == 2 ? FIRST_SET_RULES
                                                 : DESIGN_RULES;
constexpr Rules OTHER = OPTIN_EXPECTED == 1 ? FIRST_SET_RULES : OPT_IN_RULES;

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool SameFloat(float a, float b) { return Bits(a) == Bits(b) || (a != a && b != b); }

bool SameLine(const Line& a, const Line& b) {
    return SameFloat(a.x0, b.x0) && SameFloat(a.y0, b.y0) && SameFloat(a.x1, b.x1) &&
           SameFloat(a.y1, b.y1) && a.color == b.color;
}

// The callbacks have no context argument: one recording at a time.
std::vector<Line> g_lines;
sim::OverlayRecorder* g_recorder = nullptr;

void AI_CDECL OnText(float x, float y, float size, int32_t zero, uint32_t color, const char* text) {
    if (g_recorder != nullptr) g_recorder->OnText(x, y, size, zero, color, text);
}

void AI_CDECL OnLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    g_lines.push_back({x0, y0, x1, y1, color});
    if (g_recorder != nullptr) g_recorder->OnLine(x0, y0, x1, y1, zero, color);
}

struct Input {
    float x, y, vx, vy, angle, targetX, targetY;
    float sensors[8];
};
static_assert(sizeof(Input) == sizeof(sim::TraceRow::inputs), "a trace row's inputs, in order");

// Which cases of the rules a run met, so a test can insist that its inputs
// reach every branch.
struct Coverage {
    int firstStepK0 = 0, firstStepK1 = 0, firstStepNoTrial = 0;  // pass 0, turn < 1/60
    int passZeroLongTurn = 0, passOne = 0;
    int driftDecides = 0;   // touchdown steps where drift and position choose different sides
    int brakingThrust = 0;  // touchdown steps fired by leaning against the drift alone
    int planningSteps = 0, touchdownSteps = 0;
    int otherRulesDiffer = 0;  // steps where the other rule set gives other bytes
    int ownCellBlocked = 0, marginSteps = 0, fastNow = 0;  // planning steps per sample rule
    int extendedWaveSteps = 0;                             // planning steps of a wave that went on
    bool shadowSeen = false;                               // a grid cell had the shadow bit
};

// One plug-in instance (the core linked into this test) and the reference
// beside it.
class Harness {
public:
    Harness() {
        SetOverlayCallbacks(state_.overlay, OnText, OnLine);
        autopilot::InitFlight(state_);
        MapInit(map_);
    }
    ~Harness() { autopilot::ReleaseAutopilot(state_); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    /// Runs one Tick on both; "" when they agree, else the first difference.
    /// `bytes` receives what the plug-in wrote.
    /// With `againstOther`, the other rule set is run too, to count where it
    /// would have decided differently.
    std::string Step(const Input& in, Coverage& coverage, uint8_t bytes[3], bool againstOther) {
        g_lines.clear();
        uint8_t out[3] = {7, 7, 7};
        autopilot::RunTick(state_, in.x, in.y, in.vx, in.vy, in.angle, in.targetX, in.targetY,
                           in.sensors, &out[0], &out[1], &out[2]);
        std::memcpy(bytes, out, 3);
        const Lander lander = {in.x, in.y, in.vx, in.vy, in.angle};
        MapRays(map_, lander, in.sensors, EXPECTED);
        Bytes expected, other;
        if (latched_) {
            ++coverage.touchdownSteps;
            TouchdownMemory before = touchdown_, otherMemory = touchdown_;
            expected = Touchdown(touchdown_, lander, in.targetX, EXPECTED, in.sensors[6]);
            other = againstOther ? Touchdown(otherMemory, lander, in.targetX, OTHER, in.sensors[6])
                                 : expected;
            CountTouchdown(before, lander, in.targetX, coverage);
        } else {
            ++coverage.planningSteps;
            const float aimY = static_cast<float>(static_cast<double>(in.targetY) + 5.0);
            MapWave(map_, lander, in.targetX, aimY, EXPECTED);
            if (map_.extended) ++coverage.extendedWaveSteps;
            const CostLookup cost = [&](float x, float y) {
                return MapLookup(map_, in.targetX, aimY, x, y);
            };
            const CellReader cells = [&](int32_t cx, int32_t cy) { return MapCell(map_, cx, cy); };
            const StepView view = ViewOf(lander, cost, cells);
            if (view.ownBlocked) ++coverage.ownCellBlocked;
            if (!view.ownNear) ++coverage.marginSteps;
            if (view.speedNow >= 10.0f) ++coverage.fastNow;
            std::vector<Line> drawn, otherDrawn;
            Winner winner;
            expected = Plan(lander, cost, drawn, EXPECTED, &winner, cells);
            other = againstOther ? Plan(lander, cost, otherDrawn, OTHER, nullptr, cells) : expected;
            CountPlan(winner, coverage);
            if (drawn.size() > g_lines.size())
                return "the plug-in drew " + std::to_string(g_lines.size()) +
                       " segments, the reference's trajectories alone are " +
                       std::to_string(drawn.size());
            const size_t first = g_lines.size() - drawn.size();
            for (size_t i = 0; i < drawn.size(); ++i)
                if (!SameLine(g_lines[first + i], drawn[i]))
                    return "trajectory segment " + std::to_string(i) + " of " +
                           std::to_string(drawn.size()) + " differs";
            latched_ = LatchDistance(lander, in.targetX, aimY) <= 3.0f;
        }
        const std::string grid = CompareGrids(coverage);
        if (!grid.empty()) return grid;
        if (other.thrust != expected.thrust || other.increase != expected.increase ||
            other.decrease != expected.decrease)
            ++coverage.otherRulesDiffer;
        if (out[0] != expected.thrust || out[1] != expected.increase ||
            out[2] != expected.decrease) {
            std::ostringstream why;
            why << "bytes " << int(out[0]) << int(out[1]) << int(out[2]) << ", reference "
                << int(expected.thrust) << int(expected.increase) << int(expected.decrease)
                << (latched_ ? " (touchdown step)" : " (planning step)");
            return why.str();
        }
        return "";
    }

private:
    // The plug-in's grid against the reference's map, cell by cell.
    std::string CompareGrids(Coverage& coverage) const {
        const uint32_t* cells = state_.grid.cells;
        const size_t count = map_.cells.size();
        if (cells == nullptr) return "the plug-in has no grid";
        if (std::memcmp(cells, map_.cells.data(), count * sizeof(uint32_t)) != 0) {
            for (size_t i = 0; i < count; ++i)
                if (cells[i] != map_.cells[i]) {
                    std::ostringstream why;
                    why << "cell (" << i % 800 << ", " << i / 800 << ") is 0x" << std::hex
                        << cells[i] << ", reference 0x" << map_.cells[i];
                    return why.str();
                }
        }
        if (!coverage.shadowSeen)
            for (size_t i = 0; i < count && !coverage.shadowSeen; ++i)
                coverage.shadowSeen = (cells[i] & 0x40000000u) != 0 && cells[i] != 0xFFFFFFFFu;
        return "";
    }

    // The tick cycle's own distance: each square rounded to float, then the sum.
    static float LatchDistance(const Lander& l, float targetX, float aimY) {
        const float dx = static_cast<float>(static_cast<double>(l.x) - targetX);
        const float dy = static_cast<float>(static_cast<double>(l.y) - aimY);
        const float dx2 = static_cast<float>(static_cast<double>(dx) * dx);
        const float dy2 = static_cast<float>(static_cast<double>(dy) * dy);
        return static_cast<float>(
            std::sqrt(static_cast<double>(static_cast<float>(static_cast<double>(dx2) + dy2))));
    }

    static void CountPlan(const Winner& w, Coverage& c) {
        if (w.pass == 1) {
            ++c.passOne;
        } else if (w.turnTime < ONE_STEP) {
            if (w.bestTrial == NO_TRIAL)
                ++c.firstStepNoTrial;
            else if (w.bestTrial == 0)
                ++c.firstStepK0;
            else
                ++c.firstStepK1;
        } else {
            ++c.passZeroLongTurn;
        }
    }

    static void CountTouchdown(const TouchdownMemory& before, const Lander& l, float targetX,
                               Coverage& c) {
        TouchdownMemory a = before, b = before;
        const Bytes drift = Touchdown(a, l, targetX, OPT_IN_RULES);
        Touchdown(b, l, targetX, DESIGN_RULES);
        if (a.phase != b.phase) ++c.driftDecides;
        if (drift.thrust == 1 && !(l.vy < -1.0f)) ++c.brakingThrust;
    }

    autopilot::AutopilotState state_;
    Map map_;
    TouchdownMemory touchdown_;
    bool latched_ = false;
};

// Inputs around a pad of a generated world: sensor readings cast in that
// world, states that drift, turn and sometimes jump, angles often within a
// hair of a candidate attitude (where the first-step rule decides), and now
// and then a value no sane host sends.
class Fuzzer {
public:
    explicit Fuzzer(uint32_t seed) : gen_(seed) {}

    double Unit() { return gen_() * (1.0 / 4294967296.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

    std::vector<Input> Sequence(int ticks) {
        const sim::Scenario s = sim::HardScenario(gen_());
        const sim::World world(s);
        const float tx = static_cast<float>(s.pad.CentreX()), ty = static_cast<float>(s.pad.y);
        // A third of the sequences begin at the aim point, to reach the
        // touchdown controller at once.
        const bool atAim = Unit() < 0.35;
        double x = tx + (atAim ? Range(-2, 2) : Range(-80, 80));
        double y = ty + 5 + (atAim ? Range(-2, 2) : Range(8, 90));
        double vx = Range(-4, 4), vy = Range(-4, 2);
        double angle = Range(-1.2, 1.2);
        std::vector<Input> seq;
        for (int t = 0; t < ticks; ++t) {
            const double u = Unit();
            if (u < 0.3)
                angle = Candidate() + Range(-0.06, 0.06);
            else if (u < 0.35)
                angle = Candidate();
            else
                angle += Range(-0.05, 0.05);
            vx += Range(-0.6, 0.6);
            vy += Range(-0.6, 0.6);
            x += vx / 60, y += vy / 60;
            Input in = {static_cast<float>(x),
                        static_cast<float>(y),
                        static_cast<float>(vx),
                        static_cast<float>(vy),
                        static_cast<float>(angle),
                        tx,
                        ty,
                        {}};
            const auto readings =
                world.SensorReadings({static_cast<double>(in.x), static_cast<double>(in.y)}, 100);
            std::copy(readings.begin(), readings.end(), in.sensors);
            Disturb(in);
            seq.push_back(in);
        }
        return seq;
    }

private:
    float Candidate() {
        static const float fractions[14] = {-1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f,
                                            0.03f, 0.1f,  0.2f,  0.3f,  0.5f,  0.7f,  1.0f};
        const int j = static_cast<int>(Unit() * 14);
        return static_cast<float>(static_cast<double>(static_cast<float>(3.14159265358979 / 2)) *
                                  fractions[j]);
    }

    // Rare hostile values: NaN and infinities, huge speeds and angles,
    // readings that are negative, zero or not numbers.
    void Disturb(Input& in) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        if (Unit() > 0.04) return;
        switch (static_cast<int>(Unit() * 7)) {
            case 0:
                in.vx = nan;
                break;
            case 1:
                in.angle = static_cast<float>(Range(-40, 40));
                break;
            case 2:
                in.vy = static_cast<float>(Range(-30, 30));
                break;
            case 3:
                in.sensors[static_cast<int>(Unit() * 8)] = nan;
                break;
            case 4:
                in.sensors[static_cast<int>(Unit() * 8)] = -5.0f;
                break;
            case 5:
                in.angle = inf;
                break;
            default:
                in.x = static_cast<float>(Range(-400, 900));
                break;
        }
    }

    std::mt19937 gen_;
};

TEST(AgainstReference, FuzzedTickSequences) {
    Coverage coverage;
    Fuzzer fuzz(20261218);
    for (int sequence = 0; sequence < 60; ++sequence) {
        Harness harness;
        const std::vector<Input> inputs = fuzz.Sequence(70);
        for (size_t t = 0; t < inputs.size(); ++t) {
            uint8_t bytes[3];
            const std::string why = harness.Step(inputs[t], coverage, bytes, true);
            ASSERT_EQ(why, "") << "sequence " << sequence << ", tick " << t;
        }
    }
    // The inputs reach every case the rules distinguish that a search can
    // produce. (A pass-0 winner turning for less than one step never comes
    // from a manoeuvre that stopped in its turn: every pass-1 candidate that
    // turns for longer records at least its turn time as its stop, a later
    // one, and wins. WinnerThrust's own table covers that row.)
    EXPECT_GT(coverage.firstStepK0, 0);
    EXPECT_GT(coverage.firstStepK1, 0);
    EXPECT_GT(coverage.passZeroLongTurn, 0);
    EXPECT_GT(coverage.passOne, 0);
    EXPECT_GT(coverage.driftDecides, 0);
    EXPECT_GT(coverage.brakingThrust, 0);
    // And the comparison has teeth: the other rule set disagrees somewhere.
    EXPECT_GT(coverage.otherRulesDiffer, 0);
    // The sample and map rules meet their cases: a blocked own cell, steps
    // with the rock margin, a start at crash speed, shadowed cells.
    EXPECT_GT(coverage.ownCellBlocked, 0);
    EXPECT_GT(coverage.marginSteps, 0);
    EXPECT_GT(coverage.fastNow, 0);
    if (OPTIN_EXPECTED == 1) {
        EXPECT_TRUE(coverage.shadowSeen);
    }
}

// Closed-loop flights of the built library in the simulator, on generated
// terrain: each trace is replayed through the harness, whose plug-in must
// write the same bytes and draw the same overlay (the trace's hash) as the
// library did, and whose reference must agree with both. The flights are
// cut at 40 time units to keep the test short; the opt-in builds land the
// first three before that. In the cave of hard seed 10 a wave runs out of
// pops without reaching the lander, and the opt-in build's goes on.
TEST(AgainstReference, ClosedLoopFlightsOfTheLibrary) {
    sim::Plugin library(LIBRARY_PATH);
    struct Flight {
        sim::Scenario scenario;
        bool landsInTime;
    };
    Flight flights[] = {{sim::RandomWalkScenario(163), true},
                        {sim::HardScenario(283), true},
                        {sim::HardScenario(138), true},
                        {sim::HardScenario(10), false}};
    int extendedWaveSteps = 0;
    for (Flight& flight : flights) {
        sim::Scenario& s = flight.scenario;
        s.rules.timeLimit = 40;
        sim::FlightOptions options;
        options.keepTrace = true;
        const sim::FlightResult flown = sim::Fly(library, s, options);
        ASSERT_FALSE(flown.trace.empty()) << s.name;
        Coverage coverage;
        Harness harness;
        sim::OverlayRecorder recorder(-1, false, true);
        g_recorder = &recorder;
        for (const sim::TraceRow& row : flown.trace) {
            Input in;
            std::memcpy(&in, row.inputs, sizeof row.inputs);
            recorder.BeginStep(row.step, row.time);
            uint8_t bytes[3];
            const std::string why = harness.Step(in, coverage, bytes, false);
            recorder.EndStep();
            ASSERT_EQ(why, "") << s.name << ", step " << row.step;
            ASSERT_EQ(std::memcmp(bytes, row.outputs, 3), 0) << s.name << ", step " << row.step;
            ASSERT_EQ(recorder.LastHash(), row.overlayHash) << s.name << ", step " << row.step;
        }
        g_recorder = nullptr;
        EXPECT_GT(coverage.planningSteps, 0) << s.name;
        if (OPTIN_EXPECTED && flight.landsInTime) {
            EXPECT_EQ(flown.outcome, sim::Outcome::Landed) << s.name;
            EXPECT_GT(coverage.touchdownSteps, 0) << s.name;
        }
        extendedWaveSteps += coverage.extendedWaveSteps;
    }
    if (OPTIN_EXPECTED == 1) {
        EXPECT_GT(extendedWaveSteps, 0);
    }
}

}  // namespace
