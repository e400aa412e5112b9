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

    void AddFlown(uint64_t position, const FlightRecord& record) {
        const bool replayed = !record.IsError() && (o_.htmlAll || !record.Landed());
        Add(position, record, replayed);
    }

    // A record read back from the file on --resume, at its place in the plan
    // if it has one: its replay is linked if an earlier run wrote one.
    void AddEarlier(const FlightRecord& record, bool planned, uint64_t position) {
        if (!planned) position = o_.plan.Count() + unplanned_++;
        std::error_code ec;
        Add(position, record,
            std::filesystem::exists(o_.htmlDir + "/" + ReplayFileName(record.job, position), ec));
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
    void Add(uint64_t position, const FlightRecord& r, bool replayed) {
        json d = IndexDigestJson(r);
        if (replayed) d["replay"] = ReplayFileName(r.job, position);
        // Kept as the page's text, not as a tree: a few hundred bytes a
        // flight rather than kilobytes. A retried flight replaces its
        // earlier error.
        digests_[position] = JsonForScript(d);
    }

    const BatchOptions& o_;
    std::map<uint64_t, std::string> digests_;  ///< by position in the plan, as the page's text
    uint64_t unplanned_ = 0;
};

// --resume: the records of the earlier runs, without a line a kill cut short.
// A record of a planned job by this build whose scenario hash is not the
// one the job has now (its scenario file was edited, its generator changed,
// or it predates scenario hashes) is stale: left out, removed from the file,
// and its job flown again. 0, or the exit status to end with.
int ReadEarlierRecords(const BatchOptions& o, SummaryBuilder* builder, IndexPage* index,
                       Tables* tables, SweepTable* sweep, Earlier* earlier) {
    ScenarioHashes hashes(o.plan.timeLimit);
    return ReadForResume(o.jsonlPath, earlier, [&](const json& doc, size_t line) {
        FlightRecord record;
        std::string problem;
        if (!ReadFlightRecordLine(doc, &record, &problem)) return problem;
        ++earlier->records;
        uint64_t position = 0;
        const bool planned = PlanPosition(o.plan, record, o.plugin.sha256, &position);
        if (planned && !record.IsError()) {
            const BatchJob job = o.plan.At(position);
            if (!TrustedSeedRecord(record, job) &&
                record.key != JobKey(job, o.plan.timeLimit, hashes.Of(job), o.plugin.sha256)) {
                earlier->staleLines.push_back(line);
                ++(record.scenarioSha256 ? earlier->changed : earlier->unhashed);
                return std::string();
            }
            earlier->current.Insert(KeyHash(JobBaseKey(job, o.plan.timeLimit, o.plugin.sha256)));
        }
        const SummaryBuilder::Added added = builder->Add(record);
        if (added.counted) tables->AddFlight(record);
        if (added.anotherHost) WarnOfAnotherHost(o.jsonlPath, line, record);
        if (index->Enabled()) index->AddEarlier(record, planned, position);
        if (sweep && planned) sweep->Add(position, record);
        return std::string();
    });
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
        const FlightRecord record =
            FinishedRecord(job, o.plan.timeLimit, std::move(report), o.plugin, &hashes, true);
        if (IsInternalError(record)) ++internalErrors;
        if (record.IsError())
            progress.Say("lander-sim: error: " + EscapeControls(record.job) + ": " +
                             EscapeControls(*record.error),
                         now());
        if (records->IsOpen() && !writeFailed && !records->Append(FlightRecordJson(record))) {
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
    if (stopped)
        EndStoppedRun("batch", stopped, "flights", records->IsOpen() && o.jsonlPath != "-",
                      o.jsonlPath);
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

}  // namespace sim

#endif  // !_WIN32
