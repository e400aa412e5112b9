// Plug-ins that draw or name more than any output may hold whole, flown as a
// user would: each flight is flown, every output well-formed and within its
// bound, the name cut with its full digest kept. And a record file that two
// batches are pointed at: one is refused, no line is broken.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "flight/flight.h"
#include "sim_process_support.h"
#include "xml_check.h"

namespace sim::test {
namespace {

struct Drawing {
    const char* kind;
    const char* path;
};

const Drawing DRAWING[] = {
    {"stacked_texts", HOSTILE_STACKED_TEXTS_PATH},
    {"text_flood", HOSTILE_TEXT_FLOOD_PATH},
    {"long_name", HOSTILE_LONG_NAME_PATH},
    {"segment_flood", HOSTILE_SEGMENT_FLOOD_PATH},
};

void PrintTo(const Drawing& d, std::ostream* os) { *os << d.kind; }

class DrawingPluginTest : public ::testing::TestWithParam<Drawing> {};

TEST_P(DrawingPluginTest, EveryOutputIsWellFormedAndBounded) {
    TempDir dir;
    const SimRun r =
        Sim({"--plugin", GetParam().path, "--scenario", "default", "--svg", dir / "r.svg", "--html",
             dir / "r.html", "--json", dir / "r.json", "--html-budget", "3"},
            dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.seconds, 30.0);
    const std::string svg = ReadFile(dir / "r.svg");
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_LT(svg.size(), 4000000u);
    EXPECT_LE(ReadFile(dir / "r.html").size(), 3000000u);
    for (const std::string& line : r.ErrLines()) ADD_FAILURE() << line;
    std::istringstream summary(r.out);
    for (std::string line; std::getline(summary, line);) EXPECT_LT(line.size(), 400u) << line;

    const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "r.json"));
    EXPECT_LE(report["ai_name"].get<std::string>().size(), MAX_AI_NAME_BYTES);
    EXPECT_EQ(report.contains("ai_name_sha256"), std::string(GetParam().kind) == "long_name");
    if (report.contains("ai_name_sha256")) {
        EXPECT_EQ(report["ai_name_bytes"], size_t{64} << 20);
        EXPECT_EQ(report["ai_name_sha256"].get<std::string>().size(), 64u);
    }
}

INSTANTIATE_TEST_SUITE_P(HostilePlugin, DrawingPluginTest, ::testing::ValuesIn(DRAWING),
                         [](const ::testing::TestParamInfo<Drawing>& info) {
                             return std::string(info.param.kind);
                         });

// A budget that cannot hold the flight's own track: one line, no output at
// all (the picture asked for beside it included).
TEST(ReplayBudget, TooSmallForTheTrackIsOneErrorAndNothingWritten) {
    TempDir dir;
    const SimRun r = Sim({"--scenario", "default", "--plugin", HOSTILE_TEXT_FLOOD_PATH, "--html",
                          dir / "r.html", "--svg", dir / "r.svg", "--html-budget", "0.1"},
                         dir);
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("--html-budget"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "r.html"));
    EXPECT_FALSE(Exists(dir / "r.svg"));
}

// Records longer than a pipe's or stdio's buffer, from a batch holding the
// file; a second batch on the file meanwhile is refused with one line
// naming the holder, and every line of the file is a whole record.
TEST(RecordFile, SecondBatchOnOneFileIsRefusedAndNoLineIsBroken) {
    TempDir first, second;
    const std::string records = first / "r.jsonl";
    const auto started = std::chrono::steady_clock::now();
    const pid_t holder =
        StartSim({"batch", "--plugin", HOSTILE_HANG_PATH, "--scenarios", "default,flat,cliff", "-j",
                  "3", "--wall-limit", "3", "--jsonl", records},
                 first);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const SimRun refused = Sim(
        {"batch", "--plugin", HOSTILE_LONG_NAME_PATH, "--scenarios", "default", "--jsonl", records},
        second);
    const SimRun held = FinishSim(holder, first, started);
    EXPECT_EQ(held.status, 1) << held.err;  // the hanging flight is an error
    EXPECT_EQ(refused.status, 1) << refused.err;
    ASSERT_EQ(refused.ErrLines().size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find("another batch is appending to it"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("process " + std::to_string(holder)), std::string::npos)
        << refused.err;

    // Now the long-named plug-in's batch, twice over, with the file free.
    for (int run = 0; run < 2; ++run) {
        const SimRun r = Sim({"batch", "--plugin", HOSTILE_LONG_NAME_PATH, "--scenarios",
                              "default,flat", "--jsonl", records},
                             second);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    std::istringstream lines(ReadFile(records));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 200);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(LeftoverProcesses(), 0);
}

}  // namespace
}  // namespace sim::test
