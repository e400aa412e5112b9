// Conditions through the command line, as a user meets them: flags and
// scenario files refused with the field named, the conditions in every
// output; and, with real worker processes, perturbed batches that do not
// depend on the worker count, sweeps that equal separate batches level by
// level, and compare's sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_sim.h"

namespace {

using nlohmann::json;
using sim_test::ReadFile;
using sim_test::RunFree;
using sim_test::RunSim;
using sim_test::SimRun;

const std::string PILOT = std::string(" --plugin ") + TEST_PILOT_PATH;
const std::string FREE_FALL = std::string(" --plugin ") + FREE_FALL_PILOT_PATH;
const std::string AUTOPILOT = std::string(" --plugin ") + AUTOPILOT_PATH;

std::vector<json> Lines(const std::string& text) {
    std::vector<json> records;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) records.push_back(json::parse(line));
    return records;
}

// Records by key, each without what names the run rather than the flight.
std::map<std::string, json> ByKey(const std::string& path) {
    std::map<std::string, json> out;
    for (json r : Lines(ReadFile(path))) {
        r.erase("lander_sim");
        r = RunFree(r);  // Tick timing is measured, not flown
        out[r["key"]] = r;
    }
    return out;
}

class ConditionsCommandLine : public ::testing::Test {
protected:
    SimRun Sim(const std::string& args) { return RunSim(dir_, args); }
    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string WriteFlat(const std::string& name, const std::string& conditions) {
        std::ofstream(Path(name)) << R"({"name": "windy", "ground": [[-300, 0], [800, 0]],
            "pad": {"x0": 100, "x1": 140, "y": 0}, "start": {"x": 120, "y": 40},
            "conditions": )" << conditions
                                  << "}";
        return Path(name);
    }

    sim_test::TempDir dir_;
};

