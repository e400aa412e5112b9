// Grouped statistics and their intervals: Wilson score intervals against
// published values, groups that add up to the total and their tables, and
// failure causes read from old and new records.
#include "evaluation/group_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "evaluation/compare.h"
#include "evaluation/summary.h"
#include "evaluation/tables.h"
#include "scenarios/jobs.h"
#include "test_records.h"

namespace sim {
namespace {

using nlohmann::json;
using sim_test::Record;

// Follows the statistics from a single interval up to the finished tables. WilsonInterval is
// checked first against known bounds, and the grouped test then uses it to work out what it
// expects. FailureOf is checked on single records. The fixture feeds a small batch to a
// SummaryBuilder and takes its JSON once the last record is in; one test checks the numbers in
// that JSON, the other hands it to the functions that make rows, text and Markdown.
struct WilsonCase {
    const char* name;
    uint64_t successes, n;
    double low, high;  // published or computed by hand, 4 decimals
};

// Named in test listings by its case, not by its bytes.
void PrintTo(const WilsonCase& c, std::ostream* os) { *os << c.successes << " of " << c.n; }

class Wilson : public ::testing::TestWithParam<WilsonCase> {};

// The tolerance is half a unit in the fourth decimal, so a bound passes when it rounds to the
// listed figure.
TEST_P(Wilson, MatchesTheScoreInterval) {
    const WilsonCase& c = GetParam();
    const Interval w = WilsonInterval(c.successes, c.n);
    EXPECT_NEAR(w.low, c.low, 5e-5);
    EXPECT_NEAR(w.high, c.high, 5e-5);
}

// For 8 of 10 with z = 1.96, z² is 3.8416: the centre is (0.8 + 0.1921) / 1.3842 = 0.7167 and the
// half width 0.2266, which gives 0.4902 to 0.9433. The rows with none and all landed hold the ends
// at 0 and 1, where a plain normal interval would shrink to nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wilson,
    ::testing::Values(WilsonCase{"ReadmeBatch113Of200", 113, 200, 0.4957, 0.6318},
                      WilsonCase{"EightOfTen", 8, 10, 0.4902, 0.9433},
                      WilsonCase{"NoneOfTen", 0, 10, 0.0, 0.2775},
                      WilsonCase{"AllOfOne", 1, 1, 0.2065, 1.0},
                      WilsonCase{"HalfOfAMillion", 500000, 1000000, 0.4990, 0.5010}),
    [](const ::testing::TestParamInfo<WilsonCase>& info) { return info.param.name; });

// Kept apart from the table of cases because EXPECT_NEAR fails on NaN whatever the expected value.
TEST(Wilson, NoFlightsHaveNoInterval) {
    const Interval w = WilsonInterval(0, 0);
    EXPECT_TRUE(std::isnan(w.low) && std::isnan(w.high));
}

// Records written before the "failure" field had only the reason to go by.
TEST(GroupStats, FailureCausesFromTheFieldOrFromTheReason) {
    // Two of the reasons carry measured numbers, such as "(4.00 > 3.00)", so they have to be
    // recognised by their words and not as whole strings. A landing gives an empty cause.
    const std::pair<json, const char*> cases[] = {
        {Record("a", "cave", "crashed", "hit rock", 1, 4), "rock"},
        {Record("a", "cave", "crashed", "touched the ground off the pad", 1, 4), "off_pad"},
        {Record("a", "cave", "crashed", "touched the pad too fast (4.00 > 3.00)", 1, 4),
         "too_fast"},
        {Record("a", "cave", "crashed", "touched the pad tilted (0.90 > 0.50 rad)", 1, 2),
         "tilted"},
        {Record("a", "cave", "out_of_bounds", "left the world box", 1, -1), "out_of_box"},
        {Record("a", "cave", "timeout", "time limit reached", 1, -1), "timeout"},
        {Record("a", "cave", "landed", "on the pad", 1, 1), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureOf(c.first), c.second) << c.first.dump();
    json withField = Record("a", "cave", "crashed", "hit rock", 1, 4);
    withField["failure"] = "off_pad";  // the field wins over the words
    EXPECT_EQ(FailureOf(withField), "off_pad");
}

// A fixture of a hard batch's records: kinds with landings, every failure
// cause, an error and a duplicate.
class GroupedSummary : public ::testing::Test {
protected:
    // Adds twelve different jobs: eight in cave (seven landed), three in cliffs (one landed) and
    // one error in flat. The totals in the tests follow from these, so a record added here changes
    // them.
    void SetUp() override {
        // Gives landing times of 30 to 36, an odd count, so the median is one of the values
        // themselves.
        for (int i = 0; i < 7; ++i)
            Add(Record("seed " + std::to_string(i), "cave", "landed", "on the pad", 30 + i,
                       1.0 + i * 0.1));
        Add(Record("seed 10", "cave", "crashed", "hit rock", 5, 6));
        Add(Record("seed 11", "cliffs", "crashed", "touched the ground off the pad", 9, 3.5));
        Add(Record("seed 12", "cliffs", "timeout", "time limit reached", 180, -1));
        Add(Record("seed 13", "cliffs", "landed", "on the pad", 60, 2.0));
        Add(Record("seed 13", "cliffs", "landed", "on the pad", 60, 2.0));  // counted once
        // Has no outcome or time, but does have a kind, which is what lets the error be counted in
        // a group of its own.
        json error = {{"job", "seed 14"},
                      {"key", "seed 14 plugin aa"},
                      {"error", "killed"},
                      {"generator", "hard"},
                      {"kind", "flat"}};
        Add(error);
        summary_ = builder_.Json();
    }
    void Add(const json& r) { builder_.Add(r); }
    // Throws for a missing group, so the test fails with its name. The reference points into
    // summary_ and holds while that is left unchanged.
    const json& Group(const std::string& name) const {
        for (const json& g : summary_["groups"])
            if (g["group"] == name) return g;
        throw std::runtime_error("no group " + name);
    }
    SummaryBuilder builder_{GroupBy::Kind};
    json summary_;
};

TEST_F(GroupedSummary, GroupsAddUpToTheTotalWithTheirOwnIntervals) {
    ASSERT_EQ(summary_["by"], "kind");
    ASSERT_EQ(summary_["groups"].size(), 3u);
    uint64_t flights = 0, landed = 0, errors = 0;
    for (const json& g : summary_["groups"]) {
        flights += g["flights"].get<uint64_t>();
        landed += g["landed"].get<uint64_t>();
        errors += g["errors"].get<uint64_t>();
    }
    // Errors count as flights here: 8 + 3 + 1 = 12. The repeated seed 13 is left out of that and
    // shows up under "duplicates".
    EXPECT_EQ(flights, summary_["flights"].get<uint64_t>());
    EXPECT_EQ(landed, summary_["landed"].get<uint64_t>());
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(summary_["flights"], 12);
    EXPECT_EQ(summary_["duplicates"], 1);

    const json& cave = Group("cave");
    EXPECT_EQ(cave["landed"], 7);
    const Interval w = WilsonInterval(7, 8);
    EXPECT_DOUBLE_EQ(cave["landing_rate_ci95"][0].get<double>(), w.low);
    EXPECT_DOUBLE_EQ(cave["landing_rate_ci95"][1].get<double>(), w.high);
    EXPECT_EQ(cave["causes"]["rock"], 1);
    // The crash at time 5 must not take part; with it the fourth value would be 32.
    EXPECT_DOUBLE_EQ(cave["time_to_land"]["p50"].get<double>(), 33);  // 4th of 30..36
    const json& cliffs = Group("cliffs");
    EXPECT_EQ(cliffs["causes"]["off_pad"], 1);
    EXPECT_EQ(cliffs["causes"]["timeout"], 1);
    const json& flat = Group("flat");
    EXPECT_EQ(flat["flown"], 0);
    EXPECT_EQ(flat["causes"]["error"], 1);
    // Nothing was flown, so there is no rate to give: null keeps that apart from a rate of 0.
    EXPECT_TRUE(flat["landing_rate"].is_null());
    EXPECT_TRUE(flat["landing_rate_ci95"].is_null());
}

TEST_F(GroupedSummary, TablesShowEveryGroupAndTheTotal) {
    const Table table = GroupTableRows(summary_);
    ASSERT_EQ(table.size(), 5u);  // header, cave, cliffs, flat, total
    EXPECT_EQ(table[0][0], "kind");
    EXPECT_EQ(table[4][0], "total");
    // 7 of 8 is 87.5 %.
    EXPECT_EQ(table[1][3], "87.5 %");
    EXPECT_EQ(table[3][3], "-");  // no flight of flat was flown
    const std::string text = SummaryText(summary_);
    EXPECT_NE(text.find("cliffs"), std::string::npos) << text;
    const std::string md = SummaryMarkdown(summary_, "hard seeds");
    EXPECT_NE(md.find("### hard seeds"), std::string::npos) << md;
    EXPECT_NE(md.find("| cave | 8 | 7 | 87.5 % |"), std::string::npos) << md;
    EXPECT_NE(md.find("|---|---:|"), std::string::npos) << md;
    // A bar inside a cell is escaped, since it would otherwise begin a new column.
    EXPECT_EQ(MarkdownTable({{"name"}, {"a|b"}}), "| name |\n|---|\n| a\\|b |\n");
}

}  // namespace
}  // namespace sim
