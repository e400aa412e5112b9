#include "flight/flight.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "scenarios/builtin_scenarios.h"
#include "sim_test_support.h"

namespace sim {
namespace {

using test::FlatScenario;
using test::TraceText;

std::string CallLog(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!h) return "(not loaded)";
    auto log = reinterpret_cast<const char* (*)()>(dlsym(h, "Test_CallLog"));
    std::string out = log ? log() : "(no log)";
    dlclose(h);
    return out;
}

TEST(Flight, HostCallsInitTicksAndCleanupInOrder) {
    Plugin pilot(FREE_FALL_PILOT_PATH);
    Scenario s = FlatScenario(120, 10);
    const FlightResult r = Fly(pilot, s, {});
    // Callbacks set, name read, Init, one Tick per step, Cleanup, callbacks cleared.
    EXPECT_EQ(CallLog(FREE_FALL_PILOT_PATH), "S N I T" + std::to_string(r.steps) + " C S ");
    EXPECT_EQ(r.aiName, "test pilot");
}

TEST(Flight, FreeFallOntoThePadHitsAtTheClosedFormSpeed) {
    Plugin pilot(FREE_FALL_PILOT_PATH);
    const FlightResult r = Fly(pilot, FlatScenario(120, 100), {});
    ASSERT_TRUE(r.touched);
    EXPECT_EQ(r.outcome, Outcome::Crashed);
    EXPECT_TRUE(r.touchdown.onPad);
    EXPECT_NEAR(r.touchdown.speed, std::sqrt(2 * GRAVITY * 100), 1e-9);
    EXPECT_NEAR(r.time, std::sqrt(2 * 100 / GRAVITY), 1e-9);
    EXPECT_DOUBLE_EQ(r.touchdown.y, 0);
    EXPECT_EQ(r.thrustTime, 0);
}

TEST(Flight, OutcomeRules) {
    struct Case {
        const char* what;
        const char* pilot;
        Scenario scenario;
        Outcome outcome;
        const char* reasonPart;
    };
    Scenario slowLimit = FlatScenario(120, 50);
    slowLimit.rules.maxLandingSpeed = 0.5;
    // Dropped from 2 units: 2.55 on touching, slow enough, but leaning.
    Scenario tilted = FlatScenario(120, 2);
    tilted.start.angle = 0.3;
    tilted.rules.maxTilt = 0.2;
    Scenario tiltNotJudged = FlatScenario(120, 2);
    tiltNotJudged.start.angle = -0.3;
    Scenario shortLimit = FlatScenario(120, 500);
    shortLimit.rules.timeLimit = 1.0;
    Scenario thrownAway = FlatScenario(120, 50);
    thrownAway.start.vx = 2000;
    Scenario onRock = FlatScenario(120, 50);
    onRock.rocks = {Polygon{{{110, 20}, {130, 20}, {130, 20.2}, {110, 20.2}}}};
    const Case cases[] = {
        {"gentle descent onto the pad", TEST_PILOT_PATH, FlatScenario(120, 50), Outcome::Landed,
         "on the pad"},
        {"gentle descent beside the pad", TEST_PILOT_PATH, FlatScenario(60, 50), Outcome::Crashed,
         "off the pad"},
        {"gentle but above the scenario's limit", TEST_PILOT_PATH, slowLimit, Outcome::Crashed,
         "too fast"},
        {"tilted beyond the scenario's limit", FREE_FALL_PILOT_PATH, tilted, Outcome::Crashed,
         "tilted"},
        {"tilt is not judged by default", FREE_FALL_PILOT_PATH, tiltNotJudged, Outcome::Landed,
         "on the pad"},
        {"free fall from high", FREE_FALL_PILOT_PATH, FlatScenario(120, 300), Outcome::Crashed,
         "too fast"},
        {"time runs out", FREE_FALL_PILOT_PATH, shortLimit, Outcome::Timeout, "time"},
        {"leaves the world box", FREE_FALL_PILOT_PATH, thrownAway, Outcome::OutOfBounds,
         "world box"},
        {"a thin rock above the pad", TEST_PILOT_PATH, onRock, Outcome::Crashed, "rock"},
    };
    for (const Case& c : cases) {
        Plugin pilot(c.pilot);
        ValidateScenario(c.scenario, c.what);
        const FlightResult r = Fly(pilot, c.scenario, {});
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.reason;
        EXPECT_NE(r.reason.find(c.reasonPart), std::string::npos) << c.what << ": " << r.reason;
    }
}

TEST(Flight, TimeLimitCountsWholeSteps) {
    Plugin pilot(FREE_FALL_PILOT_PATH);
    Scenario s = FlatScenario(120, 500);
    s.rules.timeLimit = 1.0;
    const FlightResult r = Fly(pilot, s, {});
    EXPECT_EQ(r.steps, 60);
    EXPECT_DOUBLE_EQ(r.time, 1.0);
}

TEST(Flight, FastLanderDoesNotTunnelThroughThinGround) {
    // 0.05 thick plate, lander at 600 units per time unit: 10 units a step.
    Scenario s = FlatScenario(-200, 300);
    s.start.vy = -600;
    s.rocks = {Polygon{{{-210, 150}, {-190, 150}, {-190, 150.05}, {-210, 150.05}}}};
    Plugin pilot(FREE_FALL_PILOT_PATH);
    const FlightResult r = Fly(pilot, s, {});
    EXPECT_EQ(r.outcome, Outcome::Crashed);
    EXPECT_TRUE(r.touchdown.rock);
    EXPECT_NEAR(r.touchdown.y, 150.05, 1e-9);
}

TEST(Flight, TraceRecordsWhatWentInAndCameOut) {
    Plugin pilot(TEST_PILOT_PATH);
    FlightOptions o;
    o.keepTrace = true;
    const Scenario s = FlatScenario(120, 30);
    const FlightResult r = Fly(pilot, s, o);
    ASSERT_EQ(r.trace.size(), static_cast<size_t>(r.steps));
    const TraceRow& first = r.trace.front();
    EXPECT_EQ(first.inputs[0], 120.0f);
    EXPECT_EQ(first.inputs[1], 30.0f);
    EXPECT_EQ(first.inputs[5], 120.0f);      // target: pad centre
    EXPECT_EQ(first.inputs[6], 0.0f);        //         at pad height
    EXPECT_EQ(first.inputs[7 + 6], 30.0f);   // sensor 6 looks down
    EXPECT_EQ(first.inputs[7 + 1], 100.0f);  // sensor 1 sees nothing above
    bool fired = false;
    for (const TraceRow& row : r.trace) fired = fired || row.outputs[0] == 1;
    EXPECT_TRUE(fired);
}

// A free fall in a world that is not the model still meets the ground at
// the closed-form time and speed of that world: the contact-time search
// moves along the perturbed step, not the model's.
struct FreeFallCase {
    const char* name;
    Conditions conditions;
    double gravity, windX;  ///< the fall's constant accelerations
    double tolerance;
};

void PrintTo(const FreeFallCase& c, std::ostream* os) { *os << c.name; }

class FreeFallUnderConditions : public ::testing::TestWithParam<FreeFallCase> {};

TEST_P(FreeFallUnderConditions, HitsAtTheClosedForm) {
    const FreeFallCase& c = GetParam();
    Plugin pilot(FREE_FALL_PILOT_PATH);
    Scenario s = FlatScenario(120, 100);
    s.conditions = c.conditions;
    FlightOptions o;
    o.flightName = "scenario flat test";
    const FlightResult r = Fly(pilot, s, o);
    ASSERT_TRUE(r.touched);
    const double t = std::sqrt(2 * 100 / c.gravity);
    EXPECT_NEAR(r.time, t, c.tolerance);
    EXPECT_NEAR(r.touchdown.vy, -c.gravity * t, c.tolerance * c.gravity);
    EXPECT_NEAR(r.touchdown.vx, c.windX * t, c.tolerance * (1 + c.windX));
    EXPECT_NEAR(r.touchdown.x, 120 + 0.5 * c.windX * t * t, 10 * c.tolerance);
    EXPECT_DOUBLE_EQ(r.touchdown.y, 0);
}

Conditions Make(void (*set)(Conditions&)) {
    Conditions c;
    set(c);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Flight, FreeFallUnderConditions,
    ::testing::Values(FreeFallCase{"gravity_error",
                                   Make([](Conditions& c) { c.gravityError = 0.3; }), GRAVITY * 1.3,
                                   0, 1e-9},
                      FreeFallCase{"wind_sideways", Make([](Conditions& c) { c.windX = 0.5; }),
                                   GRAVITY, 0.5, 1e-9},
                      FreeFallCase{"wind_downwards", Make([](Conditions& c) { c.windY = -0.5; }),
                                   GRAVITY + 0.5, 0, 1e-9},
                      // The engine never fires: its error, latency and the sensors change nothing.
                      FreeFallCase{"thrust_error_latency_noise", Make([](Conditions& c) {
                                       c.thrustError = -0.5;
                                       c.latency = 7;
                                       c.sensorNoise = 3;
                                       c.dropout = 0.5;
                                   }),
                                   GRAVITY, 0, 1e-9},
                      // Semi-implicit Euler falls a little faster: within a step of it.
                      FreeFallCase{"euler",
                                   Make([](Conditions& c) { c.integrator = Integrator::Euler; }),
                                   GRAVITY, 0, 1.0 / 60}),
    [](const ::testing::TestParamInfo<FreeFallCase>& info) { return info.param.name; });

TEST(Flight, ReadingsAsThePlugInIsHandedThemUnderNoiseAndDropout) {
    Plugin pilot(TEST_PILOT_PATH);
    FlightOptions o;
    o.keepTrace = true;
    o.flightName = "scenario flat test";
    Scenario s = FlatScenario(120, 30);
    s.conditions.sensorNoise = 1;
    const FlightResult noisy = Fly(pilot, s, o);
    int exactDown = 0;
    for (const TraceRow& row : noisy.trace) {
        EXPECT_EQ(row.inputs[7 + 1], 100.0f);  // nothing above: misses keep their reading
        exactDown += row.inputs[7 + 6] == static_cast<float>(row.inputs[1]);
    }
    EXPECT_LT(exactDown, noisy.steps / 20);

    s.conditions = {};
    s.conditions.dropout = 1;
    for (const TraceRow& row : Fly(pilot, s, o).trace)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(row.inputs[7 + i], 100.0f);
}

TEST(Flight, LatencyActsOnTheBytesWrittenStepsBefore) {
    Plugin pilot(TEST_PILOT_PATH);
    FlightOptions o;
    o.keepTrace = true;
    o.keepPath = true;
    Scenario s = FlatScenario(120, 60);
    s.conditions.latency = 4;
    const FlightResult r = Fly(pilot, s, o);
    int fired = 0;
    for (int k = 0; k < r.steps; ++k) {
        const bool written = k >= 4 && r.trace[k - 4].outputs[0] != 0;
        EXPECT_EQ(r.path[k].thrust, written) << "step " << k;
        fired += written;
    }
    EXPECT_GT(fired, 0);
    EXPECT_NEAR(r.thrustTime, fired * s.rules.timeStep, 1.0 / 60);
}

TEST(Flight, APerturbedFlightIsTheSameForItsNameAndSeedAndOnlyThen) {
    Plugin pilot(TEST_PILOT_PATH);
    Scenario s = FlatScenario(120, 60);
    s.conditions.turbulence = 2;
    s.conditions.sensorNoise = 0.5;
    auto trace = [&](const std::string& name, uint64_t seed) {
        FlightOptions o;
        o.keepTrace = true;
        o.flightName = name;
        Scenario flown = s;
        flown.conditions.perturbationSeed = seed;
        return TraceText(flown, Fly(pilot, flown, o));
    };
    const std::string first = trace("seed 1", 0);
    EXPECT_EQ(trace("seed 1", 0), first);
    EXPECT_NE(trace("seed 1", 1), first);
    EXPECT_NE(trace("seed 2", 0), first);
}

// The real autopilot, end to end: the default scenario flown twice in one
// process gives the same trace, overlay hashes included.
TEST(AutopilotFlight, DefaultScenarioIsDeterministic) {
    Plugin autopilot(AUTOPILOT_PATH);
    const Scenario s = BuiltinScenario("default");
    FlightOptions o;
    o.keepTrace = true;
    std::string traces[2];
    for (std::string& text : traces) {
        const FlightResult r = Fly(autopilot, s, o);
        text = TraceText(s, r);
        EXPECT_GT(r.steps, 0);
    }
    EXPECT_EQ(traces[0], traces[1]);
}

struct GoldenFlight {
    int steps;
    uint64_t traceHash;
};
// The design's rules and the opt-in build's, each flown over the default
// scenario.
constexpr GoldenFlight DESIGN_DEFAULT = {3183, 0x38aff404c8c11447ull};
constexpr GoldenFlight OPTIN_DEFAULT = {3442, 0x698705e06d60ccc9ull};

// The trace in format 1 (every float as its bit pattern only), rebuilt from
// format 2's header and its bits column: the golden hashes were taken of
// format 1, and the bits column carries every input exactly, so the pinned
// flights stay pinned to their first constants whatever decimals format 2
// prints beside them.
std::string FormatOneTrace(const std::string& formatTwo) {
    std::istringstream in(formatTwo);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line == "# lander-sim trace 2") {
            out += "# lander-sim trace 1\n";
        } else if (line.rfind("# floats in decimal", 0) == 0) {
            out += "# floats are IEEE-754 single bit patterns in hex; time is decimal\n";
        } else if (line.rfind("step time ", 0) == 0) {
            out +=
                "step time x y vx vy angle target_x target_y s0 s1 s2 s3 s4 s5 s6 s7 "
                "thrust inc dec texts lines overlay_hash\n";
        } else if (line.rfind("#", 0) == 0) {
            out += line + "\n";
        } else {
            // step time, 15 decimals, thrust inc dec texts lines overlay_hash, bits
            std::istringstream row(line);
            std::vector<std::string> f;
            for (std::string field; row >> field;) f.push_back(field);
            if (f.size() != 24 || f[23].size() != 15 * 8) return "bad row: " + line;
            out += f[0] + " " + f[1];
            for (int i = 0; i < 15; ++i) out += " " + f[23].substr(8 * static_cast<size_t>(i), 8);
            for (int i = 17; i < 23; ++i) out += " " + f[static_cast<size_t>(i)];
            out += "\n";
        }
    }
    return out;
}

