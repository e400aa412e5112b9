#include "evaluation/evaluation.h"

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
#include <unordered_map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "process/child_process.h"
#include "process/worker_pool.h"
#include "render/batch_index.h"
#endif
#include "base/output_files.h"
#include "base/platform.h"
#include "base/text_safety.h"
#include "evaluation/compare.h"
#include "evaluation/jsonl.h"
#include "evaluation/progress.h"
#include "evaluation/summary.h"
#include "evaluation/sweep.h"
#include "evaluation/tables.h"
#include "render/web_text.h"
#include "scenarios/scenario_identity.h"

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
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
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
// given, with whether the builder counted it as a flight); false (reported)
// on a bad file. Records that mix two versions of a job's scenario are
// warned about by file and line.
bool ReadRecords(const std::string& path, SummaryBuilder* builder, uint64_t* count,
                 const std::function<void(const json&, bool counted)>& also = nullptr) {
    std::string error;
    bool partial = false;
    uint64_t mixed = 0;
    const bool ok = ReadJsonl(
        path,
        [&](const json& record, size_t line) {
            std::string problem = RecordProblem(record);
            if (problem.empty()) {
                const SummaryBuilder::Added added = builder->Add(record);
                if (added.mixedScenario && ++mixed <= 3)
                    std::cerr << "lander-sim: warning: " << EscapeControls(path) << ":" << line
                              << ": job " << EscapeControls(record["job"].get<std::string>())
                              << " was counted before with another scenario hash; both count\n";
                if (added.anotherHost)
                    std::cerr << "lander-sim: warning: " << EscapeControls(path) << ":" << line
                              << ": a record of another lander-sim version ("
                              << EscapeControls(record["lander_sim"].dump())
                              << ") than the records before it\n";
                if (also) also(record, added.counted);
                ++*count;
            }
            return problem.empty() ? problem : "not a lander-sim flight record: " + problem;
        },
        &error, &partial);
    if (!ok) {
        Fail(error);
        return false;
    }
    if (mixed > 3)
        std::cerr << "lander-sim: warning: " << EscapeControls(path) << ": " << mixed - 3
                  << " more jobs with another scenario hash than counted before\n";
    if (partial)
        std::cerr << "lander-sim: warning: " << path
                  << ": the last line is cut short (an interrupted run?) and is left out\n";
    return true;
}

// Records of more than one lander-sim build are worth a word: a change of
// the host can change what a job means.
void WarnOfMixedHosts(const json& summary) {
    if (summary["hosts"].size() <= 1) return;
    std::string versions;
    for (const json& h : summary["hosts"])
        versions += (versions.empty() ? "" : ", ") +
                    (h["version"].is_string() ? h["version"].get<std::string>() : "-") + " " +
                    (h["commit"].is_string() ? h["commit"].get<std::string>() : "-");
    std::cerr << "lander-sim: warning: records of " << summary["hosts"].size()
              << " lander-sim versions are mixed: " << EscapeControls(versions) << "\n";
}

// --csv, --markdown and --fail-under: the tables of a finished summary.
class Tables {
public:
    explicit Tables(const TableOptions& o) : o_(o) {}
    bool Open() {
        std::string error;
        if (o_.csvPath.empty()) return true;
        if (!csv_.Open(o_.csvPath, &error)) {
            Fail(error);
            return false;
        }
        csv_.Write(CsvHeader());
        return true;
    }
    void AddFlight(const json& record) {
        if (csv_.IsOpen()) csv_.Write(CsvRow(record));
    }
    // The error rows, the CSV put in place and the Markdown written; false
    // (reported) when an output fails.
    bool Finish(const json& summary, const std::string& title,
                const std::vector<json>& errorRecords, std::ostream& info,
                const std::string& markdown = "") {
        for (const json& e : errorRecords) AddFlight(e);
        std::string error;
        bool ok = true;
        if (csv_.IsOpen()) {
            ok = csv_.Commit(&error);
            if (!ok) Fail(error);
            if (ok && o_.csvPath != "-")
                info << "table            " << EscapeControls(o_.csvPath) << "\n";
        }
        if (!o_.markdownPath.empty())
            ok = WriteMarkdown(markdown.empty() ? SummaryMarkdown(summary, title) : markdown,
                               info) &&
                 ok;
        return ok;
    }
    bool WriteMarkdown(const std::string& text, std::ostream& info) const {
        if (o_.markdownPath == "-") {
            std::cout << text << std::flush;
            return true;
        }
        std::string error;
        if (!WriteOutputs({{o_.markdownPath, text}}, &error)) {
            Fail(error);
            return false;
        }
        info << "markdown         " << EscapeControls(o_.markdownPath) << "\n";
        return true;
    }
    // 0, or EXIT_BELOW_RATE with the groups below the gate named.
    int Gate(const json& summary) const {
        if (o_.failUnder < 0) return 0;
        const std::vector<std::string> below = BelowRate(summary, o_.failUnder);
        for (const std::string& b : below)
            std::cerr << "lander-sim: landing rate below " << o_.failUnder << " %: " << b << "\n";
        return below.empty() ? 0 : EXIT_BELOW_RATE;
    }

private:
    const TableOptions& o_;
    StreamedFile csv_;
};

