/*
 * Flies a list of jobs as separate worker processes of this same executable and condenses their
 * JSON reports into statistics. RunBatch builds one command line per job and hands them to the
 * pool, whose callback stores each outcome at the job's own index, so jobs, reports and replay
 * names line up in whatever order flights finish. The summary, the JSON document and the index
 * page are made after the pool has ended. A failed job stays in the list as an error object and
 * makes the exit status 1.
 */
#include "batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "batch_index.h"
#include "child_process.h"
#include "output_files.h"
#include "platform.h"
#include "report.h"
#include "text_safety.h"
#include "worker_pool.h"

namespace sim {

namespace {

// Path of the running program, from Linux's /proc link. readlink writes no terminating zero, so
// the string is built from the returned length. A failure gives an empty string, which RunBatch
// reports before any worker starts.
std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// This executable on one job, reporting on the pool's channel. The worker
// enforces the flight's wall-clock limit itself, so that it can name the
// step; the pool's own limit, a little longer, catches a worker that hangs
// outside the flight.
WorkerJob WorkerCommand(const std::string& self, const BatchOptions& o, const BatchJob& j,
                        size_t index) {
    WorkerJob w;
    w.argv = {self,
              "--plugin",
              o.pluginPath,
              "--report-fd",
              std::to_string(WORKER_REPORT_FD),
              "--wall-limit",
              std::to_string(o.wallLimit)};
    // A negative seed, the default, marks a scenario job; 0 is a real seed.
    if (j.seed >= 0) {
        w.argv.insert(w.argv.end(), {"--seed", std::to_string(j.seed), "--generator", o.generator});
    } else {
        w.argv.insert(w.argv.end(), {"--scenario", j.scenario});
    }
    if (!o.htmlDir.empty()) {
        // WriteIndex builds its link from the same label and index; the two calls must stay in
        // step or the page links to the wrong name.
        w.argv.insert(w.argv.end(), {"--html", o.htmlDir + "/" + ReplayFileName(j.Label(), index)});
        if (!o.htmlAll) w.argv.push_back("--html-unless-landed");
    }
    w.label = j.Label();
    return w;
}

// The flight's report, or an object with "error" (what went wrong, one
// line), "cause" and "step" (null when not in a Tick).
nlohmann::json JobReport(const BatchJob& job, const WorkerOutcome& outcome) {
    nlohmann::json report;
    if (outcome.reported) {
        try {
            report = nlohmann::json::parse(outcome.report);
        } catch (const nlohmann::json::exception&) {
            // Text that does not parse becomes null and so gets the same no_report error as valid
            // JSON of another kind, such as an array.
            report = nullptr;
        }
        if (!report.is_object())
            report = {{"error", "the worker's report is not a JSON object"},
                      {"cause", "no_report"},
                      {"step", nullptr}};
    } else {
        report = {{"error", outcome.cause}, {"cause", outcome.kind}, {"step", nullptr}};
    }
    // A file name may hold any bytes; JSON holds UTF-8 only.
    if (report.contains("error")) report["scenario"] = ValidUtf8(job.Label());
    if (job.seed >= 0) report["seed"] = job.seed;
    report["job"] = ValidUtf8(job.Label());
    return report;
}

// The folder itself may exist already; its replays/ is made if missing.
bool MakeIndexFolders(const std::string& dir) {
    // The parent comes first because mkdir makes one level only; the folders above dir must
    // already exist.
    for (const std::string& d : {dir, dir + "/replays"}) {
        if (mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
            std::cerr << "lander-sim: error: " << EscapeControls(d)
                      << ": cannot create the folder: " << std::strerror(errno) << "\n";
            return false;
        }
    }
    return true;
}

// Takes the reports by value: the replay links go into this copy and stay out of the caller's
// list.
bool WriteIndex(const BatchOptions& o, const nlohmann::json& summary,
                std::vector<nlohmann::json> reports) {
    for (size_t i = 0; i < reports.size(); ++i) {
        nlohmann::json& r = reports[i];
        // Mirrors the options WorkerCommand passes: a failed job gets no link, and a landed flight
        // gets one only with htmlAll.
        const bool replayed =
            !r.contains("error") && (o.htmlAll || r.value("outcome", "") != "landed");
        if (replayed) r["replay"] = ReplayFileName(o.jobs[i].Label(), i);
    }
    std::string error;
    const std::string path = o.htmlDir + "/index.html";
    if (!WriteOutputs({{path, RenderFlightIndexHtml("lander-sim batch", summary, reports)}},
                      &error)) {
        std::cerr << "lander-sim: error: " << EscapeControls(error) << "\n";
        return false;
    }
    return true;
}

// Sorts its own copy of v. With five values, p = 0.5 gives ceil(2.5) = 3, the third smallest; an
// empty v gives NAN.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest value with at least p of the values at or below it.
    size_t rank = static_cast<size_t>(std::ceil(p * v.size()));
    // p = 0 would give rank 0, and subtracting 1 from that unsigned value would wrap around.
    rank = std::max<size_t>(rank, 1);
    return v[std::min(rank, v.size()) - 1];
}

// JSON has no NaN or infinity, so the NAN of an empty list is stored as null; BatchSummaryText
// turns it back into NAN for printing.
nlohmann::json Number(double d) {
    return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
}

}  // namespace

