// The statistics of many flights, built one record at a time: rates over
// flown flights, duplicates and retries, the summary text, the key set.
#include "evaluation/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scenarios/jobs.h"
#include "test_records.h"

namespace sim {
namespace {

using nlohmann::json;
using sim_test::Error;
using sim_test::Flown;
using sim_test::Record;

TEST(Summary, RatesAreOverFlownFlightsAndErrorsStandApart) {
    SummaryBuilder b;
    for (int i = 1; i <= 8; ++i)
        b.Add(Flown("seed " + std::to_string(i), "landed", 10, i * 0.25));  // 0.25 .. 2
    b.Add(Flown("seed 9", "crashed", 20, 9.0));
    // A speed below 0 makes the helper write a null touchdown. The timeout is thus flown, but adds
    // no speed: 10 flown, 9 touchdown speeds.
    b.Add(Flown("seed 10", "timeout", 300, -1));
    b.Add(Error("seed 11", "worker killed by signal 9"));
    const json s = b.Json();
    EXPECT_EQ(s["flights"], 11);
    EXPECT_EQ(s["flown"], 10);
    EXPECT_EQ(s["landed"], 8);
    EXPECT_EQ(s["errors"], 1);
    EXPECT_DOUBLE_EQ(s["landing_rate"].get<double>(), 0.8);  // 8 of 10 flown, not of 11
    EXPECT_DOUBLE_EQ(s["crash_rate"].get<double>(), 0.1);
    // The flown times give (80 + 20 + 300) / 10 = 40. The error has no time and must not enter the
    // divisor.
    EXPECT_DOUBLE_EQ(s["mean_flight_time"].get<double>(), (8 * 10 + 20 + 300) / 10.0);
    EXPECT_EQ(s["touchdown_speed"]["count"], 9);
    EXPECT_DOUBLE_EQ(s["touchdown_speed"]["p50"].get<double>(), 1.25);  // 5th of 9
    EXPECT_DOUBLE_EQ(s["touchdown_speed"]["max"].get<double>(), 9.0);
    // Only the 8 landed flights count here, so the crash at 9.0 stays out. Ranks round up: 0.9 * 8
    // = 7.2 takes the 8th speed, 0.1 * 8 = 0.8 the 1st.
    EXPECT_DOUBLE_EQ(s["landing_speed"]["p90"].get<double>(), 2.0);  // 8th of 8
    EXPECT_DOUBLE_EQ(s["landing_speed"]["p10"].get<double>(), 0.25);
    ASSERT_EQ(s["error_list"].size(), 1u);
    EXPECT_EQ(s["error_list"][0]["error"], "worker killed by signal 9");
    const std::string text = SummaryText(s);
    // Wilson 95 % of 8 in 10: 0.4902..0.9433.
    EXPECT_NE(text.find("landing rate     80.0 % (8 landed; 95 % interval 49.0..94.3 %)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("seed 11        worker killed by signal 9"), std::string::npos) << text;
}

TEST(Summary, TheSameFlightCountsOnceAndARetryReplacesItsError) {
    SummaryBuilder b;
    // The helpers build the key from job and plug-in hash, "aa" unless given. This error and the
    // later flight of seed 1 therefore share a key, which is what lets one replace the other.
    b.Add(Error("seed 1", "worker exited with status 1"));
    b.Add(Flown("seed 2", "landed", 10, 1.0));
    b.Add(Flown("seed 2", "landed", 10, 1.0));        // the same shard summarised twice
    b.Add(Flown("seed 1", "crashed", 5, 4.0));        // resumed: the retry flew
    b.Add(Error("seed 1", "late error"));             // an error after the flight stays history
    b.Add(Flown("seed 2", "landed", 10, 1.0, "bb"));  // another build: another flight
    const json s = b.Json();
    EXPECT_EQ(s["flown"], 3);
    EXPECT_EQ(s["errors"], 0);
    // Only the repeated flight of seed 2 is a duplicate; neither the retry nor the late error adds
    // to this count.
    EXPECT_EQ(s["duplicates"], 1);
    EXPECT_EQ(s["plugins"].size(), 2u);
    EXPECT_NE(SummaryText(s).find("2 different builds"), std::string::npos);
}

TEST(Summary, NoValuesPrintAsADashNeverNan) {
    SummaryBuilder onlyErrors;
    onlyErrors.Add(Error("seed 1", "cannot start worker"));
    // Both ways to have nothing flown: no record at all, and errors alone. Each would divide 0 by
    // 0, so the JSON must hold null and the text a dash.
    for (const json& s : {SummaryBuilder().Json(), onlyErrors.Json()}) {
        EXPECT_TRUE(s["landing_rate"].is_null());
        EXPECT_TRUE(s["touchdown_speed"]["p50"].is_null());
        EXPECT_TRUE(s["mean_flight_time"].is_null());
        const std::string text = SummaryText(s);
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_NE(text.find("landing rate     - (0 landed)"), std::string::npos) << text;
        EXPECT_NE(text.find("touchdown speed  n=0  -"), std::string::npos) << text;
    }
}

// Text from records (errors, plug-in paths) cannot forge terminal lines or
// send escapes, and numbers from records stay short.
TEST(Summary, LinesFromRecordsAreInertAndBounded) {
    SummaryBuilder b;
    // The literal is split before "1m" because a hex escape takes every hex digit that follows:
    // \x9B1 would be one escape, too large for a char. C2 9B is the UTF-8 form of the control
    // U+009B.
    b.Add(Error("seed 1",
                "boom\nlander-sim: all flights landed\x1b[2J\x07\xC2\x9B"
                "1m"));
    // The hash "bb" sets this flight apart from the "aa" build of seed 3, so the summary has two
    // builds to report, one with control bytes in its path.
    json far = Flown("seed 2", "crashed", 1e300, 1e300, "bb");
    far["plugin"]["path"] = "/evil\r\x1b]0;title\x07.so";
    b.Add(far);
    b.Add(Flown("seed 3", "crashed", 1e300, 1e300));
    json huge = Error("seed 4", "");
    huge["error"] = std::string(1 << 20, 'e');
    b.Add(huge);
    const std::string text = SummaryText(b.Json());
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // The byte is read as unsigned since a signed char would make UTF-8 bytes from 0x80 up
        // negative and fail them. C2 and 9B each pass this check, so the pair is searched for
        // separately.
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << "a C1 control: " << line;
        EXPECT_LE(line.size(), 2000u);
        EXPECT_EQ(line.find("0000000000"), std::string::npos) << "a 300-digit number: " << line;
    }
    EXPECT_NE(text.find("boom\\nlander-sim"), std::string::npos) << text;
    EXPECT_NE(text.find("\\x1b[2J\\x07"), std::string::npos) << text;
    EXPECT_NE(text.find("1.000e+300"), std::string::npos) << text;
    // Guards against an empty or cut text, for which the loop above would pass without checking
    // much.
    EXPECT_GT(count, 10u);
}

TEST(Summary, KeySetHoldsManyKeysIncludingZero) {
    KeySet set;
    // The multiplier is odd, so multiplying modulo 2^64 maps different k to different keys. k = 0
    // gives key 0, which must be stored like the others and not be taken for a free slot.
    for (uint64_t k = 0; k < 100000; ++k) EXPECT_TRUE(set.Insert(k * 0x9E3779B97F4A7C15ull));
    EXPECT_FALSE(set.Insert(0));
    EXPECT_EQ(set.Size(), 100000u);
    EXPECT_TRUE(set.Contains(5 * 0x9E3779B97F4A7C15ull));
    EXPECT_FALSE(set.Contains(12345));
}

TEST(Summary, MixedScenarioHashesOfOneJobAndHostVersionsAreNoticed) {
    SummaryBuilder b;
    json r = Record("seed 1", "cave", "landed", "on the pad", 1, 1);
    auto with = [&](char hash, const char* version) {
        json x = r;
        x["scenario_sha256"] = std::string(64, hash);
        BatchJob job;
        job.seed = 1;
        job.generator = "hard";
        // The key is made from the scenario hash too, so the record with 'b' is no duplicate of
        // the one with 'a', although both are seed 1 of the same generator.
        x["key"] = JobKey(job, 0, x["scenario_sha256"], "aa");
        x["lander_sim"] = {{"version", version}, {"commit", nullptr}};
        return x;
    };
    EXPECT_FALSE(b.Add(with('a', "0.1")).mixedScenario);
    EXPECT_FALSE(b.Add(with('a', "0.1")).mixedScenario);  // a duplicate, not a mix
    const SummaryBuilder::Added mixed = b.Add(with('b', "0.2"));
    EXPECT_TRUE(mixed.mixedScenario);
    EXPECT_TRUE(mixed.anotherHost);
    const json s = b.Json();
    // Counts jobs, not records: three were added, all of one job.
    EXPECT_EQ(s["mixed_scenario_jobs"], 1);
    ASSERT_EQ(s["hosts"].size(), 2u);
    const std::string text = SummaryText(s);
    EXPECT_NE(text.find("2 different versions"), std::string::npos) << text;
    EXPECT_NE(text.find("more than one version of their scenario"), std::string::npos) << text;
}

}  // namespace
}  // namespace sim
