// The rows of a sweep from records: the Wilson interval, the change paired
// by job against the first level, failure causes, and a job recorded twice.
#include "evaluation/sweep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sim {
namespace {

using nlohmann::json;

TEST(SweepStatistics, WilsonIntervalMatchesTheFormula) {
    struct Case {
        uint64_t k, n;
        double low, high;
    };
    // Reference values of the 95 % Wilson score interval.
    for (const Case& c :
         {Case{0, 10, 0.0, 0.27754}, Case{5, 10, 0.23659, 0.76341}, Case{10, 10, 0.72246, 1.0},
          Case{60, 60, 0.93983, 1.0}, Case{47, 60, 0.66380, 0.86877}}) {
        const RateInterval ci = WilsonInterval95(c.k, c.n);
        EXPECT_NEAR(ci.low, c.low, 5e-5) << c.k << "/" << c.n;
        EXPECT_NEAR(ci.high, c.high, 5e-5) << c.k << "/" << c.n;
    }
    EXPECT_TRUE(std::isnan(WilsonInterval95(0, 0).low));
}

json Flown(const std::string& outcome, const std::string& reason = "") {
    return {{"outcome", outcome}, {"reason", reason}};
}

TEST(SweepStatistics, RowsPairEachLevelWithTheFirstByJob) {
    JobPlan plan;
    plan.SetSeeds({{1, 4}});
    plan.swept = {ConditionField::Wind};
    for (const char* wind : {"0", "0.2"}) {
        ConditionOverrides level;
        ASSERT_EQ(SetConditionFromText(level, ConditionField::Wind, wind), "");
        plan.levels.push_back(level);
    }
    SweepTable table(plan);
    // First level: jobs 0 and 1 land, job 2 crashes on rock, job 3 fails to fly.
    table.Add(0, Flown("landed"));
    table.Add(1, Flown("landed"));
    table.Add(2, Flown("crashed", "hit rock"));
    table.Add(3, {{"error", "worker killed by signal 9"}});
    // Second level: job 0 still lands; 1 touches the pad too fast (lost);
    // 2 lands (gained); 3 lands but is not paired. Job 1 is recorded twice.
    table.Add(4, Flown("landed"));
    table.Add(5, {{"error", "no report"}});
    table.Add(5, Flown("crashed", "touched the pad too fast (3.20 > 3.00)"));
    table.Add(5, Flown("landed"));  // the same flight again: the first flown record stands
    table.Add(6, Flown("landed"));
    table.Add(7, Flown("timeout", "time limit reached"));
    table.Add(7, Flown("landed"));

    const json rows = table.Json()["levels"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["label"], "wind=0");
    EXPECT_EQ(rows[0]["flights"], 3);
    EXPECT_EQ(rows[0]["landed"], 2);
    EXPECT_EQ(rows[0]["errors"], 1);
    EXPECT_EQ(rows[0]["failures"]["hit_rock"], 1);
    EXPECT_EQ(rows[1]["label"], "wind=0.2");
    EXPECT_EQ(rows[1]["flights"], 4);
    EXPECT_EQ(rows[1]["landed"], 2);
    EXPECT_EQ(rows[1]["paired"], 3);
    EXPECT_EQ(rows[1]["lost"], 1);
    EXPECT_EQ(rows[1]["gained"], 1);
    EXPECT_EQ(rows[1]["lost_jobs"], json::array({"seed 2"}));
    EXPECT_EQ(rows[1]["gained_jobs"], json::array({"seed 3"}));
    EXPECT_EQ(rows[1]["mcnemar_p"], 1.0);
    EXPECT_EQ(rows[1]["failures"]["too_fast"], 1);
    EXPECT_EQ(rows[1]["failures"]["timeout"], 1);
    EXPECT_EQ(rows[1]["errors"], 0);
    EXPECT_EQ(rows[1]["conditions"]["wind"], 0.2);
    const std::string text = SweepText(table.Json());
    EXPECT_NE(text.find("wind=0.2"), std::string::npos) << text;
    EXPECT_NE(text.find("timeout 1, too fast 1"), std::string::npos) << text;
}

}  // namespace
}  // namespace sim
