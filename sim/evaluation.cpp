#include "evaluation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <unordered_map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "batch_index.h"
#include "child_process.h"
#include "worker_pool.h"
#endif
#include "compare.h"
#include "jsonl.h"
#include "output_files.h"
#include "platform.h"
#include "progress.h"
#include "summary.h"
#include "text_safety.h"
#include "web_text.h"

namespace sim {

namespace {

using nlohmann::json;

void Fail(const std::string& message) {
    std::cerr << "lander-sim: error: " << EscapeControls(message) << "\n";
}

#ifndef _WIN32
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
#endif

// Writes a JSON document to a file in one piece, or to stdout for "-".
bool WriteJsonOutput(const std::string& path, const json& doc, std::ostream& info) {
    // With `replace`, invalid UTF-8 in a string is written as a replacement character; by default
    // dump would throw on it.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // The callers point `info` at stderr when the path is "-", so that stdout carries nothing but
    // the JSON.
    if (path == "-") {
        std::cout << text << std::flush;
        return true;
    }
    std::string error;
    if (!WriteOutputs({{path, text}}, &error)) {
        Fail(error);
        return false;
    }
    info << "summary          " << EscapeControls(path) << "\n";
    return true;
}

// Adds every record of `path` to `builder` (and hands it to `also`, if
// given); false (reported) on a bad file.
bool ReadRecords(const std::string& path, SummaryBuilder* builder, uint64_t* count,
                 const std::function<void(const json&)>& also = nullptr) {
    std::string error;
    bool partial = false;
    const bool ok = ReadJsonl(
        path,
        [&](const json& record, size_t) {
            // Only a record that passes RecordProblem reaches the builder and `also`, which read
            // fields such as "job" without checking them again.
            std::string problem = RecordProblem(record);
            if (problem.empty()) {
                // Added without `fresh`, as a file may hold the same key twice, for example an
                // error and a later retry of that flight.
                builder->Add(record);
                if (also) also(record);
                ++*count;
            }
            return problem.empty() ? problem : "not a lander-sim flight record: " + problem;
        },
        &error, &partial);
    if (!ok) {
        Fail(error);
        return false;
    }
    if (partial)
        std::cerr << "lander-sim: warning: " << path
                  << ": the last line is cut short (an interrupted run?) and is left out\n";
    return true;
}

#ifndef _WIN32
// One flight for a worker: an id of ours and the arguments after the
// executable's path.
struct FlightJob {
    // The flight's position in the plan for a batch; twice the position plus the side (0 for A, 1
    // for B) for a comparison.
    uint64_t id = 0;
    std::vector<std::string> args;
};

std::string SelfPath() {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length. On failure the
    // result is empty, which FlyOnWorkers checks for.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// What a worker's outcome says: its report, or {"error", "cause", "step"}
// when it gave none (the worker itself reports a flight the plug-in broke
// the same way).
json WorkerReport(const WorkerOutcome& outcome) {
    if (!outcome.reported)
        return {{"error", outcome.cause}, {"cause", outcome.kind}, {"step", nullptr}};
    json report;
    // A report that does not parse must cost one flight and not the run, so the exception ends
    // here and the null takes the path below.
    try {
        report = json::parse(outcome.report);
    } catch (const json::exception&) {
        report = nullptr;
    }
    // Also catches text that is valid JSON but no object, such as a bare number; MakeRecord needs
    // an object to add its fields to.
    if (!report.is_object())
        report = {{"error", "the worker's report is not a JSON object"},
                  {"cause", "no_report"},
                  {"step", nullptr}};
    return report;
}

// Runs the flights `next` hands out on the worker pool, each worker within
// the flight's wall-clock limit (plus a margin for starting and ending), and
// calls `done` with each report as it arrives and `tick` while it waits.
// Returns 0, or the stop signal that ended the run (every worker is ended by
// then).
int FlyOnWorkers(unsigned workers, double wallLimit, const std::function<bool(FlightJob*)>& next,
                 const std::function<void(uint64_t, json)>& done,
                 const std::function<void()>& tick) {
    const std::string self = SelfPath();
    if (self.empty()) {
        Fail("cannot find this executable to start workers");
        return SIGTERM;
    }
    WorkerPoolOptions pool;
    pool.workers = workers;
    pool.wallSeconds = wallLimit + 10.0;  // the worker enforces wallLimit itself, naming the step
    pool.tick = tick;
    return RunWorkerPool(
        [&](WorkerJob* job, size_t* id) {
            FlightJob flight;
            if (!next(&flight)) return false;
            job->argv = {self};
            job->argv.insert(job->argv.end(), flight.args.begin(), flight.args.end());
            job->label = "flight " + std::to_string(flight.id);
            *id = static_cast<size_t>(flight.id);
            return true;
        },
        pool, [&](size_t id, const WorkerOutcome& outcome) { done(id, WorkerReport(outcome)); });
}

// The index page of a batch (--html DIR) shows every flight, so with it, and
// only with it, the batch keeps a digest of each record: what the page uses.
class IndexPage {
public:
    explicit IndexPage(const BatchOptions& o) : o_(o) {}
    bool Enabled() const { return !o_.htmlDir.empty(); }

    // The folder itself may exist already; its replays/ is made if missing.
    bool MakeFolders() const {
        // mkdir makes one level at a time, so the folder has to come before its replays/, and the
        // folder's own parent must exist already.
        for (const std::string& d : {o_.htmlDir, o_.htmlDir + "/replays"}) {
            if (mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
                Fail(d + ": cannot create the folder: " + std::strerror(errno));
                return false;
            }
        }
        return true;
    }

    // The worker writes the flight's replay page itself.
    void AddWorkerArguments(uint64_t position, const BatchJob& job,
                            std::vector<std::string>* args) const {
        args->insert(args->end(),
                     {"--html", o_.htmlDir + "/" + ReplayFileName(job.Label(), position)});
        if (!o_.htmlAll) args->push_back("--html-unless-landed");
        char budget[32];
        std::snprintf(budget, sizeof budget, "%.17g", o_.htmlBudgetMb);
        args->insert(args->end(), {"--html-budget", budget});
        args->insert(args->end(), {"--html-index", "../index.html"});
    }

    void AddFlown(uint64_t position, const json& record) {
        // Repeats the worker's own rule for --html-unless-landed, so that the page links only
        // replays the worker was asked to keep. The error test comes first because an error record
        // has no outcome.
        const bool replayed =
            !record.contains("error") && (o_.htmlAll || record["outcome"] != "landed");
        Add(position, record, replayed);
    }

    // A record read back from the file on --resume: its replay is linked if
    // an earlier run wrote one.
    void AddEarlier(const json& record) {
        const std::string job = record["job"];
        uint64_t position = 0;
        // A record whose job is not in this plan gets a place after all planned ones. In a plan of
        // 200 flights the first such record gets 200 and the next 201, so none replaces a planned
        // flight.
        if (!o_.plan.IndexOf(job, &position)) position = o_.plan.Count() + unplanned_++;
        // With an error code, exists() does not throw on a file system error; the replay then
        // counts as absent.
        std::error_code ec;
        Add(position, record,
            std::filesystem::exists(o_.htmlDir + "/" + ReplayFileName(job, position), ec));
    }

    bool Write(const json& summary, std::ostream& info) const {
        std::vector<std::string> flights;
        flights.reserve(digests_.size());
        for (const auto& d : digests_) flights.push_back(d.second);
        std::string error;
        const std::string path = o_.htmlDir + "/index.html";
        if (!WriteOutputs(
                {{path, RenderFlightIndexHtmlFromScriptJson("lander-sim batch", summary, flights)}},
                &error)) {
            Fail(error);
            return false;
        }
        info << "index            " << EscapeControls(path) << "\n";
        return true;
    }

private:
    void Add(uint64_t position, const json& r, bool replayed) {
        json d;
        for (const char* key : {"job", "scenario", "seed", "error", "outcome", "reason", "steps",
                                "time", "touchdown", "final", "pad"})
            if (r.contains(key)) d[key] = r[key];
        if (r.contains("rules") && r["rules"].is_object() &&
            r["rules"].contains("max_landing_speed"))
            d["rules"] = {{"max_landing_speed", r["rules"]["max_landing_speed"]}};
        if (replayed) d["replay"] = ReplayFileName(r["job"].get<std::string>(), position);
        // Kept as the page's text, not as a tree: a few hundred bytes a
        // flight rather than kilobytes. A retried flight replaces its
        // earlier error.
        digests_[position] = JsonForScript(d);
    }

    const BatchOptions& o_;
    std::map<uint64_t, std::string> digests_;  ///< by position in the plan, as the page's text
    uint64_t unplanned_ = 0;
};
#endif

}  // namespace

json MakeRecord(const BatchJob& job, const std::string& key, json report,
                const PluginIdentity& plugin) {
    if (report.contains("error")) {
        // A seed of 0 or more marks a generated flight: seed 7 gives scenario null and seed 7. Any
        // other flight gives its scenario name and a null seed.
        json error = {{"scenario", job.seed >= 0 ? json(nullptr) : json(ValidUtf8(job.scenario))},
                      {"seed", job.seed >= 0 ? json(job.seed) : json(nullptr)},
                      {"error", report["error"]}};
        // "walk" is the default generator and is left out; another one is named, because the seed
        // alone would not tell which flight it was.
        if (job.seed >= 0 && job.generator != "walk") error["generator"] = job.generator;
        for (const char* detail : {"cause", "step"})
            if (report.contains(detail)) error[detail] = report[detail];
        // Replaces the report only after every detail has been read from it. Whatever else the
        // worker sent along with an error is dropped, so error records keep one shape.
        report = std::move(error);
    }
    report["job"] = ValidUtf8(job.Label());
    report["key"] = key;
    AddIdentity(report, plugin);
    return report;
}

#ifndef _WIN32
namespace {

// --resume: the records of the earlier runs, without a line a kill cut short;
// 0, or the exit status to end with.
int ReadEarlierRecords(const BatchOptions& o, SummaryBuilder* builder, IndexPage* index,
                       uint64_t* count) {
    std::string error;
    bool cut = false;
    // The cut line has to go before the file is opened for appending, or the first new record
    // would be joined to its remains.
    if (!DropPartialLastLine(o.jsonlPath, &cut, &error)) {
        Fail(error);
        return 1;
    }
    if (cut)
        std::cerr << "lander-sim: warning: " << o.jsonlPath
                  << ": the last line is cut short (an interrupted run?); dropped it\n";
    std::error_code ec;
    if (!std::filesystem::exists(o.jsonlPath, ec)) return 0;  // nothing flown yet
    const bool read = ReadRecords(o.jsonlPath, builder, count, [&](const json& record) {
        if (index->Enabled()) index->AddEarlier(record);
    });
    // 2 is the status for input the user can fix, here a line that is no flight record; trouble
    // with trimming the file gives 1 above.
    return read ? 0 : 2;
}

}  // namespace

int RunBatch(const BatchOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    const bool stdoutTaken = o.jsonPath == "-" || o.jsonlPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    SummaryBuilder builder;
    IndexPage index(o);
    if (index.Enabled() && !index.MakeFolders()) return 1;
    // The record file is locked first, so that what --resume reads is what
    // no other batch is appending to.
    std::string error;
    JsonlAppender records;
    if (!o.jsonlPath.empty() && !records.Open(o.jsonlPath, &error)) {
        Fail(error);
        return 1;
    }
    uint64_t previous = 0;
    if (o.resume) {
        const int status = ReadEarlierRecords(o, &builder, &index, &previous);
        if (status != 0) return status;
    }

    const uint64_t total = o.plan.Count();
    auto keyOf = [&](const BatchJob& job) {
        return JobKey(job, o.plan.timeLimit, o.plugin.sha256);
    };
    uint64_t toFly = 0;
    for (uint64_t i = 0; i < total; ++i) toFly += !builder.Flown(keyOf(o.plan.At(i)));
    if (o.resume && !o.quiet)
        info << "resume           " << previous << " records in " << o.jsonlPath << ", "
             << total - toFly << " of " << total << " flights already flown\n";

    ProgressLine progress(toFly, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t nextJob = 0;
    bool writeFailed = false;
    uint64_t internalErrors = 0;  // flights lost to a fault of our own
    auto next = [&](FlightJob* job) {
        while (!writeFailed && nextJob < total) {
            const BatchJob j = o.plan.At(nextJob);
            const uint64_t id = nextJob++;
            if (builder.Flown(keyOf(j))) continue;
            *job = {id, WorkerArguments(j, o.pluginPath, o.plan.timeLimit, WORKER_REPORT_FD,
                                        o.wallLimit)};
            if (index.Enabled()) index.AddWorkerArguments(id, j, &job->args);
            return true;
        }
        return false;
    };
    auto done = [&](uint64_t id, json report) {
        const BatchJob job = o.plan.At(id);
        json record = MakeRecord(job, keyOf(job), std::move(report), o.plugin);
        const std::string problem = RecordProblem(record);
        if (!problem.empty())
            record =
                MakeRecord(job, keyOf(job), {{"error", "worker report: " + problem}}, o.plugin);
        if (record.value("cause", json()) == json("internal")) ++internalErrors;
        if (record.contains("error"))
            progress.Say("lander-sim: error: " + EscapeControls(record["job"].get<std::string>()) +
                             ": " + EscapeControls(record["error"].get<std::string>()),
                         now());
        if (records.IsOpen() && !writeFailed && !records.Append(record)) {
            Fail(o.jsonlPath + ": cannot write: " + std::strerror(errno));
            writeFailed = true;  // start nothing more; the running flights finish
        }
        builder.Add(record, /*fresh=*/true);  // `next` skipped every key already flown
        if (index.Enabled()) index.AddFlown(id, record);
        progress.Step(now());
    };
    const unsigned workers =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(o.workers, toFly)));
    const int stopped =
        FlyOnWorkers(workers, o.wallLimit, next, done, [&] { progress.Tick(now()); });
    progress.Clear();  // before anything else is printed
    if (stopped) {
        std::cerr << "lander-sim: batch stopped by signal " << stopped << "; every worker ended"
                  << (records.IsOpen() && o.jsonlPath != "-"
                          ? "; the flights it finished are in " + EscapeControls(o.jsonlPath) +
                                ", and --resume completes the run"
                          : "")
                  << "\n";
        DieOfStopSignal(stopped);
    }
    json summary = builder.Json();
    summary["workers"] = workers;
    summary["wall_seconds"] = SecondsSince(started);
    info << SummaryText(summary);
    if (!o.jsonlPath.empty() && o.jsonlPath != "-")
        info << "records          " << o.jsonlPath << "\n";
    bool ok = !writeFailed;
    if (!o.jsonPath.empty()) ok = WriteJsonOutput(o.jsonPath, {{"summary", summary}}, info) && ok;
    if (index.Enabled()) ok = index.Write(summary, info) && ok;
    if (internalErrors > 0) return 3;  // EXIT_INTERNAL: a fault of ours, to be reported
    return ok && summary["errors"].get<uint64_t>() == 0 ? 0 : 1;
}

int RunCompare(const CompareOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    std::ostream& info = o.jsonPath == "-" ? std::cerr : std::cout;
    const uint64_t total = o.plan.Count();
    PairedComparison comparison;
    // Each flight is flown by A and then B as neighbouring jobs, so only the
    // flights in progress wait here for their other half.
    std::unordered_map<uint64_t, json> firstHalf;
    ProgressLine progress(2 * total, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t index = 0;
    auto next = [&](FlightJob* job) {
        if (index >= 2 * total) return false;
        const uint64_t id = index++;
        const int side = static_cast<int>(id % 2);
        std::vector<std::string> args =
            WorkerArguments(o.plan.At(id / 2), o.pluginPaths[side], o.plan.timeLimit,
                            WORKER_REPORT_FD, o.wallLimit);
        args.push_back("--output-runs");
        *job = {id, std::move(args)};
        return true;
    };
    uint64_t failed = 0, internalErrors = 0;  // flights either side could not fly
    auto done = [&](uint64_t id, json report) {
        const int side = static_cast<int>(id % 2);
        const BatchJob job = o.plan.At(id / 2);
        json record = MakeRecord(job, JobKey(job, o.plan.timeLimit, o.plugins[side].sha256),
                                 std::move(report), o.plugins[side]);
        const std::string problem = RecordProblem(record);
        if (!problem.empty())
            record = MakeRecord(job, record["key"], {{"error", "worker report: " + problem}},
                                o.plugins[side]);
        if (record.contains("error")) ++failed;
        if (record.value("cause", json()) == json("internal")) ++internalErrors;
        progress.Step(now());
        const auto other = firstHalf.find(id ^ 1);
        if (other == firstHalf.end()) {
            firstHalf.emplace(id, std::move(record));
            return;
        }
        if (side == 0)
            comparison.Add(id / 2, job.Label(), record, other->second);
        else
            comparison.Add(id / 2, job.Label(), other->second, record);
        firstHalf.erase(other);
    };
    const unsigned workers =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(o.workers, 2 * total)));
    const int stopped =
        FlyOnWorkers(workers, o.wallLimit, next, done, [&] { progress.Tick(now()); });
    progress.Clear();  // before anything else is printed
    if (stopped) {
        std::cerr << "lander-sim: compare stopped by signal " << stopped
                  << "; every worker ended\n";
        DieOfStopSignal(stopped);
    }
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
    info << ComparisonText(result);
    bool ok = true;
    if (!o.jsonPath.empty()) ok = WriteJsonOutput(o.jsonPath, {{"comparison", result}}, info);
    // As for a batch: a flight that could not be flown fails the run.
    if (internalErrors > 0) return 3;
    return ok && failed == 0 ? 0 : 1;
}

#endif  // !_WIN32

int Summarize(const std::vector<std::string>& files, const std::string& jsonPath) {
    std::ostream& info = jsonPath == "-" ? std::cerr : std::cout;
    SummaryBuilder builder;
    uint64_t count = 0;
    // One builder takes all the files, so the parts of a batch split over several files are summed
    // up as one. The first bad file ends the command before anything is printed to `info`.
    for (const std::string& file : files)
        if (!ReadRecords(file, &builder, &count)) return 2;
    json summary = builder.Json();
    summary["files"] = static_cast<int>(files.size());
    info << SummaryText(summary);
    if (!jsonPath.empty() && !WriteJsonOutput(jsonPath, {{"summary", summary}}, info)) return 1;
    return 0;
}

}  // namespace sim
