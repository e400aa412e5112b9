// The evaluation commands end to end, with real worker processes: batch
// records streamed as JSON lines, a killed batch resumed, summarize against
// batch, compare of a build against itself and of two different plug-ins,
// and the seed range sharded through GNU parallel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "evaluation/compare.h"
#include "run_sim.h"

extern char** environ;

namespace {

using nlohmann::json;
using sim_test::ReadFile;
using sim_test::RunFree;
using sim_test::RunSim;
using sim_test::SimRun;

std::vector<json> Lines(const std::string& path) {
    std::vector<json> records;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) records.push_back(json::parse(line));
    return records;
}

// The records' lines in order, each without its Tick timing (wall time,
// which no two runs share).
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(RunFree(json::parse(line)).dump());
    std::sort(lines.begin(), lines.end());
    return lines;
}

class Evaluation : public ::testing::Test {
protected:
    SimRun Sim(const std::string& args) { return RunSim(dir_, args); }
    std::string Path(const std::string& name) const { return dir_ / name; }
    json Summary(const std::string& jsonFile) {
        return RunFree(json::parse(ReadFile(Path(jsonFile)))["summary"]);
    }

    sim_test::TempDir dir_;
};

const std::string PILOT = std::string(" --plugin ") + TEST_PILOT_PATH;
const std::string FREE_FALL = std::string(" --plugin ") + FREE_FALL_PILOT_PATH;
const std::string AUTOPILOT = std::string(" --plugin ") + AUTOPILOT_PATH;

TEST_F(Evaluation, BatchStreamsOneRecordPerFlightAndSummarizeAgrees) {
    const SimRun batch =
        Sim("batch" + PILOT + " --scenarios flat,default --seeds 1..6 -j 3" +
            " --time-limit 40 --jsonl " + Path("r.jsonl") + " --json " + Path("b.json"));
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::vector<json> records = Lines(Path("r.jsonl"));
    ASSERT_EQ(records.size(), 8u);
    std::vector<std::string> jobs;
    for (const json& r : records) {
        jobs.push_back(r["job"]);
        EXPECT_EQ(r["plugin"]["path"], TEST_PILOT_PATH);
        EXPECT_EQ(r["plugin"]["sha256"].get<std::string>().size(), 64u);
        EXPECT_TRUE(r["lander_sim"]["version"].is_string());
        EXPECT_EQ(r["ai_name"], "test pilot");
        EXPECT_EQ(r["rules"]["time_limit"], 40.0);
        EXPECT_EQ(r["key"].get<std::string>().find(r["plugin"]["sha256"].get<std::string>()) !=
                      std::string::npos,
                  true);
    }
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs, (std::vector<std::string>{"default", "flat", "seed 1", "seed 2", "seed 3",
                                              "seed 4", "seed 5", "seed 6"}));

    const SimRun summary = Sim("summarize " + Path("r.jsonl") + " --json " + Path("s.json"));
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(Summary("s.json"), Summary("b.json"));
    EXPECT_EQ(Summary("s.json")["flown"], 8);
    // The table too, but for the first line, on how the flights were run.
    auto table = [](const std::string& text) {
        const size_t from = text.find('\n'), to = text.find("mean flight time");
        return text.substr(from, to - from);
    };
    EXPECT_EQ(table(summary.out), table(batch.out));
}