#ifndef _WIN32
// One flight for a worker: an id of ours and the arguments after the
// executable's path.
struct FlightJob {
    uint64_t id = 0;
    std::vector<std::string> args;
};

std::string SelfPath() {
    char buf[4096];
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
    try {
        report = json::parse(outcome.report);
    } catch (const json::exception&) {
        report = nullptr;
    }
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
        const bool replayed =
            !record.contains("error") && (o_.htmlAll || record["outcome"] != "landed");
        Add(position, record, replayed);
    }

    // A record read back from the file on --resume, at its place in the plan
    // if it has one: its replay is linked if an earlier run wrote one.
    void AddEarlier(const json& record, bool planned, uint64_t position) {
        const std::string job = record["job"];
        if (!planned) position = o_.plan.Count() + unplanned_++;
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
                                "time", "touchdown", "final", "pad", "conditions"})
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
        json error = {{"scenario", job.seed >= 0 ? json(nullptr) : json(ValidUtf8(job.scenario))},
                      {"seed", job.seed >= 0 ? json(job.seed) : json(nullptr)},
                      {"error", report["error"]}};
        if (job.seed >= 0) {
            error["generator"] = job.generator;
            error["kind"] = SeedKind(job.generator, static_cast<uint32_t>(job.seed));
        }
        for (const char* detail : {"cause", "step", "scenario_sha256"})
            if (report.contains(detail)) error[detail] = report[detail];
        if (!NoConditions(job.conditions)) error["conditions"] = ConditionsToJson(job.conditions);
        report = std::move(error);
    }
    report["job"] = ValidUtf8(job.Label());
    report["key"] = key;
    AddIdentity(report, plugin);
    return report;
}

std::vector<std::string> BelowRate(const json& summary, double rate) {
    std::vector<std::string> below;
    auto check = [&](const std::string& name, const json& g) {
        const json& r = g["landing_rate"];
        // A group with no flight flown has no rate, and a gate cannot pass it.
        if (!r.is_number() || 100.0 * r.get<double>() < rate) {
            char buf[32];
            std::snprintf(buf, sizeof buf, r.is_number() ? "%.1f %%" : "-",
                          r.is_number() ? 100.0 * r.get<double>() : 0.0);
            below.push_back(name + " " + buf);
        }
    };
    if (summary.contains("groups")) {
        for (const json& g : summary["groups"])
            check(summary["by"].get<std::string>() + " " + g["group"].get<std::string>(), g);
    } else {
        check("total", summary);
    }
    return below;
}

