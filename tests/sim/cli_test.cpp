// The command line as a user meets it: bad input is refused with status 2
// and leaves no output file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "scenario_json.h"
#include "scenario_random.h"
#include "sim_test_support.h"
#include "terrain_kinds.h"

namespace {

struct SimRun {
    int status;
    std::string err;
};

// Each test gets its own stderr file: CTest runs the tests in parallel.
SimRun Sim(const std::string& args) {
    const std::string errFile = ::testing::TempDir() + "sim_cli_stderr_" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                ".txt";
    const std::string cmd = std::string(LANDER_SIM_PATH) + " " + args + " >/dev/null 2>" + errFile;
    const int raw = std::system(cmd.c_str());
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str()};
}

bool Exists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

TEST(CommandLine, BadInputIsRefusedAndWritesNothing) {
    const std::string dir = ::testing::TempDir();
    const std::string badScenario = sim::test::WriteTempFile(
        "sim_cli_bad.json",
        R"({"ground": [[-300, 0], [800, 0]], "pad": {"x0": 1, "x1": 2, "y": 9}, "start": {"x": 0, "y": 50}})");
    struct Case {
        const char* what;
        std::string args;
        int status;
        std::string mustMention;
    };
    const Case cases[] = {
        {"bad scenario file", "--scenario " + badScenario, 2, badScenario + ": field 'pad.y'"},
        {"unknown scenario", "--scenario nowhere", 2, "nowhere"},
        {"scenario that is a directory", "--scenario " + dir, 2, ": is a directory"},
        {"missing plug-in", "--plugin /nonexistent/plugin.so", 2, "/nonexistent/plugin.so"},
        {"plug-in missing an export", std::string("--plugin ") + INCOMPLETE_PLUGIN_PATH, 2,
         "'Tick'"},
        {"unknown flag", "--frobnicate", 109, "frobnicate"},
        {"negative --svg-step", "--svg-step -3", 105,
         "--svg-step: Value -3 not in range 0 to 2147483647\n"},
        {"unknown generator", "--seed 3 --generator maze", 105,
         "--generator: unknown generator 'maze' (known: walk, hard, flat, hills, cliffs, "
         "overhang, cave, mixed)"},
        {"generator without a seed", "--generator cave", 107, "--generator requires --seed"},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "sim_cli_out";
        for (const char* ext : {".svg", ".json", ".trace", ".html"})
            std::remove((out + ext).c_str());
        const SimRun r = Sim(c.args + " --svg " + out + ".svg --json " + out + ".json --trace " +
                             out + ".trace --html " + out + ".html");
        if (c.status == 109) {
            EXPECT_NE(r.status, 0) << c.what;
        } else {
            EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        }
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
        for (const char* ext : {".svg", ".json", ".trace", ".html"})
            EXPECT_FALSE(Exists(out + ext)) << c.what << " wrote " << ext;
    }
}

TEST(CommandLine, FlightWritesItsOutputs) {
    const std::string out = ::testing::TempDir() + "sim_cli_ok";
    const SimRun r =
        Sim(std::string("--plugin ") + TEST_PILOT_PATH + " --scenario flat --svg " + out +
            ".svg --json " + out + ".json --trace " + out + ".trace --html " + out + ".html");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* ext : {".svg", ".json", ".trace", ".html"})
        EXPECT_TRUE(Exists(out + ext)) << ext;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The JSON a page carries in <script type="application/json" id="ID">.
nlohmann::json PageData(const std::string& page, const std::string& id) {
    const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
    const size_t from = page.find(open);
    if (from == std::string::npos) return nullptr;
    const size_t start = from + open.size();
    return nlohmann::json::parse(page.substr(start, page.find("</script>", start) - start));
}

