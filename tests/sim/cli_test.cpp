// The command line as a user meets it: bad input is refused with status 2
// and leaves no output file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
        for (const char* ext : {".svg", ".json", ".trace"}) std::remove((out + ext).c_str());
        const SimRun r = Sim(c.args + " --svg " + out + ".svg --json " + out + ".json --trace " +
                             out + ".trace");
        if (c.status == 109) {
            EXPECT_NE(r.status, 0) << c.what;
        } else {
            EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        }
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
        for (const char* ext : {".svg", ".json", ".trace"})
            EXPECT_FALSE(Exists(out + ext)) << c.what << " wrote " << ext;
    }
}

TEST(CommandLine, FlightWritesItsOutputs) {
    const std::string out = ::testing::TempDir() + "sim_cli_ok";
    const SimRun r = Sim(std::string("--plugin ") + TEST_PILOT_PATH + " --scenario flat --svg " +
                         out + ".svg --json " + out + ".json --trace " + out + ".trace");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* ext : {".svg", ".json", ".trace"}) EXPECT_TRUE(Exists(out + ext)) << ext;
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