#ifndef _WIN32
namespace {

// The scenario hash a job has now, as the worker would record it; "" when
// the scenario cannot be built (the worker will say why). Named scenarios
// are hashed once.
class ScenarioHashes {
public:
    explicit ScenarioHashes(double timeLimit) : timeLimit_(timeLimit) {}
    std::string Of(const BatchJob& job) {
        if (job.seed < 0) {
            // One scenario at several sweep levels is several scenarios.
            const std::string name = job.scenario + ConditionsKeyPart(job.conditions);
            const auto known = named_.find(name);
            if (known != named_.end()) return known->second;
            return named_[name] = Compute(job);
        }
        return Compute(job);
    }

private:
    std::string Compute(const BatchJob& job) const {
        try {
            return ScenarioSha256(JobScenario(job, timeLimit_));
        } catch (const ScenarioError&) {
            return "";
        }
    }
    double timeLimit_;
    std::map<std::string, std::string> named_;
};

// What --resume found in the record file.
struct Earlier {
    uint64_t records = 0;
    KeySet current;  ///< hashes of JobBaseKey of the planned jobs flown on today's scenario
    std::vector<size_t> staleLines;
    uint64_t changed = 0, unhashed = 0;  ///< stale records: another scenario hash, or none
    uint64_t retried = 0;                ///< stale pairs: an error, or a job paired twice
};

// A seed's scenario is a function of the seed, the generator, the time
// limit and the lander-sim executable that generated it, so a record of a
// seed job with a scenario hash, written by this very executable (its
// SHA-256), need not be generated again to be checked: that spares --resume
// about 2.6 ms a hard seed. Scenario files can change under any build and
// are always hashed again, as are seeds of any other executable.
bool TrustedSeedRecord(const json& record, const BatchJob& job) {
    if (job.seed < 0 || !record.contains("scenario_sha256") || SimExecutableSha256().empty())
        return false;
    const auto host = record.find("lander_sim");
    return host != record.end() && host->is_object() &&
           host->value("sha256", json()) == SimExecutableSha256();
}

std::string JobBaseKey(const BatchJob& job, double timeLimit, const std::string& pluginSha) {
    return KeyWithoutScenario(JobKey(job, timeLimit, "", pluginSha));
}

// Where a record read back belongs in the plan: its job's place at the
// level whose key (without the scenario hash) it has; false when it belongs
// to no planned flight.
bool PlanPosition(const JobPlan& plan, const json& record, const std::string& pluginSha,
                  uint64_t* position) {
    if (!record.contains("job") || !record["job"].is_string() || !record.contains("key") ||
        !record["key"].is_string())
        return false;
    const std::string key = KeyWithoutScenario(record["key"].get<std::string>());
    for (const uint64_t first : plan.IndicesOf(record["job"].get<std::string>())) {
        for (size_t level = 0; level < plan.LevelCount(); ++level) {
            const uint64_t at = level * plan.JobsPerLevel() + first;
            if (key == JobBaseKey(plan.At(at), plan.timeLimit, pluginSha)) {
                *position = at;
                return true;
            }
        }
    }
    return false;
}

// --resume: the records of the earlier runs, without a line a kill cut short.
// A record of a planned job by this build whose scenario hash is not the
// one the job has now (its scenario file was edited, its generator changed,
// or it predates scenario hashes) is stale: left out, removed from the file,
// and its job flown again. 0, or the exit status to end with.
int ReadEarlierRecords(const BatchOptions& o, SummaryBuilder* builder, IndexPage* index,
                       Tables* tables, SweepTable* sweep, Earlier* earlier) {
    std::string error;
    bool cut = false;
    if (!DropPartialLastLine(o.jsonlPath, &cut, &error)) {
        Fail(error);
        return 1;
    }
    if (cut)
        std::cerr << "lander-sim: warning: " << o.jsonlPath
                  << ": the last line is cut short (an interrupted run?); dropped it\n";
    std::error_code ec;
    if (!std::filesystem::exists(o.jsonlPath, ec)) return 0;  // nothing flown yet
    ScenarioHashes hashes(o.plan.timeLimit);
    const bool read = ReadJsonl(
        o.jsonlPath,
        [&](const json& record, size_t line) {
            const std::string problem = RecordProblem(record);
            if (!problem.empty()) return "not a lander-sim flight record: " + problem;
            ++earlier->records;
            uint64_t position = 0;
            const bool planned = PlanPosition(o.plan, record, o.plugin.sha256, &position);
            if (planned && !record.contains("error")) {
                const BatchJob job = o.plan.At(position);
                const std::string key = record["key"];
                if (!TrustedSeedRecord(record, job) &&
                    key != JobKey(job, o.plan.timeLimit, hashes.Of(job), o.plugin.sha256)) {
                    earlier->staleLines.push_back(line);
                    ++(record.contains("scenario_sha256") ? earlier->changed : earlier->unhashed);
                    return std::string();
                }
                earlier->current.Insert(
                    KeyHash(JobBaseKey(job, o.plan.timeLimit, o.plugin.sha256)));
            }
            const SummaryBuilder::Added added = builder->Add(record);
            if (added.counted) tables->AddFlight(record);
            if (added.anotherHost)
                std::cerr << "lander-sim: warning: " << EscapeControls(o.jsonlPath) << ":" << line
                          << ": a record of another lander-sim version ("
                          << EscapeControls(record["lander_sim"].dump())
                          << ") than the records before it\n";
            if (index->Enabled()) index->AddEarlier(record, planned, position);
            if (sweep && planned) sweep->Add(position, record);
            return std::string();
        },
        &error);
    if (!read) {
        Fail(error);
        return 2;
    }
    if (!earlier->staleLines.empty() && !RemoveLines(o.jsonlPath, earlier->staleLines, &error)) {
        Fail(error);
        return 1;
    }
    return 0;
}

void SayResume(const BatchOptions& o, const Earlier& e, uint64_t total, uint64_t toFly,
               std::ostream& info) {
    info << "resume           " << e.records << " records in " << o.jsonlPath << ", "
         << total - toFly << " of " << total << " flights already flown\n";
    const uint64_t stale = e.changed + e.unhashed + e.retried;
    if (stale == 0) return;
    std::string why;
    if (e.retried) why = std::to_string(e.retried) + " that failed before or were paired twice";
    if (e.changed)
        why += (why.empty() ? "" : ", ") + std::to_string(e.changed) +
               " flown on a scenario that has changed since";
    if (e.unhashed)
        why += (why.empty() ? "" : ", ") + std::to_string(e.unhashed) +
               " recorded without a scenario hash (an older lander-sim)";
    info << "re-flown         " << stale << " flights whose records no longer match their "
         << "scenario (" << why << "); their old records are removed from " << o.jsonlPath << "\n";
}

}  // namespace

