// The command line as a user meets it: usage errors and bad input exit with
// 2 and leave no output behind; the outputs, stdout ('-'), the identities in
// the report, the seed spellings, the trace format, the replay page and the
// picture, the batch's index and the generator in every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/identity.h"
#include "base/sha256.h"
#include "command_line.h"
#include "scenarios/scenario_json.h"
#include "scenarios/scenario_random.h"
#include "scenarios/terrain_kinds.h"

namespace {

using nlohmann::json;
using sim_test::CommandLine;
using sim_test::PILOT;
using sim_test::ReadFile;
using sim_test::SimRun;

TEST_F(CommandLine, BadInputAndUsageErrorsExitWithTwoAndWriteNothing) {
    std::ofstream(Path("bad.json"))
        << R"({"ground": [[-300, 0], [800, 0]], "pad": {"x0": 1, "x1": 2, "y": 9}, "start": {"x": 0, "y": 50}})";
    struct Case {
        const char* what;
        std::string args;
        std::string mustMention;
    };
    const Case cases[] = {
        {"bad scenario file", "--scenario " + Path("bad.json"),
         Path("bad.json") + ": field 'pad.y'"},
        {"unknown scenario", "--scenario nowhere", "nowhere"},
        {"scenario that is a directory", "--scenario " + dir_.Path(), ": is a directory"},
        {"missing plug-in", "--plugin /nonexistent/plugin.so", "/nonexistent/plugin.so"},
        {"plug-in missing an export", std::string("--plugin ") + INCOMPLETE_PLUGIN_PATH, "'Tick'"},
        {"unknown flag", "--frobnicate", "frobnicate"},
        {"negative --svg-step", "--svg-step -3",
         "--svg-step: expected a number from 0 to 2147483647, got '-3'"},
        {"--seed with --scenario", "--seed 3 --scenario flat",
         "--scenario and --seed cannot be used together"},
        {"a seed range for one flight", "--seeds 1..5", "lander-sim batch --seeds 1..5"},
        {"a seed list for one flight", "--seeds 3,8", "lander-sim batch --seeds 3,8"},
        {"--seed twice", "--seed 3 --seed 8",
         "--seed takes one seed (given 2 times); for several: lander-sim batch --seeds"},
        {"zero time limit", "--time-limit 0", "> 0"},
        {"time limit not a number", "--time-limit soon", "got 'soon'"},
        {"unknown generator", "--seed 3 --generator maze",
         "--generator: unknown generator 'maze' (known: walk, hard, flat, hills, cliffs, "
         "overhang, cave, mixed)"},
        {"generator without a seed", "--generator cave", "--generator requires --seed"},
    };
    for (const Case& c : cases) {
        const SimRun r = Sim(c.args + " --svg " + Path("o.svg") + " --json " + Path("o.json") +
                             " --trace " + Path("o.trace") + " --html " + Path("o.html"));
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
        for (const char* file : {"o.svg", "o.json", "o.trace", "o.html"})
            EXPECT_FALSE(Exists(file)) << c.what << " wrote " << file;
    }
}

TEST_F(CommandLine, FlightWritesItsOutputsAndTheReportNamesWhoFlew) {
    const SimRun r =
        Sim(PILOT + " --scenario flat --svg " + Path("o.svg") + " --json " + Path("o.json") +
            " --trace " + Path("o.trace") + " --html " + Path("o.html"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"o.svg", "o.json", "o.trace", "o.html"})
        EXPECT_TRUE(Exists(file)) << file;
    const json report = json::parse(ReadFile(Path("o.json")));
    EXPECT_EQ(report["ai_name"], "test pilot");
    EXPECT_EQ(report["lander_sim"]["version"], sim::SimVersion());
    EXPECT_EQ(report["plugin"]["path"], TEST_PILOT_PATH);
    const std::string library = ReadFile(TEST_PILOT_PATH);
    EXPECT_EQ(report["plugin"]["size"], library.size());
    EXPECT_EQ(report["plugin"]["sha256"], sim::Sha256Hex(library));
}

// '-' puts one output on stdout, alone; the summary goes to stderr then.
TEST_F(CommandLine, DashWritesOneOutputToStdoutAndTheSummaryToStderr) {
    const SimRun trace = Sim(PILOT + " --scenario flat --trace -");
    ASSERT_EQ(trace.status, 0) << trace.err;
    EXPECT_EQ(trace.out.rfind("# lander-sim trace 2\n", 0), 0u);
    EXPECT_EQ(trace.out.find("outcome"), std::string::npos);
    EXPECT_NE(trace.err.find("outcome      crashed"), std::string::npos) << trace.err;

    const SimRun report = Sim(PILOT + " --scenario flat --json -");
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(json::parse(report.out)["outcome"], "crashed");

    const SimRun svg = Sim(PILOT + " --scenario flat --svg - --json " + Path("o.json"));
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.out.rfind("<svg", 0), 0u) << svg.out.substr(0, 80);
    EXPECT_NE(svg.err.find("report       " + Path("o.json")), std::string::npos) << svg.err;

