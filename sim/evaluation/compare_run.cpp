/*
 * Flies the same planned jobs with two or more plug-in builds and reports how the builds differ,
 * on platforms other than Windows. RunCompare handles two builds and hands more than two to
 * RunCompareMany. Both share one scheme: `next` turns a running flight number into a job and a
 * build, the worker pool flies it, and `done` holds finished records until the job has one from
 * every build, then compares them. Only the two-build path can store pairs in a JSONL file and
 * resume from it; ReadEarlierPairs must run before that file is opened for appending and before
 * the flights still to fly are counted.
 */
#include "evaluation/evaluation.h"

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/output_files.h"
#include "base/text_safety.h"
#include "evaluation/batch_record.h"
#include "evaluation/compare.h"
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/jsonl.h"
#include "evaluation/progress.h"
#include "evaluation/resume.h"
#include "evaluation/run_outputs.h"
#include "evaluation/sweep.h"
#include "evaluation/worker_flights.h"
#include "process/child_process.h"
#include "process/worker_pool.h"
#include "render/batch_index.h"
#include "render/web_text.h"

namespace sim {

using nlohmann::json;

namespace {

// The key of a pair: the job's key without its build, then both builds.
std::string PairKey(const std::string& keyA, const std::string& pluginShaB) {
    // Takes the whole key of A's record but only the plug-in hash of B, since both sides flew the
    // same job and A's key already describes it.
    return "pair " + keyA + " " + pluginShaB;
}

// compare --resume: the pairs already flown on today's scenarios go into the
// comparison (and the CSV); stale ones are removed from the file and flown
// again. 0, or the exit status to end with.
int ReadEarlierPairs(const CompareOptions& o, PairedComparison* comparison,
                     std::vector<PairedComparison>* levels, Tables* tables, Earlier* earlier) {
    // Remembers the hashes of named scenarios, so a scenario file used by many pairs is hashed
    // once for this read.
    ScenarioHashes hashes(o.plan.timeLimit);
    // Pairs outside the plan are numbered from Count() up, so they cannot collide with planned
    // positions: with 100 planned jobs the first such pair gets 100, the next 101.
    uint64_t unplanned = o.plan.Count();
    return ReadForResume(o.jsonlPath, earlier, [&](const json& doc, size_t line) {
        PairRecord pair;
        std::string problem;
        // A returned text is the complaint about this line; an empty string means the line was
        // dealt with, whether kept or marked stale.
        if (!ReadPairRecordLine(doc, &pair, &problem)) return problem;
        ++earlier->records;
        uint64_t position = 0;
        // The lookup uses A's record and A's build and ignores the scenario hash. A pair that
        // matches no planned job still joins the overall comparison, but not a sweep level or the
        // CSV, and it does not reduce what is left to fly.
        if (!PlanPosition(o.plan, pair.a, o.plugins[0].sha256, &position)) {
            comparison->AddPair(unplanned++, pair);
            return std::string();
        }
        const BatchJob job = o.plan.At(position);
        const std::string sha = hashes.Of(job);
        const bool failed = pair.a.IsError() || pair.b.IsError();
        // The lookup above checked neither the scenario hash nor B's build, so both full keys are
        // compared here with the keys the job would get today. An error on either side also makes
        // the pair stale, which is how failed flights get another try.
        const bool current =
            pair.a.key == JobKey(job, o.plan.timeLimit, sha, o.plugins[0].sha256) &&
            pair.b.key == JobKey(job, o.plan.timeLimit, sha, o.plugins[1].sha256) && !failed;
        // For a second record of a job the first one stays current, so only the extra line is
        // dropped and the job is not flown again.
        if (!current || earlier->current.Contains(position + 1)) {
            // Another scenario, another build, an error to retry, or a
            // second record of the job: flown again or dropped.
            earlier->staleLines.push_back(line);
            // Each stale line raises one counter, and the first matching reason wins: a failed
            // pair whose scenario has changed too counts as retried, not as changed.
            ++(failed || earlier->current.Contains(position + 1) ? earlier->retried
               : pair.a.scenarioSha256                           ? earlier->changed
                                                                 : earlier->unhashed);
            return std::string();
        }
        earlier->current.Insert(position + 1);  // by plan position (0 is no key)
        comparison->AddPair(position, pair);
        // `levels` is empty without a sweep; otherwise it has one entry per sweep level, indexed
        // by the job's level.
        if (!levels->empty()) (*levels)[job.level].AddPair(position, pair);
        tables->AddFlight(pair.a);
        tables->AddFlight(pair.b);
        return std::string();
    });
}

// Three or more builds: every job flown by each, then every pair of builds
// compared as two would be, their McNemar p-values adjusted together.
int RunCompareMany(const CompareOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    const bool stdoutTaken =
        o.jsonPath == "-" || o.tables.csvPath == "-" || o.tables.markdownPath == "-";
    // When a document goes to stdout, the readable text moves to stderr so that the two do not
    // mix.
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    const uint64_t total = o.plan.Count(), builds = o.plugins.size();
    // Lists each pair of builds once, lower index first: three builds give (0,1), (0,2) and (1,2).
    // `comparisons`, the p-values and the pairwise results all follow this order and are matched
    // by index.
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < builds; ++i)
        for (size_t j = i + 1; j < builds; ++j) pairs.push_back({i, j});
    std::vector<PairedComparison> comparisons(pairs.size(), PairedComparison(o.tables.by));
    std::vector<SummaryBuilder> sides(builds, SummaryBuilder(o.tables.by));
    Tables tables(o.tables);
    // Opened before any flight, so a CSV path that cannot be written ends the run before time is
    // spent flying.
    if (!tables.Open()) return 1;
    // By job: the records so far.
    std::unordered_map<uint64_t, std::vector<std::optional<FlightRecord>>> flying;
    ScenarioHashes hashes(o.plan.timeLimit);
    ProgressLine progress(builds * total, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t index = 0;
    auto next = [&](FlightJob* job) {
        if (index >= builds * total) return false;
        // The number encodes both job and build, with all builds of a job next to each other: with
        // 3 builds, id 7 is job 2 (7 / 3) flown by build 1 (7 % 3). `done` decodes it the same
        // way, so the two must change together.
        const uint64_t id = index++;
        std::vector<std::string> args =
            WorkerArguments(o.plan.At(id / builds), o.pluginPaths[id % builds], o.plan.timeLimit,
                            WORKER_REPORT_FD, o.wallLimit);
        args.push_back("--output-runs");
        *job = {id, std::move(args)};
        return true;
    };
    uint64_t failed = 0, internalErrors = 0;  // flights either side could not fly
    auto done = [&](uint64_t id, json report) {
        const size_t side = static_cast<size_t>(id % builds);
        const uint64_t position = id / builds;
        const BatchJob job = o.plan.At(position);
        FlightRecord record = FinishedRecord(job, o.plan.timeLimit, std::move(report),
                                             o.plugins[side], &hashes, false);
        if (record.IsError()) ++failed;
        if (IsInternalError(record)) ++internalErrors;
        progress.Step(now());
        // Flights finish in any order, so a record goes into its build's slot. The resize makes
        // empty slots on the job's first report and changes nothing on later ones.
        std::vector<std::optional<FlightRecord>>& records = flying[position];
        records.resize(builds);
        records[side] = std::move(record);
        // An empty slot means a build is still flying this job. A failed flight fills its slot
        // with an error record, so it does not hold the job back.
        for (const auto& r : records)
            if (!r) return;
        for (size_t p = 0; p < pairs.size(); ++p)
            comparisons[p].Add(position, job.Label(), *records[pairs[p].first],
                               *records[pairs[p].second]);
        for (size_t b = 0; b < builds; ++b) {
            // Dropped only after every pair has been compared, because a record takes part in
            // several comparisons.
            records[b]->outputRuns.reset();
            sides[b].Add(*records[b], /*fresh=*/true);
            tables.AddFlight(*records[b]);
        }
        // Must come last, since `records` refers into this entry. It also keeps memory down to the
        // jobs still in progress.
        flying.erase(position);
    };
    // No more workers than flights, but at least one: 8 workers asked for 2 jobs and 3 builds
    // become 6, and an empty plan still gets 1.
    const unsigned workers =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(o.workers, builds * total)));
    const int stopped =
        FlyOnWorkers(workers, o.wallLimit, next, done, [&] { progress.Tick(now()); });
    progress.Clear();  // before anything else is printed
    if (stopped) {
        std::cerr << "lander-sim: compare stopped by signal " << stopped
                  << "; every worker ended\n";
        DieOfStopSignal(stopped);
    }
    json result = {{"builds", json::array()}, {"pairwise", json::array()}};
    for (size_t b = 0; b < builds; ++b) {
        json summary = sides[b].Json();
        // Builds 0 to 25 are named A to Z; the next one, index 26, becomes "#27".
        const std::string label =
            b < 26 ? std::string(1, static_cast<char>('A' + b)) : "#" + std::to_string(b + 1);
        result["builds"].push_back(
            {{"label", label},
             {"plugin", PluginIdentityJson(o.plugins[b])},
             {"ai_name", summary["plugins"].empty() ? json("") : summary["plugins"][0]["ai_name"]},
             {"summary", summary}});
    }
    std::vector<json> pairwise;
    std::vector<double> p;
    for (const PairedComparison& c : comparisons) {
        pairwise.push_back(c.Json());
        p.push_back(pairwise.back()["mcnemar_p"]);
    }
    // The adjustment needs all p-values at once, so it waits until every comparison is done. By
    // Holm's method 0.01, 0.04 and 0.03 become 0.03, 0.06 and 0.06.
    const std::vector<double> holm = HolmAdjusted(p);
    for (size_t i = 0; i < pairs.size(); ++i) {
        json& c = pairwise[i];
        c["a"] = pairs[i].first;  // the builds by index, in place of their summaries
        c["b"] = pairs[i].second;
        c["mcnemar_p_holm"] = holm[i];
        result["pairwise"].push_back(std::move(c));
    }
    result["p_adjustment"] = "Holm (step-down) over every pair of builds";
    result["flights"] = total;
    result["workers"] = workers;
    result["wall_seconds"] = SecondsSince(started);
    result["lander_sim"] = SimIdentityJson();
    info << ManyComparisonText(result);
    bool ok = true;
    if (!o.jsonPath.empty()) ok = WriteJsonOutput(o.jsonPath, {{"comparisons", result}}, info);
    // Finish stands left of `&&` so that the tables are still written when the JSON output failed.
    ok = tables.Finish(result, "", {}, info, ManyComparisonMarkdown(result)) && ok;
    // An internal error takes precedence over failed flights and failed outputs, which both give
    // 1.
    if (internalErrors > 0) return EXIT_INTERNAL_FAULT;
    return ok && failed == 0 ? 0 : 1;
}

}  // namespace