// Failed jobs count in the landing rate but not in the mean flight time: with 10 reports, 2 of
// them errors and 4 landed, the rate is 0.4 and the mean is taken over 8 flights.
nlohmann::json BatchSummary(const std::vector<nlohmann::json>& reports, double wallSeconds,
                            unsigned workers) {
    int landed = 0, crashed = 0, out = 0, timeout = 0, errors = 0;
    std::vector<double> touchSpeeds, landSpeeds;
    double timeSum = 0;
    int flown = 0;
    for (const auto& r : reports) {
        if (r.contains("error")) {
            ++errors;
            continue;
        }
        ++flown;
        const std::string o = r.value("outcome", "");
        // Each comparison adds 0 or 1. An outcome other than these four raises no counter here but
        // still counts as flown.
        landed += o == "landed";
        crashed += o == "crashed";
        out += o == "out_of_bounds";
        timeout += o == "timeout";
        timeSum += r.value("time", 0.0);
        // A report without an error must have this key, because operator[] on a const object does
        // not allow a missing one. A value that is no object, such as null, adds no speed.
        if (r["touchdown"].is_object()) {
            const double speed = r["touchdown"].value("speed", 0.0);
            touchSpeeds.push_back(speed);
            if (o == "landed") landSpeeds.push_back(speed);
        }
    }
    auto percentiles = [](const std::vector<double>& v) {
        return nlohmann::json{{"count", v.size()},
                              {"p10", Number(Percentile(v, 0.10))},
                              {"p50", Number(Percentile(v, 0.50))},
                              {"p90", Number(Percentile(v, 0.90))},
                              {"max", Number(Percentile(v, 1.0))}};
    };
    // With no reports at all the rate is 0.0 rather than a division by zero, and the mean becomes
    // null.
    const int total = static_cast<int>(reports.size());
    return {{"flights", total},
            {"landed", landed},
            {"crashed", crashed},
            {"out_of_bounds", out},
            {"timeout", timeout},
            {"errors", errors},
            {"landing_rate", total ? static_cast<double>(landed) / total : 0.0},
            {"touchdown_speed", percentiles(touchSpeeds)},
            {"landing_speed", percentiles(landSpeeds)},
            {"mean_flight_time", Number(flown ? timeSum / flown : NAN)},
            {"wall_seconds", wallSeconds},
            {"workers", workers}};
}

// Expects the object BatchSummary returns: the keys are read from a const object without a check
// that they exist.
std::string BatchSummaryText(const nlohmann::json& s) {
    std::string out;
    auto line = [&out](const char* fmt, auto... args) { AppendLine(out, fmt, args...); };
    auto num = [](const nlohmann::json& v) { return v.is_number() ? v.get<double>() : NAN; };
    const int flights = s["flights"];
    line("flights          %d (%u workers, %.1f s wall)", flights, s["workers"].get<unsigned>(),
         s["wall_seconds"].get<double>());
    line("landing rate     %.1f %% (%d landed)", 100.0 * s["landing_rate"].get<double>(),
         s["landed"].get<int>());
    line("crashed          %d", s["crashed"].get<int>());
    line("out of bounds    %d", s["out_of_bounds"].get<int>());
    line("timeout          %d", s["timeout"].get<int>());
    if (s["errors"].get<int>() > 0) line("errors           %d", s["errors"].get<int>());
    for (const char* key : {"touchdown_speed", "landing_speed"}) {
        const auto& p = s[key];
        line("%-16s n=%d  p10 %.3f  p50 %.3f  p90 %.3f  max %.3f",
             std::string(key) == "touchdown_speed" ? "touchdown speed" : "landing speed",
             p["count"].get<int>(), num(p["p10"]), num(p["p50"]), num(p["p90"]), num(p["max"]));
    }
    line("mean flight time %.3f", num(s["mean_flight_time"]));
    return out;
}