int RunBatch(const BatchOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    const bool stdoutTaken = o.jsonPath == "-" || o.jsonlPath == "-" || o.tables.csvPath == "-" ||
                             o.tables.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    SummaryBuilder builder(o.tables.by);
    IndexPage index(o);
    Tables tables(o.tables);
    if (index.Enabled() && !index.MakeFolders()) return 1;
    if (!tables.Open()) return 1;
    std::unique_ptr<SweepTable> sweep;
    if (!o.plan.levels.empty()) sweep = std::make_unique<SweepTable>(o.plan);
    // The record file is locked first, so that what --resume reads is what
    // no other batch is appending to.
    std::string error;
    auto records = std::make_unique<JsonlAppender>();
    if (!o.jsonlPath.empty() && !records->Open(o.jsonlPath, &error)) {
        Fail(error);
        return 1;
    }
    Earlier earlier;
    if (o.resume) {
        const int status = ReadEarlierRecords(o, &builder, &index, &tables, sweep.get(), &earlier);
        if (status != 0) return status;
        // Stale records were removed by writing the file anew: append to
        // (and lock) the new file, not the old one.
        if (!earlier.staleLines.empty()) {
            records = std::make_unique<JsonlAppender>();
            if (!records->Open(o.jsonlPath, &error)) {
                Fail(error);
                return 1;
            }
        }
    }

    const uint64_t total = o.plan.Count();
    auto flownBefore = [&](const BatchJob& job) {
        return o.resume && earlier.current.Contains(
                               KeyHash(JobBaseKey(job, o.plan.timeLimit, o.plugin.sha256)));
    };
    uint64_t toFly = 0;
    if (o.resume)
        for (uint64_t i = 0; i < total; ++i) toFly += !flownBefore(o.plan.At(i));
    else
        toFly = total;
    if (o.resume && !o.quiet) SayResume(o, earlier, total, toFly, info);

    ProgressLine progress(toFly, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t nextJob = 0;
    bool writeFailed = false;
    uint64_t internalErrors = 0;  // flights lost to a fault of our own
    auto next = [&](FlightJob* job) {
        while (!writeFailed && nextJob < total) {
            const BatchJob j = o.plan.At(nextJob);
            const uint64_t id = nextJob++;
            if (flownBefore(j)) continue;
            *job = {id, WorkerArguments(j, o.pluginPath, o.plan.timeLimit, WORKER_REPORT_FD,
                                        o.wallLimit)};
            if (index.Enabled()) index.AddWorkerArguments(id, j, &job->args);
            return true;
        }
        return false;
    };
    ScenarioHashes hashes(o.plan.timeLimit);
    auto done = [&](uint64_t id, json report) {
        const BatchJob job = o.plan.At(id);
        // The worker hashed the scenario it flew; for a job it could not fly
        // the batch hashes it, so a retry that flies keeps the same key.
        const std::string scenarioSha =
            report.contains("scenario_sha256") && IsSha256Hex(report["scenario_sha256"])
                ? report["scenario_sha256"].get<std::string>()
                : hashes.Of(job);
        if (report.contains("error") && !scenarioSha.empty())
            report["scenario_sha256"] = scenarioSha;
        const std::string key = JobKey(job, o.plan.timeLimit, scenarioSha, o.plugin.sha256);
        json record = MakeRecord(job, key, std::move(report), o.plugin);
        const std::string problem = RecordProblem(record);
        if (!problem.empty())
            record = MakeRecord(job, key, {{"error", "worker report: " + problem}}, o.plugin);
        if (record.value("cause", json()) == json("internal")) ++internalErrors;
        if (record.contains("error"))
            progress.Say("lander-sim: error: " + EscapeControls(record["job"].get<std::string>()) +
                             ": " + EscapeControls(record["error"].get<std::string>()),
                         now());
        if (records->IsOpen() && !writeFailed && !records->Append(record)) {
            Fail(o.jsonlPath + ": cannot write: " + std::strerror(errno));
            writeFailed = true;  // start nothing more; the running flights finish
        }
        // `next` skipped every job already flown on its scenario.
        if (builder.Add(record, /*fresh=*/true).counted) tables.AddFlight(record);
        if (index.Enabled()) index.AddFlown(id, record);
        if (sweep) sweep->Add(id, record);
        progress.Step(now());
    };
    const unsigned workers =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(o.workers, toFly)));
    const int stopped =
        FlyOnWorkers(workers, o.wallLimit, next, done, [&] { progress.Tick(now()); });
    progress.Clear();  // before anything else is printed
    if (stopped) {
        std::cerr << "lander-sim: batch stopped by signal " << stopped << "; every worker ended"
                  << (records->IsOpen() && o.jsonlPath != "-"
                          ? "; the flights it finished are in " + EscapeControls(o.jsonlPath) +
                                ", and --resume completes the run"
                          : "")
                  << "\n";
        DieOfStopSignal(stopped);
    }
    json summary = builder.Json();
    summary["workers"] = workers;
    summary["wall_seconds"] = SecondsSince(started);
    if (!NoConditions(ApplyOverrides({}, o.plan.overrides)))
        summary["conditions"] = ConditionsToJson(ApplyOverrides({}, o.plan.overrides));
    if (sweep) summary["sweep"] = sweep->Json();
    info << SummaryText(summary);
    if (sweep) info << SweepText(summary["sweep"]);
    if (o.resume) WarnOfMixedHosts(summary);
    if (!o.jsonlPath.empty() && o.jsonlPath != "-")
        info << "records          " << o.jsonlPath << "\n";
    bool ok = !writeFailed;
    if (!o.jsonPath.empty()) ok = WriteJsonOutput(o.jsonPath, {{"summary", summary}}, info) && ok;
    if (index.Enabled()) ok = index.Write(summary, info) && ok;
    ok = tables.Finish(summary, "lander-sim batch", builder.ErrorRecords(), info) && ok;
    if (internalErrors > 0) return EXIT_INTERNAL_FAULT;  // a fault of ours, to be reported
    if (!ok || summary["errors"].get<uint64_t>() != 0) return 1;
    return tables.Gate(summary);
}

