// The flights of a batch: a seed list read into sorted disjoint ranges, the
// plan's enumeration by index and back from a record's label, and every job
// flown at every level of a sweep.
#include "scenarios/jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sim {
namespace {

// Checks how a batch turns seed text and scenarios into numbered flights, and how those flights
// are keyed. The seed table drives ParseSeedList, which sorts and merges ranges and reports a
// problem as text. The plan tests then go from index to job and from label back to index, an order
// that resumed or split work can rely on just as long as both directions agree. The last test
// takes the scenario hash out of a key again.
struct SeedListCase {
    const char* name;
    const char* text;
    std::vector<SeedRange> ranges;  // when it reads
    const char* problem;            // else part of the problem
};

void PrintTo(const SeedListCase& c, std::ostream* os) { *os << c.text; }

class SeedListText : public ::testing::TestWithParam<SeedListCase> {};

TEST_P(SeedListText, ReadsAsSortedDisjointRanges) {
    const SeedListCase& c = GetParam();
    std::vector<SeedRange> ranges;
    const std::string problem = ParseSeedList(c.text, 100, &ranges);
    // An empty problem marks a list that must read; for the others the ranges are not compared.
    if (c.problem[0] == '\0') {
        EXPECT_EQ(problem, "");
        EXPECT_EQ(ranges, c.ranges);
    } else {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// The limit of 100 applies after merging. "0..99,100" joins into 0..100, which is 101 seeds and
// refused, while "0..99,5,50..60" adds nothing to its first range and passes with exactly 100.
// Ranges that merely touch merge as well: 1..3, 4..6 and 7 give 1..7.
INSTANTIATE_TEST_SUITE_P(
    Seeds, SeedListText,
    ::testing::Values(
        SeedListCase{"one_seed", "7", {{7, 7}}, ""},
        SeedListCase{"one_range", "3..9", {{3, 9}}, ""},
        SeedListCase{"mixed_in_order", "3,8,12..20", {{3, 3}, {8, 8}, {12, 20}}, ""},
        SeedListCase{"out_of_order", "12..20,8,3", {{3, 3}, {8, 8}, {12, 20}}, ""},
        SeedListCase{"overlapping_ranges_merge", "1..5,4..9,5", {{1, 9}}, ""},
        SeedListCase{"touching_ranges_merge", "1..3,4..6,7", {{1, 7}}, ""},
        SeedListCase{"largest_seed", "4294967295", {{4294967295u, 4294967295u}}, ""},
        SeedListCase{"empty", "", {}, "no seeds"},
        SeedListCase{"empty_item", "3,,8", {}, "'' is not a seed"},
        SeedListCase{"trailing_comma", "3,", {}, "'' is not a seed"},
        SeedListCase{"past_2_to_the_32", "4294967296", {}, "'4294967296' is not a seed"},
        SeedListCase{"negative", "-3", {}, "'-3' is not a seed"},
        SeedListCase{"half_range", "3..", {}, "'3..' is not a seed"},
        SeedListCase{"backwards", "9..3", {}, "'9..3' runs backwards"},
        SeedListCase{"too_many_after_merging", "0..99,100", {}, "101 seeds, more than 100"},
        SeedListCase{"at_the_limit_once_merged", "0..99,5,50..60", {{0, 99}}, ""}),
    [](const ::testing::TestParamInfo<SeedListCase>& info) {
        return std::string(info.param.name);
    });

TEST(JobPlan, FliesEveryJobAtEveryLevelLevelByLevel) {
    JobPlan plan;
    plan.scenarios = {"flat", "windy.json"};
    Conditions windy;
    windy.windX = 0.3;
    // Runs parallel to scenarios: the entry at an index belongs to the scenario at that index.
    plan.scenarioConditions = {Conditions{}, windy};
    plan.SetSeeds({{5, 6}});
    for (const char* latency : {"0", "2"}) {
        ConditionOverrides level;
        ASSERT_EQ(SetConditionFromText(level, ConditionField::Latency, latency), "");
        plan.levels.push_back(level);
    }
    // Two scenarios and two seeds make four jobs, times two levels. Index 5 is thus level 5 / 4 =
    // 1 and job 5 % 4 = 1, windy.json.
    ASSERT_EQ(plan.Count(), 8u);
    EXPECT_EQ(plan.At(5).Label(), "windy.json");
    EXPECT_EQ(plan.At(5).level, 1u);
    EXPECT_EQ(ConditionsToJson(plan.At(5).conditions).dump(), R"({"wind":0.3,"latency":2})");
    EXPECT_TRUE(NoConditions(plan.At(0).conditions));
    EXPECT_EQ(plan.At(7).seed, 6);
    // Index 7 is the last job, seed 6, at level 1. The wind belongs to windy.json and must not
    // leak into a seed's flight.
    EXPECT_EQ(ConditionsToJson(plan.At(7).conditions).dump(), R"({"latency":2})");
}

// Scenarios first, then the seeds in increasing order; a record's label
// leads back to the same index, and a seed the plan lacks to none.
TEST(JobPlanEnumeration, IndexAndLabelAgreeAcrossRanges) {
    JobPlan plan;
    plan.scenarios = {"flat", "cave"};
    // Given out of order on purpose. Two scenarios take indices 0 and 1, seeds 3 and 8 take 2 and
    // 3, and the range from 12 starts at 4.
    plan.SetSeeds({{12, 14}, {3, 3}, {8, 8}});
    const std::vector<std::string> labels = {"flat",    "cave",    "seed 3", "seed 8",
                                             "seed 12", "seed 13", "seed 14"};
    // Must stop the test on a mismatch, since the loop indexes labels by the plan's count.
    ASSERT_EQ(plan.Count(), labels.size());
    for (uint64_t i = 0; i < plan.Count(); ++i) {
        EXPECT_EQ(plan.At(i).Label(), labels[i]);
        // 99 is no valid index here, so a lookup that reports success without storing one is
        // caught.
        uint64_t index = 99;
        EXPECT_TRUE(plan.IndexOf(labels[i], &index)) << labels[i];
        EXPECT_EQ(index, i) << labels[i];
    }
    for (const char* absent : {"seed 2", "seed 4", "seed 9", "seed 11", "seed 15", "hills"}) {
        uint64_t index = 99;
        EXPECT_FALSE(plan.IndexOf(absent, &index)) << absent;
    }
}

TEST(Keys, TheScenarioHashIsPartOfTheKeyAndCanBeSetAside) {
    BatchJob job;
    job.seed = 17;
    job.generator = "hard";
    const std::string a = JobKey(job, 40, std::string(64, 'a'), "pp");
    const std::string b = JobKey(job, 40, std::string(64, 'b'), "pp");
    EXPECT_NE(a, b);
    EXPECT_EQ(KeyWithoutScenario(a), KeyWithoutScenario(b));
    EXPECT_EQ(KeyWithoutScenario(a), "seed 17 generator hard time_limit 40.0 plugin pp");
    EXPECT_EQ(KeyWithoutScenario("seed 17 plugin pp"), "seed 17 plugin pp");  // an older key
    BatchJob named;
    // The file name itself contains what looks like a hash field followed by a plugin field. It
    // has to come through whole, so cutting at the first such marker would be wrong.
    named.scenario = "my scenario_sha256 x plugin y.json";
    const std::string n = JobKey(named, 0, "", "pp");
    EXPECT_EQ(KeyWithoutScenario(n), "scenario my scenario_sha256 x plugin y.json plugin pp");
}

}  // namespace
}  // namespace sim