// Flights whose worker dies are errors with their cause: listed, counted
// apart, in no rate; summarize agrees, and --resume flies them again.
TEST_F(Evaluation, FailedFlightsAreErrorsApartFromTheRates) {
    // The pilot kills its worker on the seeds that start left of x = 100:
    // 2, 4, 8, 10, 11 and 12 of these.
    const std::string common = "batch --plugin " + std::string(CRASHING_PILOT_PATH) +
                               " --seeds 1..12 --time-limit 20 -j 4 --jsonl " + Path("r.jsonl");
    const SimRun batch = Sim(common + " --json " + Path("b.json"));
    EXPECT_EQ(batch.status, 1) << batch.err;
    const json s = Summary("b.json");
    EXPECT_EQ(s["flights"], 12);
    EXPECT_EQ(s["flown"], 6);
    EXPECT_EQ(s["errors"], 6);
    EXPECT_EQ(s["timeout"], 6);
    EXPECT_DOUBLE_EQ(s["timeout_rate"].get<double>(), 1.0);  // 6 of the 6 flown
    EXPECT_DOUBLE_EQ(s["landing_rate"].get<double>(), 0.0);
    std::vector<std::string> failed;
    for (const json& e : s["error_list"]) {
        failed.push_back(e["job"]);
        // The worker names the cause and where in the flight it struck.
        EXPECT_NE(e["error"].get<std::string>().find(
                      "the plug-in was killed by signal 9 (Killed) in Tick at step 0"),
                  std::string::npos)
            << e["error"];
    }
    EXPECT_EQ(failed, (std::vector<std::string>{"seed 2", "seed 4", "seed 8", "seed 10", "seed 11",
                                                "seed 12"}));  // in the planned order
    EXPECT_NE(batch.out.find("errors           6, not flown and in no rate:\n  seed 2         " +
                             std::string(CRASHING_PILOT_PATH) + ": the plug-in was killed"),
              std::string::npos)
        << batch.out;
    size_t errorRecords = 0;
    for (const json& r : Lines(Path("r.jsonl"))) {
        EXPECT_EQ(sim::RecordProblem(r), "");
        if (!r.contains("error")) continue;
        ++errorRecords;
        EXPECT_EQ(r["cause"], "signal");
        EXPECT_EQ(r["step"], 0);
    }
    EXPECT_EQ(errorRecords, 6u);

    ASSERT_EQ(Sim("summarize " + Path("r.jsonl") + " --json " + Path("s.json")).status, 0);
    EXPECT_EQ(Summary("s.json"), s);

    const SimRun resumed = Sim(common + " --resume --json " + Path("again.json"));
    EXPECT_EQ(resumed.status, 1);
    EXPECT_NE(resumed.out.find("6 of 12 flights already flown"), std::string::npos) << resumed.out;
    EXPECT_EQ(Lines(Path("r.jsonl")).size(), 18u);  // the six failed ones tried again
    EXPECT_EQ(Summary("again.json"), s);
}

// A batch killed part-way keeps the flights it finished, line by line; the
// same command with --resume flies only the rest and ends with the summary
// of an uninterrupted run. A line cut short by the kill is dropped.
TEST_F(Evaluation, KilledBatchKeepsItsFlightsAndResumeCompletesIt) {
    const std::string common = "batch" + AUTOPILOT + " --seeds 1..16 --time-limit 4 -j 2";
    ASSERT_EQ(
        Sim(common + " --jsonl " + Path("whole.jsonl") + " --json " + Path("whole.json")).status,
        0);

    std::vector<std::string> args{
        LANDER_SIM_PATH, "batch",           "--plugin", AUTOPILOT_PATH, "--seeds",
        "1..16",         "--time-limit",    "4",        "-j",           "2",
        "--jsonl",       Path("part.jsonl")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, LANDER_SIM_PATH, &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(Path("part.jsonl")).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(300));  // orphaned workers end on their own
    const size_t kept = Lines(Path("part.jsonl")).size();
    ASSERT_GE(kept, 3u);
    ASSERT_LT(kept, 16u) << "the batch finished before it could be killed";
    for (const json& r : Lines(Path("part.jsonl"))) EXPECT_EQ(sim::RecordProblem(r), "");
    std::ofstream(Path("part.jsonl"), std::ios::app) << "{\"job\": \"seed 9\", \"ke";

    const SimRun resumed =
        Sim(common + " --jsonl " + Path("part.jsonl") + " --resume --json " + Path("part.json"));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("the last line is cut short"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.out.find(std::to_string(kept) + " of 16 flights already flown"),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(Lines(Path("part.jsonl")).size(), 16u);
    EXPECT_EQ(Summary("part.json"), Summary("whole.json"));
    EXPECT_EQ(SortedLines(ReadFile(Path("part.jsonl"))),
              SortedLines(ReadFile(Path("whole.jsonl"))));

    const SimRun again = Sim(common + " --jsonl " + Path("part.jsonl") + " --resume");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("16 of 16 flights already flown"), std::string::npos) << again.out;
    EXPECT_EQ(Lines(Path("part.jsonl")).size(), 16u);
}