namespace {

// The key of a pair: the job's key without its build, then both builds.
std::string PairKey(const std::string& keyA, const std::string& pluginShaB) {
    return "pair " + keyA + " " + pluginShaB;
}

// compare --resume: the pairs already flown on today's scenarios go into the
// comparison (and the CSV); stale ones are removed from the file and flown
// again. 0, or the exit status to end with.
int ReadEarlierPairs(const CompareOptions& o, PairedComparison* comparison,
                     std::vector<PairedComparison>* levels, Tables* tables, Earlier* earlier) {
    std::string error;
    bool cut = false;
    if (!DropPartialLastLine(o.jsonlPath, &cut, &error)) {
        Fail(error);
        return 1;
    }
    if (cut)
        std::cerr << "lander-sim: warning: " << o.jsonlPath
                  << ": the last line is cut short (an interrupted run?); dropped it\n";
    std::error_code ec;
    if (!std::filesystem::exists(o.jsonlPath, ec)) return 0;
    ScenarioHashes hashes(o.plan.timeLimit);
    uint64_t unplanned = o.plan.Count();
    const bool read = ReadJsonl(
        o.jsonlPath,
        [&](const json& pair, size_t line) {
            const std::string problem = PairRecordProblem(pair);
            if (!problem.empty()) return "not a lander-sim paired record: " + problem;
            ++earlier->records;
            uint64_t position = 0;
            if (!PlanPosition(o.plan, pair["a"], o.plugins[0].sha256, &position)) {
                comparison->AddPair(unplanned++, pair);
                return std::string();
            }
            const BatchJob job = o.plan.At(position);
            const std::string sha = hashes.Of(job);
            const bool current =
                pair["a"]["key"] == JobKey(job, o.plan.timeLimit, sha, o.plugins[0].sha256) &&
                pair["b"]["key"] == JobKey(job, o.plan.timeLimit, sha, o.plugins[1].sha256) &&
                !pair["a"].contains("error") && !pair["b"].contains("error");
            if (!current || earlier->current.Contains(position + 1)) {
                // Another scenario, another build, an error to retry, or a
                // second record of the job: flown again or dropped.
                earlier->staleLines.push_back(line);
                const bool failed = pair["a"].contains("error") || pair["b"].contains("error") ||
                                    earlier->current.Contains(position + 1);
                ++(failed                                  ? earlier->retried
                   : pair["a"].contains("scenario_sha256") ? earlier->changed
                                                           : earlier->unhashed);
                return std::string();
            }
            earlier->current.Insert(position + 1);  // by plan position (0 is no key)
            comparison->AddPair(position, pair);
            if (!levels->empty()) (*levels)[job.level].AddPair(position, pair);
            tables->AddFlight(pair["a"]);
            tables->AddFlight(pair["b"]);
            return std::string();
        },
        &error);
    if (!read) {
        Fail(error);
        return 2;
    }
    if (!earlier->staleLines.empty() && !RemoveLines(o.jsonlPath, earlier->staleLines, &error)) {
        Fail(error);
        return 1;
    }
    return 0;
}

}  // namespace

