/*
 * Feeds hand-built flight reports straight to BatchSummary, so counts, means and percentiles can
 * be checked against values worked out by hand, and then covers a batch with no flights.
 */
#include <gtest/gtest.h>

#include "batch.h"

namespace sim {
namespace {

nlohmann::json Report(const char* outcome, double time, double speed) {
    nlohmann::json r = {{"outcome", outcome}, {"time", time}};
    // A negative speed stands for no touchdown and becomes null, which keeps that flight out of
    // the speed figures.
    r["touchdown"] = speed < 0 ? nlohmann::json(nullptr) : nlohmann::json{{"speed", speed}};
    return r;
}

TEST(BatchSummary, CountsRatesAndNearestRankPercentiles) {
    std::vector<nlohmann::json> reports;
    for (int i = 1; i <= 8; ++i) reports.push_back(Report("landed", 10, i * 0.25));  // 0.25 .. 2
    reports.push_back(Report("crashed", 20, 9.0));
    reports.push_back(Report("timeout", 300, -1));
    reports.push_back({{"job", "seed 5"}, {"error", "worker exited with status 2"}});
    const nlohmann::json s = BatchSummary(reports, 1.5, 4);
    EXPECT_EQ(s["flights"], 11);
    EXPECT_EQ(s["landed"], 8);
    EXPECT_EQ(s["crashed"], 1);
    EXPECT_EQ(s["timeout"], 1);
    EXPECT_EQ(s["errors"], 1);
    EXPECT_DOUBLE_EQ(s["landing_rate"].get<double>(), 8.0 / 11);
    // The error record carries no time, so the divisor is 10, not 11: 380 / 10 = 38.
    EXPECT_DOUBLE_EQ(s["mean_flight_time"].get<double>(), (8 * 10 + 20 + 300) / 10.0);
    EXPECT_EQ(s["touchdown_speed"]["count"], 9);
    EXPECT_DOUBLE_EQ(s["touchdown_speed"]["p50"].get<double>(), 1.25);  // 5th of 9
    EXPECT_DOUBLE_EQ(s["touchdown_speed"]["max"].get<double>(), 9.0);
    // Landed flights only, so the crash at 9.0 is left out: rank ceil(0.9 * 8) = 8 gives 2.0, and
    // ceil(0.1 * 8) = 1 gives 0.25.
    EXPECT_DOUBLE_EQ(s["landing_speed"]["p90"].get<double>(), 2.0);  // 8th of 8
    EXPECT_DOUBLE_EQ(s["landing_speed"]["p10"].get<double>(), 0.25);
}

TEST(BatchSummary, EmptyBatchHasNoPercentiles) {
    const nlohmann::json s = BatchSummary({}, 0, 1);
    EXPECT_EQ(s["flights"], 0);
    EXPECT_TRUE(s["touchdown_speed"]["p50"].is_null());
    EXPECT_FALSE(BatchSummaryText(s).empty());
}

}  // namespace
}  // namespace sim
