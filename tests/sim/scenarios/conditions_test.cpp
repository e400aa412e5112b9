// Conditions: the file form, the flags' text form and their overrides, the
// key they add; the random streams (pinned, so a perturbed flight is the
// same on every platform) and what the perturbed world does to a step.
#include "scenarios/conditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flight/perturbation.h"
#include "scenarios/jobs.h"
#include "scenarios/scenario_json.h"

namespace sim {
namespace {

using nlohmann::json;

const char* const FLAT_FILE_START = R"({"ground": [[-300, 0], [800, 0]],
    "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100})";

Scenario WithConditions(const std::string& conditions) {
    return ParseScenario(std::string(FLAT_FILE_START) + ", \"conditions\": " + conditions + "}",
                         "c.json");
}

struct BadConditions {
    const char* name;
    const char* conditions;
    const char* mustMention;
};

void PrintTo(const BadConditions& c, std::ostream* os) { *os << c.name; }

class ConditionsFileRefuses : public ::testing::TestWithParam<BadConditions> {};

TEST_P(ConditionsFileRefuses, NamingTheField) {
    const BadConditions& c = GetParam();
    try {
        WithConditions(c.conditions);
        FAIL() << "accepted " << c.conditions;
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find(c.mustMention), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("c.json: field 'conditions", 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionsFileRefuses,
    ::testing::Values(
        BadConditions{"not_an_object", "5", "'conditions': expected an object"},
        BadConditions{"unknown", R"({"gust": 1})", "'conditions.gust': unknown field"},
        BadConditions{"flag_spelling", R"({"sensor-noise": 1})", "'conditions.sensor-noise'"},
        BadConditions{"wind_too_strong", R"({"wind": 10.5})", "'conditions.wind': must be within"},
        BadConditions{"wind_one_component", R"({"wind": [1]})", "expected a number or [x, y]"},
        BadConditions{"wind_y_too_strong", R"({"wind": [0, -11]})", "'conditions.wind'"},
        BadConditions{"turbulence_negative", R"({"turbulence": -1})", "'conditions.turbulence'"},
        BadConditions{"turbulence_text", R"({"turbulence": "high"})", "expected a number"},
        BadConditions{"gravity_error_minus_one", R"({"gravity_error": -1})",
                      "'conditions.gravity_error': must be within -0.9..1"},
        BadConditions{"thrust_error_large", R"({"thrust_error": 2})", "'conditions.thrust_error'"},
        BadConditions{"turn_rate_error_large", R"({"turn_rate_error": 1.5})",
                      "'conditions.turn_rate_error'"},
        BadConditions{"noise_negative", R"({"sensor_noise": -0.1})", "'conditions.sensor_noise'"},
        BadConditions{"miss_noise_large", R"({"sensor_noise_misses": 101})",
                      "'conditions.sensor_noise_misses'"},
        BadConditions{"dropout_above_one", R"({"dropout": 1.01})", "'conditions.dropout'"},
        BadConditions{"latency_fraction", R"({"latency": 1.5})", "must be a whole number"},
        BadConditions{"latency_negative", R"({"latency": -1})", "'conditions.latency'"},
        BadConditions{"integrator_unknown", R"({"integrator": "rk4"})",
                      "expected \"exact\" or \"euler\""},
        BadConditions{"seed_beyond_32_bits", R"({"perturbation_seed": 4294967296})",
                      "'conditions.perturbation_seed'"},
        BadConditions{"twice", R"({"dropout": 0.1, "dropout": 0.2})", "given more than once"}),
    [](const ::testing::TestParamInfo<BadConditions>& info) { return info.param.name; });

TEST(Conditions, FileFormRoundTripsAndWritesOnlyWhatIsSet) {
    const Scenario s = WithConditions(
        R"({"wind": [0.2, -0.05], "turbulence": 3, "gust_time": 1.5, "gravity_error": 0.1,
            "thrust_error": -0.2, "turn_rate_error": 0.05, "sensor_noise": 2,
            "sensor_noise_misses": 0.5, "dropout": 0.25, "latency": 2, "integrator": "euler",
            "perturbation_seed": 7})");
    EXPECT_EQ(s.conditions.windY, -0.05);
    EXPECT_EQ(s.conditions.latency, 2);
    EXPECT_EQ(s.conditions.integrator, Integrator::Euler);
    const Scenario again = ParseScenario(ScenarioToJson(s), "again.json");
    EXPECT_EQ(ConditionsToJson(again.conditions), ConditionsToJson(s.conditions));
    EXPECT_EQ(ConditionsToJson(s.conditions).size(), static_cast<size_t>(ConditionField::Count));

    // Defaults spelt out are no conditions: the scenario prints as before.
    const Scenario plain = WithConditions(R"({"wind": 0, "integrator": "exact", "latency": 0})");
    EXPECT_TRUE(NoConditions(plain.conditions));
    EXPECT_EQ(ScenarioToJson(plain).find("conditions"), std::string::npos);
    EXPECT_EQ(ConditionsToJson(WithConditions(R"({"wind": [0.3, 0]})").conditions).dump(),
              R"({"wind":0.3})");
}

TEST(Conditions, FlagsOverrideTheFileFieldByField) {
    const Conditions file = WithConditions(R"({"wind": 0.3, "latency": 2})").conditions;
    ConditionOverrides flags;
    ASSERT_EQ(SetConditionFromText(flags, ConditionField::Wind, "0.1,-0.2"), "");
    ASSERT_EQ(SetConditionFromText(flags, ConditionField::Integrator, "euler"), "");
    const Conditions flown = ApplyOverrides(file, flags);
    EXPECT_EQ(ConditionsToJson(flown).dump(),
              R"({"wind":[0.1,-0.2],"latency":2,"integrator":"euler"})");
    // A sweep level on top of the flags replaces only its own field.
    ConditionOverrides level;
    ASSERT_EQ(SetConditionFromText(level, ConditionField::Latency, "0"), "");
    EXPECT_EQ(ConditionsToJson(ApplyOverrides(file, MergeOverrides(flags, level))).dump(),
              R"({"wind":[0.1,-0.2],"integrator":"euler"})");
    // The worker's flags carry exactly the overrides.
    EXPECT_EQ(ConditionArguments(MergeOverrides(flags, level)),
              (std::vector<std::string>{"--wind", "0.1,-0.2", "--latency", "0", "--integrator",
                                        "euler"}));

    ConditionOverrides bad;
    EXPECT_NE(SetConditionFromText(bad, ConditionField::Wind, "0.1,"), "");
    EXPECT_NE(SetConditionFromText(bad, ConditionField::Dropout, "0.5x"), "");
    EXPECT_NE(SetConditionFromText(bad, ConditionField::Dropout, "nan"), "");
    EXPECT_NE(SetConditionFromText(bad, ConditionField::Turbulence, "inf"), "");
    EXPECT_EQ(bad.given, 0u);
}

TEST(Conditions, KeysOfOtherConditionsDifferAndAKeyWithoutThemIsUnchanged) {
    BatchJob job;
    job.seed = 17;
    job.generator = "hard";
    EXPECT_EQ(JobKey(job, 0, "hh", "abc"), "seed 17 generator hard scenario_sha256 hh plugin abc");
    job.conditions.windX = 0.2;
    const std::string key = JobKey(job, 40, "hh", "abc");
    EXPECT_EQ(key, R"(seed 17 generator hard time_limit 40.0 conditions {"wind":0.2})"
                   " scenario_sha256 hh plugin abc");
    // Setting the scenario hash aside keeps the conditions.
    EXPECT_EQ(KeyWithoutScenario(key),
              R"(seed 17 generator hard time_limit 40.0 conditions {"wind":0.2} plugin abc)");
    BatchJob other = job;
    other.conditions.perturbationSeed = 1;
    EXPECT_NE(JobKey(other, 40, "hh", "abc"), key);
    // The streams' name leaves out what does not change the world.
    EXPECT_EQ(JobName(job), "seed 17 generator hard");
}

TEST(Conditions, PlanFliesEveryJobAtEveryLevelLevelByLevel) {
    JobPlan plan;
    plan.scenarios = {"flat", "windy.json"};
    Conditions windy;
    windy.windX = 0.3;
    plan.scenarioConditions = {Conditions{}, windy};
    plan.SetSeeds({{5, 6}});
    for (const char* latency : {"0", "2"}) {
        ConditionOverrides level;
        ASSERT_EQ(SetConditionFromText(level, ConditionField::Latency, latency), "");
        plan.levels.push_back(level);
    }
    ASSERT_EQ(plan.Count(), 8u);
    EXPECT_EQ(plan.At(5).Label(), "windy.json");
    EXPECT_EQ(plan.At(5).level, 1u);
    EXPECT_EQ(ConditionsToJson(plan.At(5).conditions).dump(), R"({"wind":0.3,"latency":2})");
    EXPECT_TRUE(NoConditions(plan.At(0).conditions));
    EXPECT_EQ(plan.At(7).seed, 6);
    EXPECT_EQ(ConditionsToJson(plan.At(7).conditions).dump(), R"({"latency":2})");
}

// The streams are part of what a perturbed record means: if these change,
// every perturbed flight changes with them.
TEST(RandomStreams, ArePinned) {
    uint64_t state = 0;
    EXPECT_EQ(SplitMix64(state), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(SplitMix64(state), 0x6E789E6AA1B965F4ull);
    Xoshiro256 rng(1);
    const uint64_t first[3] = {rng.Next(), rng.Next(), rng.Next()};
    Xoshiro256 again(1);
    for (uint64_t v : first) EXPECT_EQ(again.Next(), v);
    EXPECT_EQ(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 1", 0, "turbulence"));
    EXPECT_NE(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 1", 1, "turbulence"));
    EXPECT_NE(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 1", 0, "dropout"));
    EXPECT_NE(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 10", 0, "turbulence"));
}

TEST(RandomStreams, PortableLogMatchesTheLibrary) {
    for (double x : {1e-300, 1e-9, 0.001, 0.1, 0.5, 0.7071, 0.70711, 0.999999, 1.0, 1.5, 2.0,
                     3.14159, 1e6, 1e300}) {
        EXPECT_NEAR(PortableLog(x), std::log(x), 4e-16 * std::max(1.0, std::fabs(std::log(x))))
            << x;
    }
    EXPECT_EQ(PortableLog(1.0), 0.0);
}

TEST(RandomStreams, NormalDeviatesHaveTheStandardMoments) {
    NormalStream normal(42);
    const int n = 400000;
    double sum = 0, squares = 0;
    int withinOne = 0, beyondThree = 0;
    for (int i = 0; i < n; ++i) {
        const double z = normal.Next();
        sum += z;
        squares += z * z;
        withinOne += std::fabs(z) < 1;
        beyondThree += std::fabs(z) > 3;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.006);
    EXPECT_NEAR(squares / n, 1.0, 0.01);
    EXPECT_NEAR(static_cast<double>(withinOne) / n, 0.682689, 0.003);
    EXPECT_NEAR(static_cast<double>(beyondThree) / n, 0.0026998, 0.0004);
}

// Lag-one correlation and spread of the turbulence the world adds per step.
void TurbulenceMoments(const Conditions& c, double dt, double* sigma, double* lagOne) {
    PerturbedWorld world(c, "seed 3", dt);
    std::vector<double> a;
    for (int i = 0; i < 200000; ++i) a.push_back(world.NextStep().extraX);
    double mean = 0, var = 0, cov = 0;
    for (double v : a) mean += v / a.size();
    for (size_t i = 0; i < a.size(); ++i) {
        var += (a[i] - mean) * (a[i] - mean) / a.size();
        if (i) cov += (a[i] - mean) * (a[i - 1] - mean) / (a.size() - 1);
    }
    *sigma = std::sqrt(var);
    *lagOne = cov / var;
}

TEST(PerturbedWorld, TurbulenceIsWhiteOrGustsWithTheGivenSpread) {
    Conditions white;
    white.turbulence = 4;
    double sigma = 0, lag = 0;
    TurbulenceMoments(white, 1.0 / 60, &sigma, &lag);
    EXPECT_NEAR(sigma, 4.0, 0.04);
    EXPECT_NEAR(lag, 0.0, 0.01);

    Conditions gusts = white;
    gusts.gustTime = 0.5;
    TurbulenceMoments(gusts, 1.0 / 60, &sigma, &lag);
    EXPECT_NEAR(sigma, 4.0, 0.25);  // strongly correlated: fewer independent draws
    EXPECT_NEAR(lag, 0.5 / (0.5 + 1.0 / 60), 0.01);

    Conditions wind;
    wind.windX = 0.2;
    wind.windY = -0.1;
    wind.gravityError = 0.3;
    wind.thrustError = -0.3;
    wind.turnRateError = 0.1;
    const Dynamics d = PerturbedWorld(wind, "x", 0.1).NextStep();
    EXPECT_EQ(d.extraX, 0.2);
    EXPECT_EQ(d.extraY, -0.1);
    EXPECT_DOUBLE_EQ(d.gravity, 1.63 * 1.3);
    EXPECT_DOUBLE_EQ(d.thrust, 8.15 * 0.7);
    EXPECT_DOUBLE_EQ(d.turnRate, M_PI * 1.1);
}

TEST(PerturbedWorld, NoiseTouchesHitsOrMissesAsAskedAndStaysWithinTheRange) {
    auto flown = [](double hits, double misses, int* changedHits, int* changedMisses) {
        Conditions c;
        c.sensorNoise = hits;
        c.sensorNoiseMisses = misses;
        PerturbedWorld world(c, "seed 1", 1.0 / 60);
        *changedHits = *changedMisses = 0;
        for (int step = 0; step < 2000; ++step) {
            std::array<float, 8> r = {0.5f, 50, 99.9f, 100, 100, 100, 100, 100};
            world.PerturbReadings(r, 100.0);
            for (int i = 0; i < 8; ++i) {
                EXPECT_GE(r[i], 0.0f);
                EXPECT_LE(r[i], 100.0f);
                const float before = i == 0 ? 0.5f : i == 1 ? 50 : i == 2 ? 99.9f : 100;
                (i < 3 ? *changedHits : *changedMisses) += r[i] != before;
            }
        }
    };
    int hits = 0, misses = 0;
    flown(2, 0, &hits, &misses);
    EXPECT_GT(hits, 5000);
    EXPECT_EQ(misses, 0);
    flown(0, 0.5, &hits, &misses);
    EXPECT_EQ(hits, 0);
    // Upward noise on a miss is clamped back to the range: about half stay.
    EXPECT_NEAR(misses / 10000.0, 0.5, 0.03);
}

TEST(PerturbedWorld, DropoutReadsNothingSeenAtTheGivenRate) {
    Conditions c;
    c.dropout = 0.3;
    PerturbedWorld world(c, "seed 1", 1.0 / 60);
    int dropped = 0;
    for (int step = 0; step < 5000; ++step) {
        std::array<float, 8> r;
        r.fill(40.0f);
        world.PerturbReadings(r, 100.0);
        for (float v : r) {
            EXPECT_TRUE(v == 40.0f || v == 100.0f);
            dropped += v == 100.0f;
        }
    }
    EXPECT_NEAR(dropped / 40000.0, 0.3, 0.01);
}

TEST(PerturbedWorld, LatencyDelaysTheControlsByWholeSteps) {
    for (int latency : {0, 1, 3}) {
        Conditions c;
        c.latency = latency;
        PerturbedWorld world(c, "seed 1", 1.0 / 60);
        std::vector<bool> effect;
        for (int step = 0; step < 10; ++step)
            effect.push_back(world.Delay({step % 2 == 0, step == 4, false}).thrust);
        for (int step = 0; step < 10; ++step)
            EXPECT_EQ(effect[step], step >= latency && (step - latency) % 2 == 0)
                << "latency " << latency << " step " << step;
    }
}

}  // namespace
}  // namespace sim