namespace {

// Three or more builds: every job flown by each, then every pair of builds
// compared as two would be, their McNemar p-values adjusted together.
int RunCompareMany(const CompareOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    const bool stdoutTaken =
        o.jsonPath == "-" || o.tables.csvPath == "-" || o.tables.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    const uint64_t total = o.plan.Count(), builds = o.plugins.size();
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < builds; ++i)
        for (size_t j = i + 1; j < builds; ++j) pairs.push_back({i, j});
    std::vector<PairedComparison> comparisons(pairs.size(), PairedComparison(o.tables.by));
    std::vector<SummaryBuilder> sides(builds, SummaryBuilder(o.tables.by));
    Tables tables(o.tables);
    if (!tables.Open()) return 1;
    std::unordered_map<uint64_t, std::vector<json>> flying;  // by job: the records so far
    ScenarioHashes hashes(o.plan.timeLimit);
    ProgressLine progress(builds * total, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t index = 0;
    auto next = [&](FlightJob* job) {
        if (index >= builds * total) return false;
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
        const std::string sha =
            report.contains("scenario_sha256") && IsSha256Hex(report["scenario_sha256"])
                ? report["scenario_sha256"].get<std::string>()
                : hashes.Of(job);
        json record = MakeRecord(job, JobKey(job, o.plan.timeLimit, sha, o.plugins[side].sha256),
                                 std::move(report), o.plugins[side]);
        const std::string problem = RecordProblem(record);
        if (!problem.empty())
            record = MakeRecord(job, record["key"], {{"error", "worker report: " + problem}},
                                o.plugins[side]);
        if (record.contains("error")) ++failed;
        if (record.value("cause", json()) == json("internal")) ++internalErrors;
        progress.Step(now());
        std::vector<json>& records = flying[position];
        records.resize(builds);
        records[side] = std::move(record);
        for (const json& r : records)
            if (r.is_null()) return;
        for (size_t p = 0; p < pairs.size(); ++p)
            comparisons[p].Add(position, job.Label(), records[pairs[p].first],
                               records[pairs[p].second]);
        for (size_t b = 0; b < builds; ++b) {
            records[b].erase("output_runs");
            sides[b].Add(records[b], /*fresh=*/true);
            tables.AddFlight(records[b]);
        }
        flying.erase(position);
    };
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
    ok = tables.Finish(result, "", {}, info, ManyComparisonMarkdown(result)) && ok;
    if (internalErrors > 0) return EXIT_INTERNAL_FAULT;
    return ok && failed == 0 ? 0 : 1;
}

}  // namespace