// The index page of a resumed batch shows the flights of both runs, with the
// replay the first run wrote.
TEST_F(Evaluation, ResumedBatchIndexShowsEveryFlight) {
    std::ofstream(Path("lands.json")) << R"({"ground": [[-300, 0], [800, 0]],
        "pad": {"x0": -10, "x1": 10, "y": 0}, "start": {"x": 0, "y": 30}})";
    const std::string common = "batch -j 2" + PILOT + " --jsonl " + Path("r.jsonl") + " --html " +
                               Path("index") + " --scenarios " + Path("lands.json");
    ASSERT_EQ(Sim(common + ",flat").status, 0);
    const SimRun resumed = Sim(common + ",flat,default --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string page = ReadFile(Path("index/index.html"));
    const std::string open = "<script type=\"application/json\" id=\"index-data\">";
    const size_t start = page.find(open) + open.size();
    const json data = json::parse(page.substr(start, page.find("</script>", start) - start));
    ASSERT_EQ(data["flights"].size(), 3u);
    EXPECT_EQ(data["flights"][0]["outcome"], "landed");
    EXPECT_EQ(data["flights"][1]["job"], "flat");
    ASSERT_TRUE(data["flights"][1].contains("replay"));  // written by the first run
    EXPECT_TRUE(
        std::filesystem::exists(Path("index/" + data["flights"][1]["replay"].get<std::string>())));
    EXPECT_EQ(data["flights"][2]["job"], "default");
    EXPECT_EQ(data["summary"]["flown"], 3);
}

