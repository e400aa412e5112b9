// Two builds over the same flights: the exact McNemar test, the median, the
// output-byte runs and their first differing step, the paired cells and the
// comparison text.
#include "evaluation/compare.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "test_records.h"

namespace sim {
namespace {

using nlohmann::json;
using sim_test::Error;
using sim_test::Flown;

// Only the three output bytes of each row are filled in, and the rest keeps its initial value. A
// row's index is its step number, which the expected steps below rely on.
std::vector<TraceRow> Trace(const std::vector<std::array<uint8_t, 3>>& bytes) {
    std::vector<TraceRow> rows(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        for (int k = 0; k < 3; ++k) rows[i].outputs[k] = bytes[i][k];
    return rows;
}

// Known values: small n by hand (2 · Σ C(n,k) / 2^n), the large ones from
// exact rational arithmetic (Python's fractions and math.comb).
TEST(McNemar, ExactTwoSidedPValues) {
    struct Case {
        uint64_t b, c;
        double p;
    };
    // For 1 and 5 the sum is 2 * (1 + 6) / 64 = 14 / 64. For 3 and 3 the doubled tail would be 84
    // / 64, so the result has to be capped at 1. In the rows with thousands of pairs 2^-n is too
    // small for a double, so multiplying the formula out directly would fail there.
    const Case cases[] = {
        {0, 0, 1.0},
        {3, 3, 1.0},
        {0, 1, 1.0},
        {1, 5, 14.0 / 64},
        {5, 1, 14.0 / 64},
        {0, 10, 2.0 / 1024},
        {2, 10, 2.0 * (1 + 12 + 66) / 4096},
        {10, 22, 0.050102459732443094},
        {4000, 4200, 0.027972423571324383},
        {40000, 40600, 0.034867397511712896},
        {100000, 101000, 0.02586239243973448},
        {0, 2000, 0.0},  // below the smallest double: 2^-1999
    };
    for (const Case& c : cases) {
        const double p = McNemarExactP(c.b, c.c);
        // The tolerance below is relative and would shrink to nothing for an expected 0, so that
        // row gets an absolute bound instead.
        if (c.p == 0)
            EXPECT_LT(p, 1e-300) << c.b << " " << c.c;
        else
            EXPECT_NEAR(p, c.p, 1e-9 * c.p) << c.b << " " << c.c;
    }
}

TEST(Compare, MedianTakesTheMeanOfTheMiddleTwo) {
    // NaN never equals itself, so the empty case needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Median({})));
    EXPECT_EQ(Median({3}), 3);
    EXPECT_EQ(Median({5, 1, 3}), 3);
    EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Median({-1, -3}), -2);
}

TEST(Compare, OutputRunsAndTheFirstDifferentStep) {
    // Each run is the three bytes in hex, a star and the number of consecutive steps that held
    // them; five rows become two runs here.
    const std::string a =
        OutputRuns(Trace({{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    EXPECT_EQ(a, "010000*2,000001*3");
    EXPECT_EQ(OutputRuns(Trace({{255, 7, 0}})), "ff0700*1");
    EXPECT_EQ(OutputRuns({}), "");
    struct Case {
        std::string b;
        long long step;
    };
    // Steps count from 0: a holds 010000 in steps 0 and 1 and 000001 in steps 2 to 4. With
    // 010000*3 the other side still holds the old bytes at step 2, so 2 is the answer.
    const Case cases[] = {
        {"010000*2,000001*3", -1},           // the same
        {"010000*1,010000*1,000001*3", -1},  // split runs, the same bytes
        {"010000*2,000001*2,000000*1", 4},
        {"010000*3,000001*2", 2},
        {"000000*5", 0},
        {"010000*2,000001*4", 5},  // longer: the step only it has
        {"010000*2,000001*1", 3},  // shorter
        {"", 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so a call that returns true without setting step fails the check,
        // even where -1 for no difference is expected.
        long long step = -7;
        EXPECT_TRUE(FirstDifferentStep(a, c.b, &step)) << c.b;
        EXPECT_EQ(step, c.step) << c.b;
        // Swapping the sides must not change the step, also when one is longer or empty.
        EXPECT_TRUE(FirstDifferentStep(c.b, a, &step)) << c.b;
        EXPECT_EQ(step, c.step) << c.b;
    }
    long long step;
    // In order: too few hex digits, no count, a count that is no number, digits that are not hex,
    // a count of zero, and no count part at all.
    for (const char* bad : {"01000*2", "010000*", "010000*x", "0100zz*2", "010000*0", "010000"})
        EXPECT_FALSE(FirstDifferentStep(a, bad, &step)) << bad;
}

TEST(Compare, PairsLandItInTheRightCell) {
    PairedComparison c;
    // The reason repeats the outcome here, and the text expected below then shows no cause in
    // brackets.
    auto with = [](json r, const char* runs) {
        r["output_runs"] = runs;
        r["reason"] = r["outcome"];
        return r;
    };
    // The only pair that both sides land, so it alone gives the median time difference, 12 - 10 =
    // 2. Its outputs differ from step 4, but with equal outcomes it stays out of
    // differing_outcomes.
    c.Add(0, "seed 1", with(Flown("seed 1", "landed", 10, 1), "010000*5"),
          with(Flown("seed 1", "landed", 12, 1), "010000*4,000000*1"));
    c.Add(1, "seed 2", with(Flown("seed 2", "landed", 10, 1), "010000*5"),
          with(Flown("seed 2", "crashed", 8, 5), "000000*5"));
    c.Add(2, "seed 3", with(Flown("seed 3", "timeout", 300, -1), "000000*9"),
          with(Flown("seed 3", "timeout", 300, -1), "000000*9"));
    // An error on one side takes the whole pair out of the cells: pairs stays 3, and B's landing
    // does not count in b_only.
    c.Add(3, "seed 4", Error("seed 4", "worker killed by signal 9"),
          with(Flown("seed 4", "landed", 1, 1), "000000*1"));
    const json j = c.Json();
    EXPECT_EQ(j["pairs"], 3);
    EXPECT_EQ(j["both_landed"], 1);
    EXPECT_EQ(j["a_only"], 1);
    EXPECT_EQ(j["b_only"], 0);
    EXPECT_EQ(j["neither"], 1);
    EXPECT_EQ(j["identical_flights"], 1);
    EXPECT_DOUBLE_EQ(j["median_time_difference"].get<double>(), 2.0);
    // One discordant pair gives 2 * 1 / 2 = 1.
    EXPECT_DOUBLE_EQ(j["mcnemar_p"].get<double>(), 1.0);
    ASSERT_EQ(j["differing_outcomes"].size(), 1u);
    EXPECT_EQ(j["differing_outcomes"][0]["job"], "seed 2");
    EXPECT_EQ(j["differing_outcomes"][0]["first_different_step"], 0);
    ASSERT_EQ(j["pair_errors"].size(), 1u);
    EXPECT_EQ(j["a"]["errors"], 1);
    const std::string text = ComparisonText(j);
    EXPECT_NE(text.find("seed 2         A: landed, touchdown speed 1.000; B: crashed, touchdown "
                        "speed 5.000; outputs differ from step 0\n"),
              std::string::npos)
        << text;
}

// With labels every line names the sides by them, and a differing flight
// shows each side's outcome with its cause and its touchdown speed.
TEST(Compare, LabelsNameTheSidesEverywhere) {
    PairedComparison c;
    // Both sides get the same output runs, so the text has no step to name and prints a dash.
    auto flown = [](const char* outcome, const char* reason, double speed) {
        json r = Flown("seed 5", outcome, 10, speed);
        r["reason"] = reason;
        r["output_runs"] = "000000*5";
        return r;
    };
    c.Add(0, "seed 5", flown("crashed", "hit rock", 3.25), flown("landed", "on the pad", 1.5));
    json j = c.Json();
    // The labels are added to the finished JSON, and ComparisonText takes them from there.
    j["a"]["label"] = "design";
    j["b"]["label"] = "opt-in build";
    const std::string text = ComparisonText(j);
    for (const char* want :
         {"                 opt-in build landed opt-in build not\n",
          "design landed    0                   0\n", "design not       1                   0\n",
          "both landed 0, design only 0, opt-in build only 1, neither 0\n",
          "flight time      median opt-in build - design - (no flight both landed)\n",
          "                 design                        opt-in build\n",
          "  seed 5         design: crashed (hit rock), touchdown speed 3.250; opt-in build: "
          "landed "
          "(on the pad), touchdown speed 1.500; outputs differ from step -\n"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "in:\n" << text;
    EXPECT_EQ(text.find(" A "), std::string::npos) << text;
}

TEST(Newcombe, ContainsTheEstimateAndApproachesTheWaldIntervalForManyPairs) {
    // n = 10^6 pairs: 40 % both, 10 % A only, 5 % B only, 45 % neither.
    const PairCells c{400000, 100000, 50000, 450000};
    // The difference is -0.05 and the interval's half width about 0.00075, so a tolerance of 2e-5
    // is still a tight check.
    const Interval ci = NewcombePairedDifference(c);
    const double n = 1e6, b = 1e5, cc = 5e4;
    const double diff = (cc - b) / n;
    const double se = std::sqrt((b + cc) / n - diff * diff) / std::sqrt(n);
    EXPECT_NEAR(ci.low, diff - Z95 * se, 2e-5);
    EXPECT_NEAR(ci.high, diff + Z95 * se, 2e-5);
}

TEST(Newcombe, SymmetricWhenTheDiscordantPairsBalanceAndBoundedByOne) {
    const Interval even = NewcombePairedDifference({5, 3, 3, 9});
    EXPECT_NEAR(even.low, -even.high, 1e-12);
    EXPECT_GT(even.high, 0);
    // The difference is exactly 1 here, where the Wald standard error used above would be 0 and
    // its interval a single point.
    const Interval extreme = NewcombePairedDifference({0, 0, 12, 0});  // B lands every time
    EXPECT_LE(extreme.high, 1.0);
    EXPECT_GT(extreme.low, 0.5);
    // The difference is (0 - 3) / 12 = -0.25 and p is 2 * 1 / 8 = 0.25.
    const json j = PairCellsJson({0, 3, 0, 9});
    EXPECT_DOUBLE_EQ(j["difference"].get<double>(), -0.25);
    EXPECT_LT(j["difference_ci95"][0].get<double>(), -0.25);
    EXPECT_GT(j["difference_ci95"][1].get<double>(), -0.25);
    EXPECT_DOUBLE_EQ(j["mcnemar_p"].get<double>(), 0.25);
    // Without pairs the difference would be 0 / 0, so it is null.
    EXPECT_TRUE(PairCellsJson({})["difference"].is_null());
}

// Holm's step-down: sorted p times (m - k + 1), running maximum, capped at 1,
// returned in the order given.
TEST(Holm, AdjustsInStepsAndKeepsTheOrder) {
    // In the first case 0.01 * 3 = 0.03 and 0.03 * 2 = 0.06, while 0.04 * 1 is raised to the
    // running maximum 0.06. In the fourth, 0.7 * 3 = 2.1 is capped at 1 and carries over to the
    // others.
    const struct {
        std::vector<double> p, adjusted;
    } cases[] = {
        {{0.01, 0.04, 0.03}, {0.03, 0.06, 0.06}},
        {{0.015625, 0.015625, 1.0}, {0.046875, 0.046875, 1.0}},
        {{0.5, 0.2}, {0.5, 0.4}},
        {{0.9, 0.8, 0.7}, {1.0, 1.0, 1.0}},
        {{0.02}, {0.02}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<double> got = HolmAdjusted(c.p);
        // A fatal check, as the loop below indexes both vectors by the size of got.
        ASSERT_EQ(got.size(), c.adjusted.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.adjusted[i]) << i;
    }
}

}  // namespace
}  // namespace sim