// The default flight's page against its trace: one entry per step plus the
// end, the touchdown controller's marker after the last step that drew a
// plan, that step kept whole, and nothing that would load from elsewhere.
TEST(CommandLine, ReplayPageHoldsTheFlightStepByStep) {
    const std::string out = ::testing::TempDir() + "sim_cli_replay";
    const SimRun r =
        Sim("--html " + out + ".html --trace " + out + ".trace --json " + out + ".json");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = ReadFile(out + ".html");
    const nlohmann::json data = PageData(page, "flight-data");
    const nlohmann::json report = nlohmann::json::parse(ReadFile(out + ".json"));
    ASSERT_TRUE(data.is_object());
    const int steps = report["steps"];
    EXPECT_EQ(data["steps"], steps);
    EXPECT_EQ(data["track"]["x"].size(), static_cast<size_t>(steps) + 1);
    EXPECT_EQ(data["controls"].get<std::string>().size(), static_cast<size_t>(steps));
    EXPECT_EQ(data["sensors"].size(), 8u * steps);
    EXPECT_EQ(data["report"]["outcome"], report["outcome"]);

    std::istringstream trace(ReadFile(out + ".trace"));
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
TEST(CommandLine, HostileScenarioNameIsEscapedInThePictureAndThePage) {
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "sim_cli_hostile.json";
    std::ofstream(file) << R"({"name": "</script><svg onload=x>& ", "ground": [[-300, 0], [800, 0]],
        "pad": {"x0": -10, "x1": 10, "y": 0}, "start": {"x": 0, "y": 30}})";
    const std::string out = dir + "sim_cli_hostile";
    const SimRun r = Sim(std::string("--plugin ") + TEST_PILOT_PATH + " --scenario " + file +
                         " --svg " + out + ".svg --html " + out + ".html");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = ReadFile(out + ".svg");
    EXPECT_EQ(svg.find("<svg onload"), std::string::npos);
    EXPECT_NE(svg.find("&lt;/script&gt;&lt;svg onload=x&gt;&amp;"), std::string::npos);
    const std::string page = ReadFile(out + ".html");
    EXPECT_EQ(page.find("<svg onload"), std::string::npos);
    EXPECT_EQ(PageData(page, "flight-data")["scenario"]["name"],
              "</script><svg onload=x>&\xE2\x80\xA8");
}

// batch --html: the index, and replays of the flights that did not land
// (of all with --html-all), each named in the index.
TEST(CommandLine, BatchIndexLinksTheReplaysOfFlightsThatDidNotLand) {
    namespace fs = std::filesystem;
    const std::string dir = ::testing::TempDir();
    const std::string lands = dir + "sim_cli_lands.json";
    std::ofstream(lands) << R"({"ground": [[-300, 0], [800, 0]],
        "pad": {"x0": -10, "x1": 10, "y": 0}, "start": {"x": 0, "y": 30}})";
    for (const bool all : {false, true}) {
        const std::string out = dir + (all ? "sim_cli_index_all" : "sim_cli_index");
        fs::remove_all(out);
        const SimRun r =
            Sim(std::string("batch -j 2 --plugin ") + TEST_PILOT_PATH + " --scenarios " + lands +
                ",flat --html " + out + (all ? " --html-all" : ""));
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json data = PageData(ReadFile(out + "/index.html"), "index-data");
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
                EXPECT_TRUE(Exists(out + "/" + f["replay"].get<std::string>())) << f["replay"];
            }
        }
    }
}

std::string Stdout(const std::string& args) {
    std::string out;
    FILE* pipe = popen((std::string(LANDER_SIM_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

// --generator picks the seeded generator for one flight and for every worker
// of a batch; without it --seed keeps the original walk.
TEST(CommandLine, GeneratorPicksTheSeededTerrain) {
    EXPECT_EQ(Stdout("--print-scenario --seed 4 --generator overhang"),
              sim::ScenarioToJson(sim::HardScenario(4, sim::TerrainKind::Overhang)));
    EXPECT_EQ(Stdout("--print-scenario --seed 4"),
              sim::ScenarioToJson(sim::RandomWalkScenario(4)));
    const std::string batch = Stdout(std::string("batch --plugin ") + FREE_FALL_PILOT_PATH +
                                     " --seeds 4..5 --generator cave -j 2 --json -");
    EXPECT_NE(batch.find("\"scenario\": \"seed 4 cave\""), std::string::npos) << batch;
    EXPECT_NE(batch.find("\"scenario\": \"seed 5 cave\""), std::string::npos) << batch;
}

TEST(CommandLine, BatchRefusesABadSeedRange) {
    for (const char* seeds : {"5..2", "abc", "0..4294967295"}) {
        const SimRun r = Sim(std::string("batch --seeds ") + seeds);
        EXPECT_NE(r.status, 0) << seeds;
        EXPECT_NE(r.err.find(std::string("got '") + seeds + "'"), std::string::npos) << r.err;
    }
}

}  // namespace