int RunBatch(const BatchOptions& o) {
    const std::string self = SelfPath();
    if (self.empty()) {
        std::cerr << "lander-sim: error: cannot find this executable to start workers\n";
        return 1;
    }
    // The folders must exist before the pool starts, since the workers are given replay paths
    // inside them.
    if (!o.htmlDir.empty() && !MakeIndexFolders(o.htmlDir)) return 1;
    const auto started = std::chrono::steady_clock::now();
    const bool progress = StderrIsTerminal();
    // Sized in advance so that the callback can assign by job index.
    std::vector<nlohmann::json> reports(o.jobs.size());
    std::vector<WorkerJob> commands;
    for (size_t i = 0; i < o.jobs.size(); ++i)
        commands.push_back(WorkerCommand(self, o, o.jobs[i], i));
    WorkerPoolOptions pool;
    // No more workers than jobs, and at least one: 8 workers for 3 jobs become 3, and an empty job
    // list still gives 1.
    pool.workers =
        std::max(1u, std::min<unsigned>(o.workers, static_cast<unsigned>(o.jobs.size())));
    // With the default limit of 60 the worker's own limit is 60 seconds and the pool's is 70.
    pool.wallSeconds = o.wallLimit + 10.0;
    const unsigned workers = pool.workers;
    size_t done = 0;
    const int stopped = RunWorkerPool(commands, pool, [&](size_t i, const WorkerOutcome& outcome) {
        reports[i] = JobReport(o.jobs[i], outcome);
        ++done;
        // Returns to the line start and erases the progress text, so that an error message does
        // not run on from it.
        if (progress) std::fprintf(stderr, "\r\033[K");
        if (reports[i].contains("error"))
            std::cerr << "lander-sim: error: " << EscapeControls(o.jobs[i].Label()) << ": "
                      << EscapeControls(reports[i]["error"].get<std::string>()) << "\n";
        if (progress) {
            std::fprintf(stderr, "\r%zu/%zu flights", done, o.jobs.size());
            std::fflush(stderr);
        }
    });
    // A nonzero result is the number of the signal that stopped the pool. Entries of reports may
    // then still be null, so no statistics are made from them.
    if (stopped) {
        if (progress) std::fprintf(stderr, "\r\033[K");
        std::cerr << "lander-sim: batch stopped by signal " << stopped << " after " << done
                  << " of " << o.jobs.size() << " flights; every worker ended, nothing written\n";
        DieOfStopSignal(stopped);
    }
    if (progress) std::fprintf(stderr, "\r\033[K");
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const nlohmann::json summary = BatchSummary(reports, wall, workers);
    // When the JSON goes to stdout the readable text moves to stderr, so that stdout holds nothing
    // but the document.
    std::ostream& info = o.jsonPath == "-" ? std::cerr : std::cout;
    info << BatchSummaryText(summary);
    if (!o.jsonPath.empty()) {
        nlohmann::json doc = {{"summary", summary}, {"flights", reports}};
        const std::string text = doc.dump(2) + "\n";
        if (o.jsonPath == "-") {
            std::cout << text;
        } else {
            std::string error;
            if (!WriteOutputs({{o.jsonPath, text}}, &error)) {
                std::cerr << "lander-sim: error: " << error << "\n";
                return 1;
            }
            info << "report           " << o.jsonPath << "\n";
        }
    }
    if (!o.htmlDir.empty()) {
        if (!WriteIndex(o, summary, reports)) return 1;
        info << "index            " << EscapeControls(o.htmlDir) << "/index.html\n";
    }
    // Only failed jobs make the status 1; a batch in which every flight crashes still returns 0.
    return summary["errors"].get<int>() > 0 ? 1 : 0;
}

}  // namespace sim
