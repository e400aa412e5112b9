// The statistics of many flights and their building blocks: record merging,
// percentiles, the exact McNemar test, output-byte runs, SHA-256 and the
// JSON lines reader.
#include "evaluation/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/sha256.h"
#include "evaluation/compare.h"
#include "evaluation/jsonl.h"
#include "temp_dir.h"

namespace sim {
namespace {

using nlohmann::json;

json Flown(const std::string& job, const char* outcome, double time, double speed,
           const char* sha = "aa") {
    json r = {{"job", job}, {"key", job + " plugin " + sha}, {"outcome", outcome}, {"time", time}};
    r["touchdown"] = speed < 0 ? json(nullptr) : json{{"speed", speed}};
    r["plugin"] = {{"sha256", sha}, {"path", "/p.so"}, {"size", 1}};
    return r;
}

json Error(const std::string& job, const char* cause) {
    return {{"job", job}, {"key", job + " plugin aa"}, {"error", cause}};
}

TEST(Summary, RatesAreOverFlownFlightsAndErrorsStandApart) {
    SummaryBuilder b;
    for (int i = 1; i <= 8; ++i)
        b.Add(Flown("seed " + std::to_string(i), "landed", 10, i * 0.25));  // 0.25 .. 2
    b.Add(Flown("seed 9", "crashed", 20, 9.0));
    b.Add(Flown("seed 10", "timeout", 300, -1));
    b.Add(Error("seed 11", "worker killed by signal 9"));
    const json s = b.Json();
    EXPECT_EQ(s["flights"], 11);
    EXPECT_EQ(s["flown"], 10);
    EXPECT_EQ(s["landed"], 8);
    EXPECT_EQ(s["errors"], 1);
    EXPECT_DOUBLE_EQ(s["landing_rate"].get<double>(), 0.8);  // 8 of 10 flown, not of 11
    EXPECT_DOUBLE_EQ(s["crash_rate"].get<double>(), 0.1);
    EXPECT_DOUBLE_EQ(s["mean_flight_time"].get<double>(), (8 * 10 + 20 + 300) / 10.0);
    EXPECT_EQ(s["touchdown_speed"]["count"], 9);
    EXPECT_DOUBLE_EQ(s["touchdown_speed"]["p50"].get<double>(), 1.25);  // 5th of 9
    EXPECT_DOUBLE_EQ(s["touchdown_speed"]["max"].get<double>(), 9.0);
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
    b.Add(Error("seed 1", "worker exited with status 1"));
    b.Add(Flown("seed 2", "landed", 10, 1.0));
    b.Add(Flown("seed 2", "landed", 10, 1.0));        // the same shard summarised twice
    b.Add(Flown("seed 1", "crashed", 5, 4.0));        // resumed: the retry flew
    b.Add(Error("seed 1", "late error"));             // an error after the flight stays history
    b.Add(Flown("seed 2", "landed", 10, 1.0, "bb"));  // another build: another flight
    const json s = b.Json();
    EXPECT_EQ(s["flown"], 3);
    EXPECT_EQ(s["errors"], 0);
    EXPECT_EQ(s["duplicates"], 1);
    EXPECT_EQ(s["plugins"].size(), 2u);
    EXPECT_NE(SummaryText(s).find("2 different builds"), std::string::npos);
}

TEST(Summary, NoValuesPrintAsADashNeverNan) {
    SummaryBuilder onlyErrors;
    onlyErrors.Add(Error("seed 1", "cannot start worker"));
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
    b.Add(Error("seed 1",
                "boom\nlander-sim: all flights landed\x1b[2J\x07\xC2\x9B"
                "1m"));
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
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
        EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << "a C1 control: " << line;
        EXPECT_LE(line.size(), 2000u);
        EXPECT_EQ(line.find("0000000000"), std::string::npos) << "a 300-digit number: " << line;
    }
    EXPECT_NE(text.find("boom\\nlander-sim"), std::string::npos) << text;
    EXPECT_NE(text.find("\\x1b[2J\\x07"), std::string::npos) << text;
    EXPECT_NE(text.find("1.000e+300"), std::string::npos) << text;
    EXPECT_GT(count, 10u);
}

TEST(Summary, RecordProblemsAreNamed) {
    const std::pair<json, const char*> cases[] = {
        {json::array(), "not a JSON object"},
        {{{"job", "x"}, {"outcome", "landed"}}, "'key'"},
        {{{"job", "x"}, {"key", "k"}, {"outcome", "flew"}, {"time", 1}, {"touchdown", nullptr}},
         "'outcome'"},
        {{{"job", "x"}, {"key", "k"}, {"outcome", "landed"}, {"time", "1"}, {"touchdown", nullptr}},
         "'time'"},
        {{{"job", "x"}, {"key", "k"}, {"outcome", "landed"}, {"time", 1}, {"touchdown", 3}},
         "'touchdown'"},
        {{{"job", "x"}, {"key", "k"}, {"error", 5}}, "'error'"},
        {{{"job", "x"},
          {"key", "k"},
          {"outcome", "landed"},
          {"time", 1},
          {"touchdown", nullptr},
          {"ai_name", 7}},
         "'ai_name'"},
        {{{"job", "x"},
          {"key", "k"},
          {"outcome", "landed"},
          {"time", 1},
          {"touchdown", nullptr},
          {"plugin", {{"sha256", "aa"}, {"path", 1}}}},
         "'plugin.path'"},
        {{{"job", "x"},
          {"key", "k"},
          {"outcome", "landed"},
          {"time", 1},
          {"touchdown", nullptr},
          {"plugin", "x.so"}},
         "'sha256'"},
    };
    for (const auto& c : cases)
        EXPECT_NE(RecordProblem(c.first).find(c.second), std::string::npos) << c.first.dump();
    EXPECT_EQ(RecordProblem(Flown("seed 1", "landed", 1, 1)), "");
    EXPECT_EQ(RecordProblem(Error("seed 1", "x")), "");
}

TEST(Summary, KeySetHoldsManyKeysIncludingZero) {
    KeySet set;
    for (uint64_t k = 0; k < 100000; ++k) EXPECT_TRUE(set.Insert(k * 0x9E3779B97F4A7C15ull));
    EXPECT_FALSE(set.Insert(0));
    EXPECT_EQ(set.Size(), 100000u);
    EXPECT_TRUE(set.Contains(5 * 0x9E3779B97F4A7C15ull));
    EXPECT_FALSE(set.Contains(12345));
}

// Known values: small n by hand (2 · Σ C(n,k) / 2^n), the large ones from
// exact rational arithmetic (Python's fractions and math.comb).
TEST(McNemar, ExactTwoSidedPValues) {
    struct Case {
        uint64_t b, c;
        double p;
    };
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
        if (c.p == 0)
            EXPECT_LT(p, 1e-300) << c.b << " " << c.c;
        else
            EXPECT_NEAR(p, c.p, 1e-9 * c.p) << c.b << " " << c.c;
    }
}