void ExpectGoldenDefaultFlight(const char* library, const GoldenFlight& golden) {
    Plugin autopilot(library);
    const Scenario s = BuiltinScenario("default");
    FlightOptions o;
    o.keepTrace = true;
    const FlightResult r = Fly(autopilot, s, o);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : FormatOneTrace(TraceText(s, r))) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    EXPECT_EQ(r.outcome, Outcome::Landed);
    EXPECT_EQ(r.steps, golden.steps);
    EXPECT_EQ(hash, golden.traceHash) << "trace hash is now 0x" << std::hex << hash;
}

// The default flight pinned to a known trace: every input, output byte and
// overlay hash of all 3,183 steps. The autopilot's arithmetic is meant to be
// bit-exact, so any change to what it computes or draws shows here, on every
// compiler, optimisation level and platform. A deliberate change of
// behaviour updates the constant (lander-sim --trace FILE, rebuilt into
// format 1 as FormatOneTrace does, then FNV-1a 64 of its bytes). A build
// configured with LANDER_OPTIN_RULES makes the main library fly by the
// opt-in rules, and it is held to their trace.
TEST(AutopilotFlight, DefaultScenarioMatchesItsGoldenTrace) {
    ExpectGoldenDefaultFlight(AUTOPILOT_PATH,
                              MAIN_AUTOPILOT_OPTIN ? OPTIN_DEFAULT : DESIGN_DEFAULT);
}

// The opt-in library (plugin-optin/) has a golden trace of its own, pinned
// the same way.
TEST(AutopilotFlight, OptInDefaultScenarioMatchesItsGoldenTrace) {
    ExpectGoldenDefaultFlight(OPTIN_AUTOPILOT_PATH, OPTIN_DEFAULT);
}

}  // namespace
}  // namespace sim