int RunCompare(const CompareOptions& o) {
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
        const int status = ReadEarlierPairs(o, &comparison, &levels, &tables, &earlier);
        if (status != 0) return status;
    }
    std::string error;
    JsonlAppender pairs;
    if (!o.jsonlPath.empty() && !pairs.Open(o.jsonlPath, &error)) {
        Fail(error);
        return 1;
    }
    auto flownBefore = [&](uint64_t position) { return earlier.current.Contains(position + 1); };
    uint64_t toFly = 0;
    for (uint64_t i = 0; i < total; ++i) toFly += !flownBefore(i);
    if (o.resume) {
        BatchOptions shown;
        shown.jsonlPath = o.jsonlPath;
        SayResume(shown, earlier, total, toFly, info);
    }
    // Each flight is flown by A and then B as neighbouring jobs, so only the
    // flights in progress wait here for their other half.
    std::unordered_map<uint64_t, json> firstHalf;
    ScenarioHashes hashes(o.plan.timeLimit);
    ProgressLine progress(2 * toFly, o.progress);
    const auto now = [started] { return SecondsSince(started); };
    uint64_t index = 0;
    bool writeFailed = false;
    auto next = [&](FlightJob* job) {
        while (!writeFailed && index < 2 * total) {
            const uint64_t id = index++;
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
        const std::string scenarioSha =
            report.contains("scenario_sha256") && IsSha256Hex(report["scenario_sha256"])
                ? report["scenario_sha256"].get<std::string>()
                : hashes.Of(job);
        json record =
            MakeRecord(job, JobKey(job, o.plan.timeLimit, scenarioSha, o.plugins[side].sha256),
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
        json& a = side == 0 ? record : other->second;
        json& b = side == 0 ? other->second : record;
        comparison.Add(id / 2, job.Label(), a, b);
        if (!levels.empty()) levels[job.level].Add(id / 2, job.Label(), a, b);
        const json pair =
            MakePairRecord(ValidUtf8(job.Label()), PairKey(a["key"], o.plugins[1].sha256), a, b);
        tables.AddFlight(pair["a"]);
        tables.AddFlight(pair["b"]);
        if (pairs.IsOpen() && !writeFailed && !pairs.Append(pair)) {
            Fail(o.jsonlPath + ": cannot write: " + std::strerror(errno));
            writeFailed = true;
        }
        firstHalf.erase(other);
    };
    const unsigned workers =
        static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(o.workers, 2 * toFly)));
    const int stopped =
        FlyOnWorkers(workers, o.wallLimit, next, done, [&] { progress.Tick(now()); });
    progress.Clear();  // before anything else is printed
    if (stopped) {
        std::cerr << "lander-sim: compare stopped by signal " << stopped << "; every worker ended"
                  << (pairs.IsOpen() && o.jsonlPath != "-"
                          ? "; the pairs it finished are in " + EscapeControls(o.jsonlPath) +
                                ", and --resume completes the run"
                          : "")
                  << "\n";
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
    if (!NoConditions(ApplyOverrides({}, o.plan.overrides)))
        result["conditions"] = ConditionsToJson(ApplyOverrides({}, o.plan.overrides));
    if (!levels.empty()) {
        std::vector<json> perLevel;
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
    return ok && failed == 0 ? 0 : 1;
}

#endif  // !_WIN32

namespace {

// What of a record a comparison uses, so one side of a large batch fits in
// memory: everything but the pad, rules, final state and identities' detail.
json PairDigest(const json& r) {
    json d;
    for (const char* key :
         {"job", "key", "scenario", "seed", "generator", "kind", "outcome", "reason", "failure",
          "time", "error", "cause", "ai_name", "scenario_sha256", "tick_timing", "lander_sim"})
        if (r.contains(key)) d[key] = r[key];
    if (r.contains("touchdown"))
        d["touchdown"] =
            r["touchdown"].is_object() ? json{{"speed", r["touchdown"]["speed"]}} : json(nullptr);
    if (r.contains("plugin")) d["plugin"] = r["plugin"];
    return d;
}

// The key of a job whatever build flew it.
std::string KeyWithoutPlugin(const std::string& key) {
    const size_t plugin = key.rfind(" plugin ");
    return plugin == std::string::npos ? key : key.substr(0, plugin);
}

}  // namespace

int CompareRecords(const std::string& fileA, const std::string& fileB, const std::string& jsonPath,
                   const TableOptions& options) {
    const bool stdoutTaken =
        jsonPath == "-" || options.csvPath == "-" || options.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    if (fileA == "-" && fileB == "-") {
        Fail("compare --records: stdin ('-') can be read only once");
        return 2;
    }
    Tables tables(options);
    if (!tables.Open()) return 1;
    // Side A by job, in file order; a job's later record replaces an error.
    std::unordered_map<std::string, std::pair<uint64_t, json>> sideA;
    uint64_t order = 0;
    std::string error;
    auto isRecord = [](const json& r) {
        const std::string problem = RecordProblem(r);
        return problem.empty() ? problem : "not a lander-sim flight record: " + problem;
    };
    bool read = ReadJsonl(
        fileA,
        [&](const json& r, size_t) {
            const std::string problem = isRecord(r);
            if (!problem.empty()) return problem;
            auto& slot = sideA[KeyWithoutPlugin(r["key"])];
            if (slot.second.is_null() || slot.second.contains("error"))
                slot = {order++, PairDigest(r)};
            return std::string();
        },
        &error);
    if (!read) {
        Fail(error);
        return 2;
    }
    std::map<uint64_t, std::pair<json, json>> pairs;  // in A's order
    uint64_t onlyB = 0;
    read = ReadJsonl(
        fileB,
        [&](const json& r, size_t) {
            const std::string problem = isRecord(r);
            if (!problem.empty()) return problem;
            const auto a = sideA.find(KeyWithoutPlugin(r["key"]));
            if (a == sideA.end()) {
                ++onlyB;
                return std::string();
            }
            auto& pair = pairs[a->second.first];
            if (pair.second.is_null() || pair.second.contains("error"))
                pair = {a->second.second, PairDigest(r)};
            return std::string();
        },
        &error);
    if (!read) {
        Fail(error);
        return 2;
    }
    if (pairs.empty()) {
        Fail(fileA + " and " + fileB +
             ": no job in common (the same scenario hash, seed, generator and time limit)");
        return 2;
    }
    if (sideA.size() > pairs.size() || onlyB > 0)
        std::cerr << "lander-sim: warning: " << sideA.size() - pairs.size() << " jobs only in "
                  << EscapeControls(fileA) << " and " << onlyB << " only in "
                  << EscapeControls(fileB) << " are left out of the pairs\n";
    // The lists in job order, whatever order the batches finished in.
    std::vector<const std::pair<json, json>*> ordered;
    for (const auto& p : pairs) ordered.push_back(&p.second);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* x, const auto* y) {
        return JobOrder(x->first["job"], y->first["job"]);
    });
    PairedComparison comparison(options.by);
    for (size_t i = 0; i < ordered.size(); ++i) {
        const auto* p = ordered[i];
        comparison.Add(i, p->first["job"], p->first, p->second);
        tables.AddFlight(p->first);
        tables.AddFlight(p->second);
    }
    json result = comparison.Json();
    const auto& first = *ordered.front();
    for (const char* side : {"a", "b"}) {
        json& s = result[side];
        const json& record = std::string(side) == "a" ? first.first : first.second;
        s["plugin"] = record.value("plugin", json{{"path", ""}, {"size", 0}, {"sha256", ""}});
        s["ai_name"] = s["plugins"].empty() ? json("") : s["plugins"][0]["ai_name"];
    }
    result["flights"] = pairs.size();
    result["records"] = {fileA, fileB};
    result["lander_sim"] = SimIdentityJson();
    info << ComparisonText(result);
    bool ok = true;
    if (!jsonPath.empty()) ok = WriteJsonOutput(jsonPath, {{"comparison", result}}, info);
    ok = tables.Finish(result, "", {}, info, ComparisonMarkdown(result)) && ok;
    return ok ? 0 : 1;
}