TEST_F(ConditionsCommandLine, BadValuesAreRefusedInOneLineNamingTheFlagOrField) {
    const std::string badFile = WriteFlat("bad.json", R"({"dropout": 2})");
    struct Case {
        const char* what;
        std::string args;
        std::string mustMention;
    };
    const Case cases[] = {
        {"dropout above one", "--dropout 1.5", "--dropout: must be within 0..1, got 1.5"},
        {"wind not a number", "--wind 0.2,x", "--wind: expected X or X,Y"},
        {"negative latency", "--latency -1", "--latency: must be within 0..600"},
        {"unknown integrator", "--integrator rk4", "--integrator: expected \"exact\" or \"euler\""},
        {"gravity error in batch", "batch --seeds 1..2 --gravity-error 5" + PILOT,
         "--gravity-error: must be within -0.9..1"},
        {"turbulence in compare", "compare --seeds 1..2 --turbulence -3" + PILOT + PILOT,
         "--turbulence: must be within 0..50"},
        {"a level out of range", "batch --seeds 1..2 --sweep wind=0,11" + PILOT,
         "--sweep wind=0,11: wind: must be within -10..10, got 11"},
        {"an empty level", "batch --seeds 1..2 --sweep dropout=0,,0.5" + PILOT,
         "--sweep dropout=0,,0.5: dropout: expected a number"},
        {"an unknown condition", "batch --seeds 1..2 --sweep gusts=1,2" + PILOT,
         "--sweep gusts=1,2: expected NAME=V1,V2,..."},
        {"one condition swept twice", "batch --seeds 1..2 --sweep wind=0 --sweep wind=1" + PILOT,
         "wind is swept twice"},
        {"too many levels",
         "batch --seeds 1..2 --sweep wind=0,1,2,3,4,5,6,7,8,9 --sweep "
         "latency=0,1,2,3,4,5,6,7,8,9,10" +
             PILOT,
         "more than 100 levels"},
        {"a bad file's conditions", "--scenario " + badFile,
         badFile + ": field 'conditions.dropout': must be within 0..1"},
        {"a bad file's conditions in batch", "batch --scenarios " + badFile + PILOT,
         "field 'conditions.dropout'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SimRun run = Sim(c.args + " --json " + Path("out.json"));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.mustMention), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::ifstream(Path("out.json")));
    }
}

TEST_F(ConditionsCommandLine, FlagsOverrideTheFileAndEveryOutputNamesTheConditions) {
    const std::string file = WriteFlat("windy.json", R"({"wind": 0.3, "latency": 2})");
    const SimRun run = Sim("--scenario " + file + " --wind 0.1,-0.05" + PILOT + " --json " +
                           Path("r.json") + " --html " + Path("r.html"));
    ASSERT_EQ(run.status, 0) << run.err;
    const json report = json::parse(ReadFile(Path("r.json")));
    EXPECT_EQ(report["conditions"], json::parse(R"({"wind": [0.1, -0.05], "latency": 2})"));
    EXPECT_NE(run.out.find("conditions   wind (0.1, -0.05), latency 2 steps\n"), std::string::npos)
        << run.out;
    const std::string page = ReadFile(Path("r.html"));
    EXPECT_NE(
        page.find(
            R"("conditions":{"text":"wind (0.1, -0.05), latency 2 steps","wind":[0.1,-0.05]})"),
        std::string::npos);

    // --print-scenario writes the conditions as flown, ready to be a file.
    const SimRun printed = Sim("--print-scenario --scenario " + file + " --dropout 0.25");
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(json::parse(printed.out)["conditions"],
              json::parse(R"({"wind": 0.3, "latency": 2, "dropout": 0.25})"));

    // Without conditions, nothing of them anywhere.
    const SimRun plain =
        Sim("--scenario flat" + PILOT + " --json " + Path("p.json") + " --html " + Path("p.html"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(json::parse(ReadFile(Path("p.json"))).contains("conditions"));
    EXPECT_EQ(plain.out.find("conditions"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("p.html")).find("\"conditions\":"), std::string::npos);
}

class Robustness : public ConditionsCommandLine {};

// The same perturbed jobs, one worker or eight: the same records. Turbulence
// with gusts, every kind of sensor noise and latency at once, on the real
// autopilot, whose flights depend on every reading.
TEST_F(Robustness, PerturbedRecordsDoNotDependOnTheWorkerCountButOnThePerturbationSeed) {
    const std::string conditions =
        " --wind 0.05 --turbulence 1 --gust-time 0.5 --sensor-noise 0.5 --sensor-noise-misses 0.2"
        " --dropout 0.05 --latency 1 --time-limit 20";
    const std::string plan = "batch --scenarios default --seeds 1..7" + AUTOPILOT + conditions;
    for (const char* workers : {"1", "8"}) {
        const SimRun run = Sim(plan + " -j " + workers + " --jsonl " +
                               Path(std::string("j") + workers + ".jsonl"));
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const auto one = ByKey(Path("j1.jsonl")), eight = ByKey(Path("j8.jsonl"));
    ASSERT_EQ(one.size(), 8u);
    EXPECT_EQ(one, eight);
    for (const auto& [key, record] : one) {
        EXPECT_NE(key.find(R"( conditions {"wind":0.05,"turbulence":1.0,"gust_time":0.5,)"),
                  std::string::npos);
        EXPECT_EQ(record["conditions"]["latency"], 1);
    }

    // A single flight of one of the jobs is that job's record.
    const SimRun single = Sim("--seed 3" + AUTOPILOT + conditions + " --json -");
    ASSERT_EQ(single.status, 0) << single.err;
    json flown = json::parse(single.out);
    const json& record = std::find_if(one.begin(), one.end(), [](const auto& kv) {
                             return kv.second["job"] == "seed 3";
                         })->second;
    for (const char* field : {"outcome", "steps", "time", "final", "touchdown", "conditions"})
        EXPECT_EQ(flown[field], record[field]) << field;

    // Another perturbation seed: other gusts and noise, other flights.
    ASSERT_EQ(Sim(plan + " -j 6 --perturbation-seed 1 --jsonl " + Path("s1.jsonl")).status, 0);
    int differ = 0;
    for (const auto& [key, r] : ByKey(Path("s1.jsonl"))) {
        EXPECT_NE(key.find(R"("perturbation_seed":1)"), std::string::npos);
        const auto& j = std::find_if(one.begin(), one.end(), [&](const auto& kv) {
                            return kv.second["job"] == r["job"];
                        })->second;
        differ += r["final"] != j["final"];
    }
    EXPECT_GE(differ, 7);
}

// A sweep's level is the batch flown at that level alone: the same keys,
// the same records, and rows whose counts and paired changes follow from
// them; --resume of a finished sweep flies nothing and gives the same rows.
TEST_F(Robustness, SweepRowsAreTheSeparateBatchesOfEachLevel) {
    // The pilot only brakes its fall: it lands where it starts over the pad.
    const std::string overPad = WriteFlat("over-pad.json", "{}");
    const std::string plan =
        "batch --scenarios flat," + overPad + " --seeds 1..6 --time-limit 60 -j 6" + PILOT;
    const SimRun sweep = Sim(plan + " --sweep wind=0,0.3,-0.4 --sweep latency=0,3 --jsonl " +
                             Path("sweep.jsonl") + " --json " + Path("sweep.json"));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const json rows = json::parse(ReadFile(Path("sweep.json")))["summary"]["sweep"];
    ASSERT_EQ(rows["levels"].size(), 6u);
    EXPECT_EQ(rows["swept"], json::parse(R"(["wind", "latency"])"));
    const auto swept = ByKey(Path("sweep.jsonl"));
    ASSERT_EQ(swept.size(), 48u);

    // Levels in order: the first option's values vary slowest.
    const char* const levelFlags[] = {"--wind 0 --latency 0",    "--wind 0 --latency 3",
                                      "--wind 0.3 --latency 0",  "--wind 0.3 --latency 3",
                                      "--wind -0.4 --latency 0", "--wind -0.4 --latency 3"};
    std::map<std::string, bool> firstLanded;
    for (size_t level = 0; level < 6; ++level) {
        SCOPED_TRACE(levelFlags[level]);
        const std::string file = Path("level" + std::to_string(level) + ".jsonl");
        ASSERT_EQ(Sim(plan + " " + levelFlags[level] + " --jsonl " + file).status, 0);
        uint64_t landed = 0, lost = 0, gained = 0;
        for (const auto& [key, record] : ByKey(file)) {
            ASSERT_EQ(swept.count(key), 1u) << key;
            EXPECT_EQ(swept.at(key), record);
            const bool l = record["outcome"] == "landed";
            landed += l;
            if (level == 0) firstLanded[record["job"]] = l;
            lost += firstLanded[record["job"]] && !l;
            gained += !firstLanded[record["job"]] && l;
        }
        const json& row = rows["levels"][level];
        EXPECT_EQ(row["flights"], 8);
        EXPECT_EQ(row["landed"], landed);
        EXPECT_EQ(row["lost"], lost);
        EXPECT_EQ(row["gained"], gained);
        EXPECT_LE(row["interval"][0].get<double>(), row["landing_rate"].get<double>());
        EXPECT_GE(row["interval"][1].get<double>(), row["landing_rate"].get<double>());
    }
    // A sideways wind blows the pilot, which never turns, off the pad.
    EXPECT_EQ(rows["levels"][0]["landed"], 1);
    EXPECT_EQ(rows["levels"][2]["lost"], 1);
    EXPECT_EQ(rows["levels"][4]["lost"], 1);
    EXPECT_NE(sweep.out.find("wind=0.3 latency=3"), std::string::npos) << sweep.out;

    const SimRun resumed = Sim(plan + " --sweep wind=0,0.3,-0.4 --sweep latency=0,3 --jsonl " +
                               Path("sweep.jsonl") + " --resume --json " + Path("again.json"));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("48 of 48 flights already flown"), std::string::npos) << resumed.out;
    EXPECT_EQ(json::parse(ReadFile(Path("again.json")))["summary"]["sweep"], rows);
}

TEST_F(Robustness, CompareSweepIsTheComparisonAtEachLevel) {
    const std::string plan =
        "compare --scenarios flat --seeds 1..5 --time-limit 60 -j 6" + PILOT + FREE_FALL;
    const SimRun sweep = Sim(plan + " --sweep wind=0,0.3 --json " + Path("sweep.json"));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const json levels = json::parse(ReadFile(Path("sweep.json")))["comparison"]["sweep"]["levels"];
    ASSERT_EQ(levels.size(), 2u);
    for (size_t level = 0; level < 2; ++level) {
        const std::string wind = level == 0 ? "0" : "0.3";
        ASSERT_EQ(Sim(plan + " --wind " + wind + " --json " + Path("one.json")).status, 0);
        const json one = json::parse(ReadFile(Path("one.json")))["comparison"];
        const json& at = levels[level]["comparison"];
        for (const char* field : {"pairs", "both_landed", "a_only", "b_only", "neither",
                                  "mcnemar_p", "identical_flights"})
            EXPECT_EQ(at[field], one[field]) << field << " at wind " << wind;
        EXPECT_EQ(levels[level]["conditions"]["wind"], level == 0 ? 0.0 : 0.3);
    }
    EXPECT_NE(sweep.out.find("wind=0.3"), std::string::npos) << sweep.out;
}

TEST_F(Robustness, ConditionsReachTheIndexPageAndTheReplays) {
    const SimRun run = Sim("batch --scenarios flat --seeds 1..2 --time-limit 30 -j 2 --wind 0.2" +
                           PILOT + " --jsonl " + Path("r.jsonl") + " --json " + Path("s.json") +
                           " --html " + Path("index") + " --html-all");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [key, record] : ByKey(Path("r.jsonl"))) {
        EXPECT_NE(key.find(R"( conditions {"wind":0.2} scenario_sha256 )"), std::string::npos)
            << key;
        EXPECT_EQ(record["conditions"], json::parse(R"({"wind": 0.2})"));
    }
    EXPECT_EQ(json::parse(ReadFile(Path("s.json")))["summary"]["conditions"],
              json::parse(R"({"wind": 0.2})"));
    const std::string index = ReadFile(Path("index/index.html"));
    EXPECT_NE(index.find(R"("conditions":{"wind":0.2})"), std::string::npos);
    const std::string replay = ReadFile(Path("index/replays/1-flat.html"));
    EXPECT_NE(replay.find(R"("conditions":{"text":"wind 0.2","wind":[0.2,0.0]})"),
              std::string::npos);
}

// The scenario hash covers the conditions a job meets (the file's and the
// level's), so each level of a sweep has its own; --resume finds every
// level's records and flies again, at every level, a file edited since;
// --failed-from flies each failed job at the conditions it failed at.
TEST_F(Robustness, ScenarioHashResumeAndFailedFromFollowTheConditions) {
    const std::string file = WriteFlat("windy.json", R"({"wind": 0.3})");
    const std::string plan = "batch --scenarios " + file +
                             " --seeds 1..2 --time-limit 30 -j 6 --sweep latency=0,2" + PILOT +
                             " --jsonl " + Path("s.jsonl");
    ASSERT_EQ(Sim(plan).status, 0);
    const auto first = ByKey(Path("s.jsonl"));
    ASSERT_EQ(first.size(), 6u);
    std::set<std::string> fileHashes;
    for (const auto& [key, record] : first) {
        const std::string tail =
            " scenario_sha256 " + record["scenario_sha256"].get<std::string>() + " plugin ";
        // The key names the level's conditions; the file's own are in its hash.
        const bool laidOver = record.value("conditions", json::object()).value("latency", 0) != 0;
        EXPECT_NE(key.find((laidOver ? "}" : "") + tail), std::string::npos) << key;
        EXPECT_EQ(key.find("\"wind\""), std::string::npos) << key;
        if (record["job"] == file) fileHashes.insert(record["scenario_sha256"].get<std::string>());
    }
    EXPECT_EQ(fileHashes.size(), 2u);  // one a level

    const SimRun same = Sim(plan + " --resume");
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("6 of 6 flights already flown"), std::string::npos) << same.out;
    EXPECT_EQ(same.out.find("re-flown"), std::string::npos) << same.out;

    // Another start: the same job at each level, on another scenario.
    std::string text = ReadFile(file);
    text.replace(text.find(R"("y": 40)"), 7, R"("y": 50)");
    std::ofstream(file) << text;
    const SimRun edited = Sim(plan + " --resume");
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_NE(edited.out.find("4 of 6 flights already flown"), std::string::npos) << edited.out;
    EXPECT_NE(edited.out.find("re-flown         2 flights"), std::string::npos) << edited.out;
    const auto after = ByKey(Path("s.jsonl"));
    ASSERT_EQ(after.size(), 6u);
    for (const auto& [key, record] : after) {
        if (record["job"] == file) {
            EXPECT_EQ(fileHashes.count(record["scenario_sha256"]), 0u) << key;
        }
    }

    std::vector<json> failed;
    for (const auto& [key, record] : after)
        if (record["outcome"] != "landed") failed.push_back(record);
    ASSERT_GE(failed.size(), 2u);  // seeds at both levels
    const SimRun again =
        Sim("batch --failed-from " + Path("s.jsonl") + PILOT + " -j 6 --jsonl " + Path("f.jsonl"));
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<json> flown;
    for (const auto& [key, record] : ByKey(Path("f.jsonl"))) flown.push_back(record);
    EXPECT_EQ(flown, failed);  // the same keys (conditions included), the same flights
}

// A scenario file's own conditions are part of its scenario: an edit of
// them alone is an edit of the scenario, which --resume flies again in
// place of the old records, and a summary counts the job once.
TEST_F(Robustness, AnEditOfTheFilesOwnConditionsIsFlownAgainNotCountedTwice) {
    const std::string file = WriteFlat("gusty.json", R"({"wind": 0.3})");
    const std::string records = Path("own.jsonl");
    const std::string plan =
        "batch --scenarios " + file + " --time-limit 30 -j 2" + PILOT + " --jsonl " + records;
    ASSERT_EQ(Sim(plan).status, 0);
    const std::vector<json> before = Lines(ReadFile(records));
    ASSERT_EQ(before.size(), 1u);

    WriteFlat("gusty.json", R"({"wind": 0.1})");  // only the conditions block changes
    const SimRun resumed = Sim(plan + " --resume --json " + Path("own.json"));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("0 of 1 flights already flown"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("re-flown         1 flights"), std::string::npos) << resumed.out;
    const std::vector<json> after = Lines(ReadFile(records));
    ASSERT_EQ(after.size(), 1u);  // the old record is removed, not kept as another job
    EXPECT_NE(after[0]["scenario_sha256"], before[0]["scenario_sha256"]);
    EXPECT_EQ(after[0]["conditions"], json({{"wind", 0.1}}));
    EXPECT_EQ(json::parse(ReadFile(Path("own.json")))["summary"]["flights"], 1);

    // A record of a version whose keys named the file's own conditions is
    // the job's too, and flown again in its place.
    json earlier = after[0];
    std::string key = earlier["key"];
    key.insert(key.find(" scenario_sha256 "), R"( conditions {"wind":0.1})");
    earlier["key"] = key;
    std::ofstream(records) << earlier.dump() << "\n";
    const SimRun again = Sim(plan + " --resume");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("re-flown         1 flights"), std::string::npos) << again.out;
    const std::vector<json> now = Lines(ReadFile(records));
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]["key"], after[0]["key"]);

    // Both versions' records together: one job, flown on two scenarios.
    std::ofstream(Path("both.jsonl")) << before[0].dump() << "\n" << after[0].dump() << "\n";
    const SimRun both = Sim("summarize " + Path("both.jsonl") + " --json " + Path("both.json"));
    ASSERT_EQ(both.status, 0) << both.err;
    const json summary = json::parse(ReadFile(Path("both.json")))["summary"];
    EXPECT_EQ(summary["mixed_scenario_jobs"], 1);
    EXPECT_NE(both.err.find("was counted before with another scenario hash"), std::string::npos)
        << both.err;
}

}  // namespace