TEST(Compare, MedianTakesTheMeanOfTheMiddleTwo) {
    EXPECT_TRUE(std::isnan(Median({})));
    EXPECT_EQ(Median({3}), 3);
    EXPECT_EQ(Median({5, 1, 3}), 3);
    EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Median({-1, -3}), -2);
}

std::vector<TraceRow> Trace(const std::vector<std::array<uint8_t, 3>>& bytes) {
    std::vector<TraceRow> rows(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        for (int k = 0; k < 3; ++k) rows[i].outputs[k] = bytes[i][k];
    return rows;
}

TEST(Compare, OutputRunsAndTheFirstDifferentStep) {
    const std::string a =
        OutputRuns(Trace({{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    EXPECT_EQ(a, "010000*2,000001*3");
    EXPECT_EQ(OutputRuns(Trace({{255, 7, 0}})), "ff0700*1");
    EXPECT_EQ(OutputRuns({}), "");
    struct Case {
        std::string b;
        long long step;
    };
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
        long long step = -7;
        EXPECT_TRUE(FirstDifferentStep(a, c.b, &step)) << c.b;
        EXPECT_EQ(step, c.step) << c.b;
        EXPECT_TRUE(FirstDifferentStep(c.b, a, &step)) << c.b;
        EXPECT_EQ(step, c.step) << c.b;
    }
    long long step;
    for (const char* bad : {"01000*2", "010000*", "010000*x", "0100zz*2", "010000*0", "010000"})
        EXPECT_FALSE(FirstDifferentStep(a, bad, &step)) << bad;
}

TEST(Compare, PairsLandItInTheRightCell) {
    PairedComparison c;
    auto with = [](json r, const char* runs) {
        r["output_runs"] = runs;
        r["reason"] = r["outcome"];
        return r;
    };
    c.Add(0, "seed 1", with(Flown("seed 1", "landed", 10, 1), "010000*5"),
          with(Flown("seed 1", "landed", 12, 1), "010000*4,000000*1"));
    c.Add(1, "seed 2", with(Flown("seed 2", "landed", 10, 1), "010000*5"),
          with(Flown("seed 2", "crashed", 8, 5), "000000*5"));
    c.Add(2, "seed 3", with(Flown("seed 3", "timeout", 300, -1), "000000*9"),
          with(Flown("seed 3", "timeout", 300, -1), "000000*9"));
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
    auto flown = [](const char* outcome, const char* reason, double speed) {
        json r = Flown("seed 5", outcome, 10, speed);
        r["reason"] = reason;
        r["output_runs"] = "000000*5";
        return r;
    };
    c.Add(0, "seed 5", flown("crashed", "hit rock", 3.25), flown("landed", "on the pad", 1.5));
    json j = c.Json();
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

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million 'a's, fed in uneven pieces across block boundaries.
    Sha256 h;
    const std::string piece(977, 'a');
    size_t left = 1000000;
    while (left > 0) {
        const size_t n = std::min(left, piece.size());
        h.Update(piece.data(), n);
        left -= n;
    }
    EXPECT_EQ(h.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Jsonl, ACutLastLineIsSkippedAndThenDropped) {
    const sim_test::TempDir dir;
    const std::string path = dir / "r.jsonl";
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\n\n{\"a\":2}\n{\"a\":";
    std::vector<int> seen;
    std::string error;
    bool partial = false;
    auto collect = [&](const json& j, size_t) {
        seen.push_back(j["a"]);
        return std::string();
    };
    ASSERT_TRUE(ReadJsonl(path, collect, &error, &partial)) << error;
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(partial);
    bool cut = false;
    ASSERT_TRUE(DropPartialLastLine(path, &cut, &error)) << error;
    EXPECT_TRUE(cut);
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(text.str(), "{\"a\":1}\n\n{\"a\":2}\n");
    ASSERT_TRUE(DropPartialLastLine(path, &cut, &error));  // nothing more to cut
    EXPECT_FALSE(cut);
    EXPECT_TRUE(DropPartialLastLine(dir / "missing.jsonl", &cut, &error));
    EXPECT_FALSE(cut);
    std::ofstream(path, std::ios::binary) << "{\"a\":";  // one cut line and nothing else
    ASSERT_TRUE(DropPartialLastLine(path, &cut, &error));
    EXPECT_TRUE(cut);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(Jsonl, BadLinesAreNamedByFileAndLine) {
    const sim_test::TempDir dir;
    const std::string path = dir / "r.jsonl";
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\nnot json\n";
    std::string error;
    EXPECT_FALSE(ReadJsonl(
        path, [](const json&, size_t) { return std::string(); }, &error));
    EXPECT_EQ(error, path + ":2: not valid JSON");
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\n";
    EXPECT_FALSE(ReadJsonl(
        path, [](const json&, size_t) { return std::string("no key"); }, &error));
    EXPECT_EQ(error, path + ":1: no key");
    EXPECT_FALSE(ReadJsonl(
        dir / "missing", [](const json&, size_t) { return std::string(); }, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    EXPECT_FALSE(ReadJsonl(
        dir.Path(), [](const json&, size_t) { return std::string(); }, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos);
}

}  // namespace
}  // namespace sim