int RunCompare(const CompareOptions& o) {
    // The rest of this function reads plug-ins 0 and 1, so the caller must supply at least two.
    if (o.plugins.size() > 2) return RunCompareMany(o);
    const auto started = std::chrono::steady_clock::now();
    const bool stdoutTaken = o.jsonPath == "-" || o.jsonlPath == "-" || o.tables.csvPath == "-" ||
                             o.tables.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    const uint64_t total = o.plan.Count();
    PairedComparison comparison(o.tables.by);
    // With a sweep, each level is compared on its own as well.
    std::vector<PairedComparison> levels(o.plan.levels.size(), PairedComparison(o.tables.by));
    Tables tables(o.tables);
    if (!tables.Open()) return 1;
    Earlier earlier;
    if (o.resume) {
        // Runs before the appender opens the file, because removing stale lines changes the file
        // that new pairs are added to.
        const int status = ReadEarlierPairs(o, &comparison, &levels, &tables, &earlier);
        if (status != 0) return status;
    }
    std::string error;
    JsonlAppender pairs;
    if (!o.jsonlPath.empty() && !pairs.Open(o.jsonlPath, &error)) {
        Fail(error);
        return 1;
    }
    // Uses the same shift by one as ReadEarlierPairs. Without --resume the set is empty and every
    // job is flown.
    auto flownBefore = [&](uint64_t position) { return earlier.current.Contains(position + 1); };
    uint64_t toFly = 0;
    for (uint64_t i = 0; i < total; ++i) toFly += !flownBefore(i);
    if (o.resume) {
        // SayResume takes batch options, so a blank set carries just the file's path. The numbers
        // it prints here count pairs, not single flights.
        BatchOptions shown;
        shown.jsonlPath = o.jsonlPath;
        SayResume(shown, earlier, total, toFly, info);
    }
    // Each flight is flown by A and then B as neighbouring jobs, so only the
    // flights in progress wait here for their other half.
    std::unordered_map<uint64_t, FlightRecord> firstHalf;
    ScenarioHashes hashes(o.plan.timeLimit);
    ProgressLine progress(2 * toFly, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t index = 0;
    bool writeFailed = false;
    auto next = [&](FlightJob* job) {
        // After a failed write no new flight is started, since its pair could not be stored;
        // flights already running still reach `done`.
        while (!writeFailed && index < 2 * total) {
            const uint64_t id = index++;
            // Even ids are A's flights and odd ids B's, so ids 6 and 7 both belong to job 3.
            // Testing id / 2 skips or flies the two halves together.
            if (flownBefore(id / 2)) continue;
            const int side = static_cast<int>(id % 2);
            std::vector<std::string> args =
                WorkerArguments(o.plan.At(id / 2), o.pluginPaths[side], o.plan.timeLimit,
                                WORKER_REPORT_FD, o.wallLimit);
            args.push_back("--output-runs");
            *job = {id, std::move(args)};
            return true;
        }
        return false;
    };
    uint64_t failed = 0, internalErrors = 0;  // flights either side could not fly
    auto done = [&](uint64_t id, json report) {
        const int side = static_cast<int>(id % 2);
        const BatchJob job = o.plan.At(id / 2);
        FlightRecord record = FinishedRecord(job, o.plan.timeLimit, std::move(report),
                                             o.plugins[side], &hashes, false);
        if (record.IsError()) ++failed;
        if (IsInternalError(record)) ++internalErrors;
        progress.Step(now());
        // Flipping the lowest bit gives the other half's id: 6 and 7 lead to each other. Whichever
        // half lands first waits in `firstHalf`, so B may come before A.
        const auto other = firstHalf.find(id ^ 1);
        if (other == firstHalf.end()) {
            firstHalf.emplace(id, std::move(record));
            return;
        }
        // Puts the halves back in order, so `a` is plug-in 0's record whichever finished last. One
        // of the two refers into `firstHalf`, so the entry is erased only at the end.
        FlightRecord& a = side == 0 ? record : other->second;
        FlightRecord& b = side == 0 ? other->second : record;
        comparison.Add(id / 2, job.Label(), a, b);
        if (!levels.empty()) levels[job.level].Add(id / 2, job.Label(), a, b);
        const PairRecord pair =
            MakePairRecord(ValidUtf8(job.Label()), PairKey(a.key, o.plugins[1].sha256), a, b);
        tables.AddFlight(pair.a);
        tables.AddFlight(pair.b);
        // Pairs are stored whole, so a run stopped between two halves flies both again on
        // --resume. Once a write has failed, later pairs still count in the comparison but are not
        // written.
        if (pairs.IsOpen() && !writeFailed && !pairs.Append(PairRecordJson(pair))) {
            Fail(o.jsonlPath + ": cannot write: " + std::strerror(errno));
            writeFailed = true;
        }
        firstHalf.erase(other);
    };
    // If every pair was already flown, `toFly` is 0 and one worker is still asked for; `next` then
    // has nothing to hand out.
    const unsigned workers =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(o.workers, 2 * toFly)));
    const int stopped =
        FlyOnWorkers(workers, o.wallLimit, next, done, [&] { progress.Tick(now()); });
    progress.Clear();  // before anything else is printed
    if (stopped)
        EndStoppedRun("compare", stopped, "pairs", pairs.IsOpen() && o.jsonlPath != "-",
                      o.jsonlPath);
    json result = comparison.Json();
    for (int side = 0; side < 2; ++side) {
        json& s = result[side == 0 ? "a" : "b"];
        s["plugin"] = PluginIdentityJson(o.plugins[side]);
        s["ai_name"] = s["plugins"].empty() ? json("") : s["plugins"][0]["ai_name"];
        if (!o.labels[side].empty()) s["label"] = o.labels[side];
    }
    result["flights"] = total;
    result["workers"] = workers;
    result["wall_seconds"] = SecondsSince(started);
    result["lander_sim"] = SimIdentityJson();
    // Applies the overrides to blank conditions to see what they set by themselves; the result
    // mentions conditions only if that leaves some.
    if (!NoConditions(ApplyOverrides({}, o.plan.overrides)))
        result["conditions"] = ConditionsToJson(ApplyOverrides({}, o.plan.overrides));
    if (!levels.empty()) {
        std::vector<json> perLevel;
        // Kept in level order, the order in which `levels` was built from the plan.
        for (const PairedComparison& level : levels) perLevel.push_back(level.Json());
        result["sweep"] = SweepComparisonJson(o.plan, perLevel);
    }
    info << ComparisonText(result);
    if (!levels.empty()) info << SweepComparisonText(result["sweep"]);
    if (!o.jsonlPath.empty() && o.jsonlPath != "-")
        info << "pairs            " << EscapeControls(o.jsonlPath) << "\n";
    bool ok = !writeFailed;
    if (!o.jsonPath.empty()) ok = WriteJsonOutput(o.jsonPath, {{"comparison", result}}, info) && ok;
    ok = tables.Finish(result, "", {}, info, ComparisonMarkdown(result)) && ok;
    // As for a batch: a flight that could not be flown fails the run.
    if (internalErrors > 0) return EXIT_INTERNAL_FAULT;
    // `failed` counts flights of this run only; planned pairs stored with an error were flown
    // again and are judged by their new result.
    return ok && failed == 0 ? 0 : 1;
}

}  // namespace sim

#endif  // !_WIN32