namespace {

// Where a job goes in the comparison's lists: seeds by number, after the
// scenarios in the order they first appear, as compare lists its plan.
uint64_t ListOrder(const std::string& job, uint64_t* scenariosSeen) {
    constexpr uint64_t SEEDS = 1ull << 40;
    if (job.compare(0, 5, "seed ") == 0 && job.size() > 5 && job.size() <= 15 &&
        job.find_first_not_of("0123456789", 5) == std::string::npos)
        return SEEDS + std::stoull(job.substr(5));
    return (*scenariosSeen)++;
}

// summarize of paired records (compare --jsonl, its shards): the comparison
// they make together, as one compare over their flights prints it.
int SummarizePairs(const std::vector<std::string>& files, const std::string& jsonPath,
                   const TableOptions& options, std::ostream& info) {
    PairedComparison comparison(options.by);
    Tables tables(options);
    if (!tables.Open()) return 1;
    KeySet seen;
    uint64_t scenarios = 0, duplicates = 0;
    json first;
    for (const std::string& file : files) {
        std::string error;
        const bool read = ReadJsonl(
            file,
            [&](const json& pair, size_t) {
                if (!IsPairRecord(pair))
                    return std::string(
                        "a flight record among paired records: summarize "
                        "either batches' records or compare's pairs");
                const std::string problem = PairRecordProblem(pair);
                if (!problem.empty()) return "not a lander-sim paired record: " + problem;
                if (!seen.Insert(KeyHash(pair["key"]))) {
                    ++duplicates;
                    return std::string();
                }
                if (first.is_null()) first = pair;
                comparison.AddPair(ListOrder(pair["job"], &scenarios), pair);
                tables.AddFlight(pair["a"]);
                tables.AddFlight(pair["b"]);
                return std::string();
            },
            &error);
        if (!read) {
            Fail(error);
            return 2;
        }
    }
    json result = comparison.Json();
    for (const char* side : {"a", "b"}) {
        json& s = result[side];
        s["plugin"] = first.is_null() ? json{{"path", ""}, {"size", 0}, {"sha256", ""}}
                                      : first[side].value("plugin", json::object());
        s["ai_name"] = s["plugins"].empty() ? json("") : s["plugins"][0]["ai_name"];
    }
    result["files"] = files.size();
    result["duplicates"] = duplicates;
    result["lander_sim"] = SimIdentityJson();
    info << ComparisonText(result);
    if (duplicates)
        info << "duplicates       " << duplicates << " pairs already counted, ignored\n";
    if (!jsonPath.empty() && !WriteJsonOutput(jsonPath, {{"comparison", result}}, info)) return 1;
    return tables.Finish(result, "", {}, info, ComparisonMarkdown(result)) ? 0 : 1;
}

// Whether the first record of the first file is a paired one; false for an
// empty or unreadable file (the reader then says what is wrong) and stdin.
bool HoldsPairs(const std::string& file) {
    if (file == "-") return false;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        try {
            return IsPairRecord(json::parse(line));
        } catch (const json::exception&) {
            return false;
        }
    }
    return false;
}

}  // namespace

int Summarize(const std::vector<std::string>& files, const std::string& jsonPath,
              const TableOptions& options) {
    const bool stdoutTaken =
        jsonPath == "-" || options.csvPath == "-" || options.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    if (!files.empty() && HoldsPairs(files[0]))
        return SummarizePairs(files, jsonPath, options, info);
    SummaryBuilder builder(options.by);
    Tables tables(options);
    if (!tables.Open()) return 1;
    uint64_t count = 0;
    for (const std::string& file : files) {
        const bool read = ReadRecords(file, &builder, &count, [&](const json& r, bool counted) {
            if (counted) tables.AddFlight(r);
        });
        if (!read) return 2;
    }
    json summary = builder.Json();
    summary["files"] = static_cast<int>(files.size());
    info << SummaryText(summary);
    WarnOfMixedHosts(summary);
    if (!jsonPath.empty() && !WriteJsonOutput(jsonPath, {{"summary", summary}}, info)) return 1;
    if (!tables.Finish(summary, "lander-sim summarize", builder.ErrorRecords(), info)) return 1;
    return tables.Gate(summary);
}

}  // namespace sim