    const SimRun two = Sim(PILOT + " --scenario flat --svg - --trace -");
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("--svg and --trace both ask for stdout"), std::string::npos) << two.err;
    EXPECT_TRUE(two.out.empty());
}

// Each decimal column reads back to exactly the float its bit column holds.
TEST_F(CommandLine, TraceCarriesDecimalsBesideTheExactBits) {
    const SimRun r = Sim(PILOT + " --seed 5 --time-limit 3 --trace -");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("step ", 0) == 0) continue;
        std::istringstream fields(line);
        std::string f[24];
        for (std::string& field : f) fields >> field;
        ASSERT_EQ(f[23].size(), 15u * 8) << line;
        for (int i = 0; i < 15; ++i) {
            const float decimal = std::strtof(f[2 + i].c_str(), nullptr);
            uint32_t bits;
            std::memcpy(&bits, &decimal, sizeof bits);
            EXPECT_EQ(bits, std::stoul(f[23].substr(8 * i, 8), nullptr, 16)) << line;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 180);  // 3 time units of 1/60
}

// One flight and batch take the same spellings: --seed N and --seeds N..N.
TEST_F(CommandLine, SeedSpellingsMeanTheSameFlight) {
    const SimRun seed = Sim(PILOT + " --seed 7 --time-limit 5 --json -");
    const SimRun seeds = Sim(PILOT + " --seeds 7..7 --time-limit 5 --json -");
    const SimRun listed = Sim(PILOT + " --seeds 7 --time-limit 5 --json -");
    ASSERT_EQ(seed.status, 0) << seed.err;
    ASSERT_EQ(seeds.status, 0) << seeds.err;
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(sim_test::RunFree(json::parse(seed.out)), sim_test::RunFree(json::parse(seeds.out)));
    EXPECT_EQ(sim_test::RunFree(json::parse(seed.out)), sim_test::RunFree(json::parse(listed.out)));
    EXPECT_EQ(json::parse(seed.out)["seed"], 7);

    const SimRun batch = Sim("batch" + PILOT + " --seed 7 --time-limit 5 --jsonl -");
    ASSERT_EQ(batch.status, 0) << batch.err;
    const json record = json::parse(batch.out);
    EXPECT_EQ(record["job"], "seed 7");
    EXPECT_EQ(record["final"], json::parse(seed.out)["final"]);
    EXPECT_NE(batch.err.find("flights          1 flown"), std::string::npos) << batch.err;
}

// The JSON a page carries in <script type="application/json" id="ID">.
json PageData(const std::string& page, const std::string& id) {
    const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
    const size_t from = page.find(open);
    if (from == std::string::npos) return nullptr;
    const size_t start = from + open.size();
    return json::parse(page.substr(start, page.find("</script>", start) - start));
}

