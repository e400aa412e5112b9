// Conditions: the file form, the flags' text form and their overrides, and
// the key they add.
#include "scenarios/conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/jobs.h"
#include "scenarios/scenario_json.h"

namespace sim {
namespace {

using nlohmann::json;

// Checks how conditions are read from a scenario file, laid over by flags and sweep levels, and
// written into a job's key. File cases go through WithConditions, which completes the JSON opened
// here and parses it. Override cases start from SetConditionFromText, whose empty result means
// accepted, then merge and apply, and compare the printed JSON because it shows just the fields
// that differ from their defaults.
const char* const FLAT_FILE_START = R"({"ground": [[-300, 0], [800, 0]],
    "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 50, "y": 100})";

// The prefix has no closing brace, so the conditions text must be one complete JSON value; the
// brace is added here. The name "c.json" is what the refusal test expects at the start of each
// message.
Scenario WithConditions(const std::string& conditions) {
    return ParseScenario(std::string(FLAT_FILE_START) + ", \"conditions\": " + conditions + "}",
                         "c.json");
}

struct BadConditions {
    const char* name;
    const char* conditions;
    // A piece of the expected message, enough to tell the right refusal from another one.
    const char* mustMention;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadConditions. Without it a failing case would be shown as raw bytes.
void PrintTo(const BadConditions& c, std::ostream* os) { *os << c.name; }

class ConditionsFileRefuses : public ::testing::TestWithParam<BadConditions> {};

TEST_P(ConditionsFileRefuses, NamingTheField) {
    const BadConditions& c = GetParam();
    try {
        WithConditions(c.conditions);
        // FAIL records the failure and returns, so an accepted value never reaches the checks in
        // the handler.
        FAIL() << "accepted " << c.conditions;
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find(c.mustMention), std::string::npos) << e.what();
        // With start position 0, rfind can match just at the beginning, which makes this a prefix
        // test. The quote after conditions is left open so that both 'conditions' and
        // 'conditions.wind' fit.
        EXPECT_EQ(std::string(e.what()).rfind("c.json: field 'conditions", 0), 0u) << e.what();
    }
}

// Limits are probed just outside: wind 10.5 and -11, dropout 1.01, and seed 4294967296, which is
// 2^32 and so one more than 32 bits hold. The file spells its fields with underscores, hence the
// hyphenated flag form is refused. The names become test names and must be unique, made of
// letters, digits and underscores.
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
    // Every field is set above to something other than its default, and the wind pair counts as
    // one, so the object has one key per ConditionField. A newly added field has to be given in
    // the text above too, or this fails.
    EXPECT_EQ(ConditionsToJson(s.conditions).size(), static_cast<size_t>(ConditionField::Count));

    // Defaults spelt out are no conditions: the scenario prints as before.
    const Scenario plain = WithConditions(R"({"wind": 0, "integrator": "exact", "latency": 0})");
    EXPECT_TRUE(NoConditions(plain.conditions));
    EXPECT_EQ(ScenarioToJson(plain).find("conditions"), std::string::npos);
    // A wind without a vertical part is written as a plain number, not as a pair.
    EXPECT_EQ(ConditionsToJson(WithConditions(R"({"wind": [0.3, 0]})").conditions).dump(),
              R"({"wind":0.3})");
}

TEST(Conditions, FlagsOverrideTheFileFieldByField) {
    const Conditions file = WithConditions(R"({"wind": 0.3, "latency": 2})").conditions;
    ConditionOverrides flags;
    ASSERT_EQ(SetConditionFromText(flags, ConditionField::Wind, "0.1,-0.2"), "");
    ASSERT_EQ(SetConditionFromText(flags, ConditionField::Integrator, "euler"), "");
    const Conditions flown = ApplyOverrides(file, flags);
    // Wind is replaced as a whole, latency 2 comes through from the file, and the integrator is
    // added.
    EXPECT_EQ(ConditionsToJson(flown).dump(),
              R"({"wind":[0.1,-0.2],"latency":2,"integrator":"euler"})");
    // A sweep level on top of the flags replaces only its own field.
    ConditionOverrides level;
    // Zero is the default latency, yet it counts as given: it beats the file's 2 and then vanishes
    // from the JSON below.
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
    // Four refusals in a row leave nothing marked as given, so a rejected text cannot slip into a
    // later merge.
    EXPECT_EQ(bad.given, 0u);
}

TEST(Conditions, KeysOfOtherConditionsDifferAndAKeyWithoutThemIsUnchanged) {
    BatchJob job;
    job.seed = 17;
    job.generator = "hard";
    // A time limit of 0 leaves its part out of the key; 40 further down appears as "time_limit
    // 40.0".
    EXPECT_EQ(JobKey(job, 0, "hh", "abc"), "seed 17 generator hard scenario_sha256 hh plugin abc");
    // Conditions laid over the scenario (flags, a sweep level) are in the key.
    ASSERT_EQ(SetConditionFromText(job.overrides, ConditionField::Wind, "0.2"), "");
    job.conditions = job.overrides.values;
    const std::string key = JobKey(job, 40, "hh", "abc");
    EXPECT_EQ(key, R"(seed 17 generator hard time_limit 40.0 conditions {"wind":0.2})"
                   " scenario_sha256 hh plugin abc");
    // Setting the scenario hash aside keeps the conditions.
    EXPECT_EQ(KeyWithoutScenario(key),
              R"(seed 17 generator hard time_limit 40.0 conditions {"wind":0.2} plugin abc)");
    BatchJob other = job;
    // Just the overrides change; the conditions copied from job stay at wind 0.2. The key must
    // therefore take its conditions part from the overrides.
    ASSERT_EQ(SetConditionFromText(other.overrides, ConditionField::PerturbationSeed, "1"), "");
    EXPECT_NE(JobKey(other, 40, "hh", "abc"), key);
    // The streams' name leaves out what does not change the world.
    EXPECT_EQ(JobName(job), "seed 17 generator hard");
}

}  // namespace
}  // namespace sim