TEST_F(Evaluation, SummarizeRefusesWhatIsNoRecordNamingFileAndLine) {
    std::ofstream(Path("bad.jsonl"))
        << "{\"job\": \"seed 1\", \"key\": \"k\", \"outcome\": \"landed\"}\n";
    const SimRun r = Sim("summarize " + Path("bad.jsonl"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find(Path("bad.jsonl") + ":1: not a lander-sim flight record: no number 'time'"),
        std::string::npos)
        << r.err;
}

// Two copies of one build are two builds of the same source: every flight
// lands in the same cell and every output byte agrees.
TEST_F(Evaluation, CompareOfABuildAgainstItselfPutsEveryFlightInTheSameCell) {
    std::filesystem::copy_file(AUTOPILOT_PATH, Path("copy.so"));
    const SimRun r =
        Sim("compare" + AUTOPILOT + " --plugin " + Path("copy.so") +
            " --scenarios flat,default --seeds 1..4 --time-limit 30 -j 4 --json " + Path("c.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json c = json::parse(ReadFile(Path("c.json")))["comparison"];
    EXPECT_EQ(c["pairs"], 6);
    EXPECT_EQ(c["a_only"], 0);
    EXPECT_EQ(c["b_only"], 0);
    EXPECT_EQ(c["both_landed"].get<int>() + c["neither"].get<int>(), 6);
    EXPECT_EQ(c["identical_flights"], 6);
    EXPECT_EQ(c["mcnemar_p"], 1.0);
    EXPECT_TRUE(c["differing_outcomes"].empty());
    EXPECT_EQ(c["a"]["plugin"]["sha256"], c["b"]["plugin"]["sha256"]);
    EXPECT_NE(c["a"]["plugin"]["path"], c["b"]["plugin"]["path"]);
    if (c["both_landed"].get<int>() > 0) {
        EXPECT_EQ(c["median_time_difference"], 0.0);
    }
    EXPECT_NE(r.out.find("identical        6 of 6 flights"), std::string::npos) << r.out;
}

// The scripted pilot lands gently where the free-falling one crashes: the
// table, the exact p-value and the first step where their bytes part.
TEST_F(Evaluation, CompareOfTwoPlugInsPairsTheirFlights) {
    std::string scenarios;
    for (int height : {30, 50, 80}) {  // right above the pad: only the scripted pilot lands
        const std::string file = Path("above" + std::to_string(height) + ".json");
        std::ofstream(file)
            << R"({"name": "above", "ground": [[-300, 0], [800, 0]],)"
            << R"( "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 120, "y": )" << height
            << "}}";
        scenarios += (scenarios.empty() ? "" : ",") + file;
    }
    const SimRun r = Sim("compare" + PILOT + FREE_FALL + " --scenarios " + scenarios +
                         " --seeds 1..6 --time-limit 120 -j 4 --json -");
    ASSERT_EQ(r.status, 0) << r.err;
    const json c = json::parse(r.out)["comparison"];
    EXPECT_EQ(c["pairs"], 9);
    EXPECT_EQ(c["a_only"], 3);
    EXPECT_EQ(c["b_only"], 0);
    EXPECT_EQ(c["both_landed"], 0);
    EXPECT_EQ(c["neither"], 6);
    EXPECT_DOUBLE_EQ(c["mcnemar_p"].get<double>(), 0.25);  // 2 · (1/2)^3
    EXPECT_EQ(c["a"]["ai_name"], "test pilot");
    EXPECT_EQ(c["a"]["landed"], 3);
    EXPECT_EQ(c["b"]["crashed"], 9);
    EXPECT_EQ(c["identical_flights"], 0);
    // The free-falling pilot never fires: the bytes part where the scripted
    // one first does, as its own trace shows.
    const SimRun trace = Sim("--scenario " + Path("above50.json") + " --trace -" + PILOT);
    long long firstThrust = -1;
    std::istringstream rows(trace.out);
    for (std::string row; firstThrust < 0 && std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string f[18];
        for (std::string& field : f) fields >> field;
        if (row[0] != '#' && f[0] != "step" && f[17] == "1") firstThrust = std::stoll(f[0]);
    }
    ASSERT_GT(firstThrust, 0);
    int landedOnlyByA = 0;
    for (const json& d : c["differing_outcomes"]) {
        EXPECT_NE(d["a"], d["b"]);
        ASSERT_TRUE(d["first_different_step"].is_number()) << d.dump();
        if (d["a"] != "landed") continue;
        ++landedOnlyByA;
        EXPECT_EQ(d["b"], "crashed");
        EXPECT_EQ(d["first_different_step"], firstThrust) << d.dump();  // from rest: the same step
    }
    EXPECT_EQ(landedOnlyByA, 3);
    EXPECT_NE(r.err.find("McNemar exact    p = 0.25 (two-sided, 3 discordant pairs)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("A landed         0         3"), std::string::npos) << r.err;
}

// The README's route beyond one machine, here on one: GNU parallel flies
// the shards, summarize merges them, and flight for flight the result is one
// batch over the same seeds. Run from another folder, its relative OUTDIR is
// that folder's, and it reports each shard as it ends.
TEST_F(Evaluation, ShardsThroughGnuParallelEqualOneBatch) {
    ASSERT_EQ(std::system("command -v parallel >/dev/null"), 0)
        << "GNU parallel is not installed: run scripts/install-deps.sh";
    const std::string flights = PILOT + " --time-limit 60 -j 2";
    const std::string shard =
        "cd " + dir_.Path() + " && LANDER_SIM=" + std::string(LANDER_SIM_PATH) +
        " SHARD_JOBS=2 bash " + SOURCE_DIR + "/scripts/shard.sh parallel 1..24 4 shards" + flights +
        " >" + Path("shard.out") + " 2>&1";
    ASSERT_EQ(std::system(shard.c_str()), 0) << ReadFile(Path("shard.out"));
    const std::string said = ReadFile(Path("shard.out"));
    for (const char* line : {"shard.sh: shard 1 done (seeds 1..6)",
                             "shard.sh: shard 4 done (seeds 19..24)", "4 of 4 done\n"})
        EXPECT_NE(said.find(line), std::string::npos) << line << " in:\n" << said;
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(Lines(Path("shards/shard-" + std::to_string(k) + ".jsonl")).size(), 6u) << k;

    ASSERT_EQ(Sim("batch --seeds 1..24" + flights + " --jsonl " + Path("one.jsonl") + " --json " +
                  Path("one.json"))
                  .status,
              0);
    const SimRun merged =
        Sim("summarize " + Path("shards") + "/shard-*.jsonl --json " + Path("merged.json"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(Summary("merged.json"), Summary("one.json"));
    std::string shards;
    for (int k = 1; k <= 4; ++k)
        shards += ReadFile(Path("shards/shard-" + std::to_string(k) + ".jsonl"));
    EXPECT_EQ(SortedLines(shards), SortedLines(ReadFile(Path("one.jsonl"))));

    // The same folder for another range or split: refused, not summarised
    // together with the shards already in it. A shard count that does not
    // fit a number is refused too, never wrapped round.
    for (const std::string& other : {"parallel 1..2 2 " + Path("shards") + flights,
                                     "parallel 1..24 3 " + Path("shards") + flights,
                                     std::string("ranges 1..10 18446744073709551617")}) {
        SCOPED_TRACE(other);
        const std::string again = "LANDER_SIM=" + std::string(LANDER_SIM_PATH) + " bash " +
                                  SOURCE_DIR + "/scripts/shard.sh " + other + " >" +
                                  Path("again.out") + " 2>&1";
        const int raw = std::system(again.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 2) << ReadFile(Path("again.out"));
        const std::string said = ReadFile(Path("again.out"));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// A scenario file edited between two runs is a new flight: --resume flies
// it again, says why, and the record file holds only the new flight.
TEST_F(Evaluation, ResumeFliesAnEditedScenarioAgain) {
    const std::string file = Path("my.json");
    const SimRun printed = Sim("--print-scenario --scenario flat");
    ASSERT_EQ(printed.status, 0) << printed.err;
    std::ofstream(file) << printed.out;
    const std::string batch = "batch" + PILOT + " --scenarios " + file +
                              " --time-limit 30 -j 1 --jsonl " + Path("r.jsonl");
    ASSERT_EQ(Sim(batch).status, 0);
    const json before = Lines(Path("r.jsonl")).at(0);

    json scenario = json::parse(ReadFile(file));
    scenario["start"]["y"] = scenario["start"]["y"].get<double>() + 40;
    std::ofstream(file) << scenario.dump();
    const SimRun again = Sim(batch + " --resume");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("0 of 1 flights already flown"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("re-flown         1 flights"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("1 flown on a scenario that has changed"), std::string::npos)
        << again.out;
    const std::vector<json> records = Lines(Path("r.jsonl"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0]["scenario_sha256"], before["scenario_sha256"]);
    EXPECT_NE(records[0]["final"], before["final"]);
    const SimRun direct = Sim(PILOT + " --scenario " + file + " --time-limit 30 --json -");
    EXPECT_EQ(json::parse(direct.out)["final"], records[0]["final"]);
    EXPECT_EQ(json::parse(direct.out)["scenario_sha256"], records[0]["scenario_sha256"]);

    const SimRun third = Sim(batch + " --resume");  // nothing changed: nothing flown
    EXPECT_NE(third.out.find("1 of 1 flights already flown"), std::string::npos) << third.out;
    EXPECT_EQ(third.out.find("re-flown"), std::string::npos) << third.out;
}

// A seed's record from another lander-sim executable whose scenario hash is
// not the one this build generates (its generator changed) is flown again.
TEST_F(Evaluation, ResumeFliesASeedOfAnotherGeneratorAgain) {
    const std::string batch =
        "batch" + PILOT + " --seeds 3..4 --time-limit 5 -j 2 --jsonl " + Path("r.jsonl");
    ASSERT_EQ(Sim(batch).status, 0);
    std::vector<json> records = Lines(Path("r.jsonl"));
    ASSERT_EQ(records.size(), 2u);
    json& old = records[0];
    const std::string sha = old["scenario_sha256"], forged(64, '0');
    std::string key = old["key"];
    key.replace(key.find(sha), sha.size(), forged);
    old["key"] = key;
    old["scenario_sha256"] = forged;
    old["lander_sim"]["sha256"] = std::string(64, 'f');
    old["lander_sim"]["version"] = "0.0-older";
    std::ofstream out(Path("r.jsonl"));
    for (const json& r : records) out << r.dump() << "\n";
    out.close();
    const SimRun again = Sim(batch + " --resume");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("1 of 2 flights already flown"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("1 flown on a scenario that has changed"), std::string::npos)
        << again.out;
    for (const json& r : Lines(Path("r.jsonl"))) EXPECT_NE(r["scenario_sha256"], forged);
}

// A hard batch by kind: the groups add up, the CSV has a row per flight with
// the same counts, and every record carries its Tick timing, never in its key.
TEST_F(Evaluation, BatchByKindAddsUpAndItsCsvAgrees) {
    const SimRun r = Sim("batch" + PILOT + " --seeds 1..16 --generator hard --time-limit 8 -j 4" +
                         " --by kind --jsonl " + Path("r.jsonl") + " --json " + Path("s.json") +
                         " --csv " + Path("r.csv") + " --markdown " + Path("r.md"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = json::parse(ReadFile(Path("s.json")))["summary"];
    uint64_t flights = 0, landed = 0;
    for (const json& g : s["groups"]) {
        flights += g["flights"].get<uint64_t>();
        landed += g["landed"].get<uint64_t>();
    }
    EXPECT_EQ(flights, 16u);
    EXPECT_EQ(landed, s["landed"].get<uint64_t>());

    std::istringstream csv(ReadFile(Path("r.csv")));
    std::string header, line;
    std::getline(csv, header);
    const auto column = [&header](const std::string& name) {
        std::istringstream in(header);
        std::string cell;
        for (int i = 0; std::getline(in, cell, ','); ++i)
            if (cell == name) return i;
        return -1;
    };
    std::map<std::string, int> csvKinds;
    int rows = 0;
    while (std::getline(csv, line)) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        std::string cell;
        while (std::getline(in, cell, ',')) cells.push_back(cell);
        ++csvKinds[cells.at(static_cast<size_t>(column("kind")))];
        ++rows;
    }
    EXPECT_EQ(rows, 16);
    for (const json& g : s["groups"]) EXPECT_EQ(csvKinds[g["group"]], g["flights"]) << g["group"];

    for (const json& record : Lines(Path("r.jsonl"))) {
        ASSERT_TRUE(record["tick_timing"].is_object()) << record.dump();
        EXPECT_GT(record["tick_timing"]["ticks"].get<int>(), 0);
        EXPECT_EQ(record["tick_timing"]["ticks"], record["steps"]);
        EXPECT_EQ(record["key"].get<std::string>().find("tick"), std::string::npos);
        EXPECT_NE(
            record["key"].get<std::string>().find(record["scenario_sha256"].get<std::string>()),
            std::string::npos);
        EXPECT_EQ(record["generator"], "hard");
        EXPECT_NE(record["scenario"].get<std::string>().find(record["kind"].get<std::string>()),
                  std::string::npos);
    }
    EXPECT_NE(ReadFile(Path("r.md")).find("| total | 16 |"), std::string::npos);
    // The same records summarized give the same groups.
    ASSERT_EQ(Sim("summarize --by kind " + Path("r.jsonl") + " --json " + Path("m.json")).status,
              0);
    EXPECT_EQ(RunFree(json::parse(ReadFile(Path("m.json")))["summary"]), RunFree(s));
}

// An output on a file the command reads, or two outputs on one file, would
// destroy records: refused before anything is read or written.
TEST_F(Evaluation, OutputsOnTheRecordsOrOnEachOtherAreRefused) {
    std::ofstream(Path("r.jsonl")) << "";
    const std::string r = Path("r.jsonl");
    const struct {
        std::string args, error;
    } cases[] = {
        {"summarize " + r + " --csv " + r, "read as records"},
        {"summarize " + r + " --markdown " + Path("./r.jsonl"), "read as records"},
        {"summarize " + r + " --csv " + Path("t") + " --json " + Path("t"), "two outputs"},
        {"summarize " + r + " --csv - --markdown -", "both ask for stdout"},
        {"batch" + PILOT + " --seed 1 --jsonl " + r + " --csv " + r, "two outputs"},
        {"compare --records " + r + " " + r + " --csv " + r, "read as records"},
    };
    for (const auto& c : cases) {
        const SimRun run = Sim(c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args << ": " << run.err;
    }
    EXPECT_EQ(ReadFile(r), "");
}

// The CSV, written beside its path and moved into place at the end, treats
// a symlink as every output does: the link stays and its target is replaced.
TEST_F(Evaluation, CsvThroughASymlinkKeepsTheLinkAndADirectoryIsRefused) {
    std::ofstream(Path("target.csv")) << "old\n";
    std::filesystem::create_symlink(Path("target.csv"), Path("link.csv"));
    const SimRun r =
        Sim("batch" + PILOT + " --scenarios flat --time-limit 5 --csv " + Path("link.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.csv")));
    const std::string csv = ReadFile(Path("target.csv"));
    EXPECT_EQ(csv.rfind("key,job,", 0), 0u) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
    std::filesystem::create_directory(Path("folder"));
    const SimRun folder = Sim("batch" + PILOT + " --scenarios flat --csv " + Path("folder"));
    EXPECT_NE(folder.status, 0);
    EXPECT_NE(folder.err.find("is a directory"), std::string::npos) << folder.err;
}

TEST_F(Evaluation, FailUnderGatesEveryGroupAndRefusesARateOutsidePercent) {
    const std::string flights = "batch" + PILOT + " --scenarios flat,default --time-limit 60 -j 2";
    const SimRun pass = Sim(flights + " --fail-under 0");
    EXPECT_EQ(pass.status, 0) << pass.err;
    const SimRun below = Sim(flights + " --by scenario --fail-under 100");
    EXPECT_EQ(below.status, 3) << below.err;
    EXPECT_NE(below.err.find("landing rate below 100 %: scenario"), std::string::npos) << below.err;
    for (const char* bad : {" --fail-under 101", " --fail-under -1", " --by colour"}) {
        const SimRun r = Sim(flights + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("error"), std::string::npos) << r.err;
    }
}

// Two batches flown apart pair as the two builds flown together do; only
// what batch records cannot hold (the output bytes of every step) is unknown.
TEST_F(Evaluation, CompareOfTwoBatchesRecordsEqualsCompareOfTheBuilds) {
    const std::string flights = " --scenarios flat,default --seeds 1..5 --time-limit 30 -j 3";
    ASSERT_EQ(Sim("batch" + PILOT + flights + " --jsonl " + Path("a.jsonl")).status, 0);
    ASSERT_EQ(Sim("batch" + FREE_FALL + flights + " --jsonl " + Path("b.jsonl")).status, 0);
    const SimRun paired = Sim("compare --records " + Path("a.jsonl") + " " + Path("b.jsonl") +
                              " --by scenario --json " + Path("r.json"));
    ASSERT_EQ(paired.status, 0) << paired.err;
    const SimRun flown =
        Sim("compare" + PILOT + FREE_FALL + flights + " --by scenario --json " + Path("f.json"));
    ASSERT_EQ(flown.status, 0) << flown.err;
    auto comparable = [](json c) {
        for (const char* key : {"wall_seconds", "workers", "records", "identical_flights"})
            c.erase(key);
        // compare lists in the plan's order, --records in job order.
        for (json& d : c["differing_outcomes"]) d.erase("first_different_step");
        std::sort(c["differing_outcomes"].begin(), c["differing_outcomes"].end(),
                  [](const json& x, const json& y) { return x["job"] < y["job"]; });
        for (const char* side : {"a", "b"}) c[side] = RunFree(c[side]);
        return c;
    };
    const json r = json::parse(ReadFile(Path("r.json")))["comparison"];
    const json f = json::parse(ReadFile(Path("f.json")))["comparison"];
    EXPECT_EQ(comparable(r), comparable(f));
    EXPECT_EQ(r["pairs"], 7);
    EXPECT_TRUE(r["identical_flights"].is_null());
    EXPECT_NE(paired.out.find("identical        - (the records hold no output bytes)"),
              std::string::npos)
        << paired.out;

    // Records of other flights pair with nothing: an error naming both files.
    ASSERT_EQ(
        Sim("batch" + PILOT + " --seeds 7..8 --time-limit 30 --jsonl " + Path("c.jsonl")).status,
        0);
    const SimRun none = Sim("compare --records " + Path("a.jsonl") + " " + Path("c.jsonl"));
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("c.jsonl: no job in common"), std::string::npos) << none.err;
    const SimRun both = Sim("compare --records " + Path("a.jsonl") + " " + Path("c.jsonl") + PILOT);
    EXPECT_EQ(both.status, 2) << both.err;
}

// compare streams one paired record per flight: sharded over four shards
// and summarized, it is one compare over the same seeds; killed and resumed
// it completes the same file.
TEST_F(Evaluation, ShardedCompareSummarizedEqualsOneCompare) {
    ASSERT_EQ(std::system("command -v parallel >/dev/null"), 0)
        << "GNU parallel is not installed: run scripts/install-deps.sh";
    const std::string builds = PILOT + FREE_FALL + " --time-limit 30 -j 2 --by kind";
    const std::string shard = "LANDER_SIM=" + std::string(LANDER_SIM_PATH) +
                              " SHARD_COMMAND=compare SHARD_JOBS=2 bash " + SOURCE_DIR +
                              "/scripts/shard.sh parallel 1..12 4 " + Path("shards") + builds +
                              " --generator hard >" + Path("shard.out") + " 2>&1";
    ASSERT_EQ(std::system(shard.c_str()), 0) << ReadFile(Path("shard.out"));
    ASSERT_EQ(Sim("compare --seeds 1..12 --generator hard" + builds + " --jsonl " +
                  Path("one.jsonl") + " --json " + Path("one.json"))
                  .status,
              0);
    const SimRun merged = Sim("summarize --by kind " + Path("shards") + "/shard-*.jsonl --json " +
                              Path("merged.json"));
    ASSERT_EQ(merged.status, 0) << merged.err;
    auto comparable = [](json c) {
        for (const char* key : {"wall_seconds", "workers", "files", "flights", "duplicates"})
            c.erase(key);
        for (const char* side : {"a", "b"}) c[side] = RunFree(c[side]);
        return c;
    };
    const json one = json::parse(ReadFile(Path("one.json")))["comparison"];
    EXPECT_EQ(comparable(json::parse(ReadFile(Path("merged.json")))["comparison"]),
              comparable(one));
    EXPECT_EQ(one["pairs"], 12);
    EXPECT_TRUE(one["identical_flights"].is_number());
    std::string shards;
    for (int k = 1; k <= 4; ++k)
        shards += ReadFile(Path("shards/shard-" + std::to_string(k) + ".jsonl"));
    EXPECT_EQ(SortedLines(shards).size(), 12u);

    // Resumed with every pair in the file: nothing is flown again.
    const SimRun again = Sim("compare --seeds 1..12 --generator hard" + builds + " --jsonl " +
                             Path("one.jsonl") + " --resume");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("12 of 12 flights already flown"), std::string::npos) << again.out;
    EXPECT_EQ(Lines(Path("one.jsonl")).size(), 12u);
    // A flight record among paired records is refused, naming file and line.
    ASSERT_EQ(Sim("batch" + PILOT + " --seed 3 --time-limit 5 --jsonl " + Path("b.jsonl")).status,
              0);
    const SimRun mixed = Sim("summarize " + Path("one.jsonl") + " " + Path("b.jsonl"));
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("b.jsonl:1: a flight record among paired records"), std::string::npos)
        << mixed.err;
}

// Three builds: every pair compared, their p-values adjusted together.
TEST_F(Evaluation, CompareOfThreeBuildsPairsEachWithHolm) {
    const SimRun r =
        Sim("compare" + AUTOPILOT + PILOT + FREE_FALL +
            " --scenarios flat,default --time-limit 100 -j 3 --json " + Path("m.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json c = json::parse(ReadFile(Path("m.json")))["comparisons"];
    ASSERT_EQ(c["builds"].size(), 3u);
    ASSERT_EQ(c["pairwise"].size(), 3u);
    for (const json& p : c["pairwise"]) {
        EXPECT_LT(p["a"].get<int>(), p["b"].get<int>());
        EXPECT_EQ(p["pairs"], 2);
        EXPECT_GE(p["mcnemar_p_holm"].get<double>(), p["mcnemar_p"].get<double>());
    }
    EXPECT_EQ(c["builds"][0]["summary"]["landed"], 2);  // the autopilot lands both
    EXPECT_NE(r.out.find("Holm p adjusted for the 3 pairs"), std::string::npos) << r.out;
    const SimRun one = Sim("compare" + AUTOPILOT + " --scenarios flat");
    EXPECT_EQ(one.status, 2);
    EXPECT_NE(one.err.find("two or more plug-ins"), std::string::npos) << one.err;
}

// --failed-from flies again exactly the jobs that did not land, each with its
// generator and the time limit of the run that failed.
TEST_F(Evaluation, FailedFromFliesTheJobsThatDidNotLand) {
    ASSERT_EQ(Sim("batch" + AUTOPILOT +
                  " --scenarios flat,hills,default --seeds 1..4 --generator hard --time-limit 60"
                  " -j 4 --jsonl " +
                  Path("first.jsonl"))
                  .status,
              0);
    std::vector<std::string> failed;
    for (const json& r : Lines(Path("first.jsonl")))
        if (r.contains("error") || r["outcome"] != "landed") failed.push_back(RunFree(r).dump());
    ASSERT_FALSE(failed.empty());
    ASSERT_LT(failed.size(), 7u);
    const SimRun again = Sim("batch" + AUTOPILOT + " --failed-from " + Path("first.jsonl") +
                             " -j 4 --jsonl " + Path("again.jsonl"));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find(std::to_string(failed.size()) + " of 7 jobs"), std::string::npos)
        << again.err;
    std::vector<std::string> flown;
    for (const json& r : Lines(Path("again.jsonl"))) flown.push_back(RunFree(r).dump());
    std::sort(failed.begin(), failed.end());
    std::sort(flown.begin(), flown.end());
    EXPECT_EQ(flown, failed);  // the same flights: same keys, same outcomes

    const SimRun pairs = Sim("batch" + AUTOPILOT + " --failed-from " + Path("nothing.jsonl"));
    EXPECT_EQ(pairs.status, 2);
    EXPECT_NE(pairs.err.find("nothing.jsonl"), std::string::npos) << pairs.err;
}

}  // namespace