// The default flight's page against its trace: one entry per step plus the
// end, the touchdown controller's marker after the last step that drew a
// plan, that step kept whole, and nothing that would load from elsewhere.
TEST_F(CommandLine, ReplayPageHoldsTheFlightStepByStep) {
    const SimRun r = Sim("--html " + Path("o.html") + " --trace " + Path("o.trace") + " --json " +
                         Path("o.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = ReadFile(Path("o.html"));
    const json data = PageData(page, "flight-data");
    const json report = json::parse(ReadFile(Path("o.json")));
    ASSERT_TRUE(data.is_object());
    const int steps = report["steps"];
    EXPECT_EQ(data["steps"], steps);
    EXPECT_EQ(data["track"]["x"].size(), static_cast<size_t>(steps) + 1);
    EXPECT_EQ(data["controls"].get<std::string>().size(), static_cast<size_t>(steps));
    EXPECT_EQ(data["sensors"].size(), 8u * steps);
    EXPECT_EQ(data["report"]["outcome"], report["outcome"]);

    std::istringstream trace(ReadFile(Path("o.trace")));
    std::string line;
    int lastPlan = -1, row = 0;
    while (std::getline(trace, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        std::istringstream fields(line);
        std::string f[22];
        for (auto& field : f) fields >> field;
        if (std::stoi(f[21]) > 9) lastPlan = row;
        EXPECT_EQ(data["overlay"]["lines"][row], std::stoi(f[21])) << row;
        ++row;
    }
    ASSERT_GT(lastPlan, 0);
    ASSERT_LT(lastPlan + 1, steps);
    EXPECT_EQ(data["markers"]["touchdown_controller"], lastPlan + 1);
    EXPECT_EQ(data["overlay"]["whole"].back()[0], lastPlan);
    EXPECT_GE(data["overlay"]["whole"].size(), 3u);

    for (const char* outside : {"src=", "href=", "<link", "@import", "url(", "@FLIGHT_DATA@"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

// A scenario name that is markup stays text in every output.
TEST_F(CommandLine, HostileScenarioNameIsEscapedInThePictureAndThePage) {
    std::ofstream(Path("hostile.json"))
        << R"({"name": "</script><svg onload=x>& ", "ground": [[-300, 0], [800, 0]],
        "pad": {"x0": -10, "x1": 10, "y": 0}, "start": {"x": 0, "y": 30}})";
    const SimRun r = Sim(PILOT + " --scenario " + Path("hostile.json") + " --svg " + Path("o.svg") +
                         " --html " + Path("o.html"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = ReadFile(Path("o.svg"));
    EXPECT_EQ(svg.find("<svg onload"), std::string::npos);
    EXPECT_NE(svg.find("&lt;/script&gt;&lt;svg onload=x&gt;&amp;"), std::string::npos);
    const std::string page = ReadFile(Path("o.html"));
    EXPECT_EQ(page.find("<svg onload"), std::string::npos);
    EXPECT_EQ(PageData(page, "flight-data")["scenario"]["name"],
              "</script><svg onload=x>&\xE2\x80\xA8");
}

// A number attribute of the element starting at `at` ("x" in x="12.5").
double Attribute(const std::string& svg, size_t at, const std::string& name) {
    const size_t end = svg.find('>', at);
    const size_t p = svg.find(" " + name + "=\"", at);
    if (p == std::string::npos || p > end) return NAN;
    return std::stod(svg.substr(p + name.size() + 3));
}

// The overlay panel of the cave flight, whose texts stand at the panel's
// right edge: each text, as wide as its monospace characters, lies inside
// the panel's clip rectangle. Both pictures' keys are there.
TEST_F(CommandLine, PictureKeepsTheOverlayTextsInsideTheirPanelAndHasALegend) {
    const SimRun r = Sim("--scenario cave --svg " + Path("cave.svg"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = ReadFile(Path("cave.svg"));
    const size_t clip = svg.find("<clipPath id=\"overlay\"><rect");
    ASSERT_NE(clip, std::string::npos);
    const size_t rect = svg.find("<rect", clip);
    const double x0 = Attribute(svg, rect, "x"), y0 = Attribute(svg, rect, "y");
    const double x1 = x0 + Attribute(svg, rect, "width"), y1 = y0 + Attribute(svg, rect, "height");
    const size_t from = svg.find("<g clip-path=\"url(#overlay)\">"), to = svg.find("</g>", from);
    int texts = 0;
    for (size_t t = svg.find("<text", from); t < to; t = svg.find("<text", t + 1)) {
        const size_t open = svg.find('>', t) + 1;
        const std::string text = svg.substr(open, svg.find("</text>", open) - open);
        const double x = Attribute(svg, t, "x"), y = Attribute(svg, t, "y");
        const double size = Attribute(svg, t, "font-size");
        const double width = 0.6 * size * static_cast<double>(text.size());
        EXPECT_TRUE(x >= x0 && x + width <= x1 && y - size >= y0 && y <= y1)
            << "'" << text << "' at " << x << ".." << x + width << ", " << y << " outside " << x0
            << ".." << x1 << ", " << y0 << ".." << y1;
        ++texts;
    }
    EXPECT_GE(texts, 2);
    const size_t legend = svg.find("<g id=\"legend\"");
    ASSERT_NE(legend, std::string::npos);
    for (const char* entry :
         {"path, engine on", "path, coasting", "sensor rays", "grid: blocked cells",
          "grid: cells by wave stamp", "candidate manoeuvres", "the chosen manoeuvre",
          "position; velocity and speed"})
        EXPECT_NE(svg.find(std::string(">") + entry + "<", legend), std::string::npos) << entry;
}

// batch --html: the index, and replays of the flights that did not land
// (of all with --html-all), each named in the index.
TEST_F(CommandLine, BatchIndexLinksTheReplaysOfFlightsThatDidNotLand) {
    namespace fs = std::filesystem;
    std::ofstream(Path("lands.json")) << R"({"ground": [[-300, 0], [800, 0]],
        "pad": {"x0": -10, "x1": 10, "y": 0}, "start": {"x": 0, "y": 30}})";
    for (const bool all : {false, true}) {
        const std::string out = Path(all ? "index_all" : "index");
        const SimRun r = Sim("batch -j 2" + PILOT + " --scenarios " + Path("lands.json") +
                             ",flat --html " + out + (all ? " --html-all" : ""));
        ASSERT_EQ(r.status, 0) << r.err;
        const json data = PageData(ReadFile(out + "/index.html"), "index-data");
        ASSERT_EQ(data["flights"].size(), 2u);
        EXPECT_EQ(data["flights"][0]["outcome"], "landed");
        EXPECT_EQ(data["flights"][1]["outcome"], "crashed");
        EXPECT_EQ(data["flights"][0].contains("replay"), all);
        ASSERT_TRUE(data["flights"][1].contains("replay"));
        size_t written = 0;
        for (const auto& entry : fs::directory_iterator(out + "/replays")) {
            (void)entry;
            ++written;
        }
        EXPECT_EQ(written, all ? 2u : 1u);
        for (const auto& f : data["flights"]) {
            if (f.contains("replay")) {
                EXPECT_TRUE(
                    static_cast<bool>(std::ifstream(out + "/" + f["replay"].get<std::string>())))
                    << f["replay"];
            }
        }
    }
}

// --generator picks the seeded generator for one flight and for every worker
// of a batch or a comparison; without it --seed keeps the original walk. A
// generator other than the walk is part of the records' key, so a resumed
// run or a summary never takes a hard seed for the walk's seed of that number.
TEST_F(CommandLine, GeneratorPicksTheSeededTerrain) {
    const SimRun overhang = Sim("--print-scenario --seed 4 --generator overhang");
    EXPECT_EQ(overhang.out, sim::ScenarioToJson(sim::HardScenario(4, sim::TerrainKind::Overhang)));
    EXPECT_EQ(Sim("--print-scenario --seeds 4..4 --generator overhang").out, overhang.out);
    EXPECT_EQ(Sim("--print-scenario --seed 4").out,
              sim::ScenarioToJson(sim::RandomWalkScenario(4)));

    const std::string records = Path("r.jsonl");
    const std::string freeFall = std::string(" --plugin ") + FREE_FALL_PILOT_PATH;
    const SimRun walk = Sim("batch" + freeFall + " --seeds 4..5 -j 2 --jsonl " + records);
    ASSERT_EQ(walk.status, 0) << walk.err;
    const SimRun cave =
        Sim("batch" + freeFall + " --seeds 4..5 --generator cave -j 2 --resume --jsonl " + records);
    ASSERT_EQ(cave.status, 0) << cave.err;
    // By scenario name, as the workers finish in any order.
    std::map<std::string, std::string> keys;
    std::istringstream lines(ReadFile(records));
    for (std::string line; std::getline(lines, line);) {
        const json record = json::parse(line);
        keys[record["scenario"]] = record["key"];
    }
    ASSERT_EQ(keys.size(), 4u) << "the cave seeds were taken for the walk's";
    for (const char* name : {"seed 4", "seed 5"}) {
        EXPECT_EQ(keys[name].find("generator"), std::string::npos) << keys[name];
        EXPECT_NE(keys[name + std::string(" cave")].find(" generator cave "), std::string::npos)
            << keys[name + std::string(" cave")];
    }
    const SimRun summary = Sim("summarize " + records + " --json -");
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(json::parse(summary.out)["summary"]["flown"], 4) << summary.out;

    const SimRun compare = Sim("compare" + freeFall + freeFall +
                               " --seeds 4..5 --generator cave -j 2 --json " + Path("c.json"));
    ASSERT_EQ(compare.status, 0) << compare.err;
    EXPECT_NE(compare.out.find("identical        2 of 2 flights"), std::string::npos)
        << compare.out;
    // The comparison flew the cave seeds: its times are the cave batch's.
    const SimRun caveOnly =
        Sim("batch" + freeFall + " --seeds 4..5 --generator cave -j 2 --json " + Path("cave.json"));
    ASSERT_EQ(caveOnly.status, 0) << caveOnly.err;
    const json caveSummary = json::parse(ReadFile(Path("cave.json")))["summary"];
    const json compared = json::parse(ReadFile(Path("c.json")))["comparison"];
    EXPECT_EQ(compared["a"]["mean_flight_time"], caveSummary["mean_flight_time"]);
    EXPECT_EQ(compared["b"]["touchdown_speed"], caveSummary["touchdown_speed"]);
}

}  // namespace
