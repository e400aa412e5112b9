#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "platform.h"
#include "report.h"

extern char** environ;

namespace sim {

namespace {

struct Worker {
    size_t job = 0;
    pid_t pid = -1;
    int fd = -1;
    std::string output;
};

std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Starts `self` on one job with its stdout on a pipe; stderr is shared, so a
// worker's error message reaches the user as it is.
bool Start(const std::string& self, const BatchOptions& o, size_t job, Worker* w) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const BatchJob& j = o.jobs[job];
    std::vector<std::string> args{self, "--plugin", o.pluginPath, "--report-line"};
    if (j.seed >= 0) {
        args.insert(args.end(), {"--seed", std::to_string(j.seed), "--generator", o.generator});
    } else {
        args.insert(args.end(), {"--scenario", j.scenario});
    }
    if (!o.htmlDir.empty()) {
        args.insert(args.end(), {"--html", o.htmlDir + "/" + ReplayFileName(j.Label(), job)});
        if (!o.htmlAll) args.push_back("--html-unless-landed");
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    *w = Worker{job, pid, fds[0], {}};
    return true;
}

nlohmann::json Finish(Worker& w, const BatchJob& job) {
    close(w.fd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    nlohmann::json report;
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exited) {
        try {
            report = nlohmann::json::parse(w.output);
        } catch (const nlohmann::json::exception&) {
            report = nullptr;
        }
    }
    if (!report.is_object()) {
        std::string why =
            WIFSIGNALED(status) ? "worker killed by signal " + std::to_string(WTERMSIG(status))
            : exited            ? "worker printed no report"
                     : "worker exited with status " + std::to_string(WEXITSTATUS(status));
        report = {{"scenario", job.Label()}, {"error", why}};
    }
    if (job.seed >= 0) report["seed"] = job.seed;
    report["job"] = job.Label();
    return report;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest value with at least p of the values at or below it.
    size_t rank = static_cast<size_t>(std::ceil(p * v.size()));
    rank = std::max<size_t>(rank, 1);
    return v[std::min(rank, v.size()) - 1];
}

// The folder itself may exist already; its replays/ is made if missing.
bool MakeIndexFolders(const std::string& dir) {
    for (const std::string& d : {dir, dir + "/replays"}) {
        if (mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
            std::cerr << "lander-sim: error: " << d
                      << ": cannot create the folder: " << std::strerror(errno) << "\n";
            return false;
        }
    }
    return true;
}

bool WriteIndex(const BatchOptions& o, const nlohmann::json& summary,
                std::vector<nlohmann::json> reports) {
    for (size_t i = 0; i < reports.size(); ++i) {
        nlohmann::json& r = reports[i];
        const bool replayed =
            !r.contains("error") && (o.htmlAll || r.value("outcome", "") != "landed");
        if (replayed) r["replay"] = ReplayFileName(o.jobs[i].Label(), i);
    }
    std::string error;
    const std::string path = o.htmlDir + "/index.html";
    if (!WriteFileAtomically(path, RenderFlightIndexHtml("lander-sim batch", summary, reports),
                             &error)) {
        std::cerr << "lander-sim: error: " << error << "\n";
        return false;
    }
    return true;
}

nlohmann::json Number(double d) {
    return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
}

}  // namespace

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
        landed += o == "landed";
        crashed += o == "crashed";
        out += o == "out_of_bounds";
        timeout += o == "timeout";
        timeSum += r.value("time", 0.0);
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
    if (!o.htmlDir.empty() && !MakeIndexFolders(o.htmlDir)) return 1;
    const auto started = std::chrono::steady_clock::now();
    const bool progress = StderrIsTerminal();
    std::vector<nlohmann::json> reports(o.jobs.size());
    std::vector<Worker> running;
    size_t next = 0, done = 0;
    const unsigned workers =
        std::max(1u, std::min<unsigned>(o.workers, static_cast<unsigned>(o.jobs.size())));

    while (done < o.jobs.size()) {
        while (running.size() < workers && next < o.jobs.size()) {
            Worker w;
            if (!Start(self, o, next, &w)) {
                reports[next] = {
                    {"scenario", o.jobs[next].Label()},
                    {"job", o.jobs[next].Label()},
                    {"error", std::string("cannot start worker: ") + std::strerror(errno)}};
                ++done;
            } else {
                running.push_back(std::move(w));
            }
            ++next;
        }
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        for (const Worker& w : running) fds.push_back({w.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::cerr << "lander-sim: error: poll failed: " << std::strerror(errno) << "\n";
            return 1;
        }
        for (size_t i = fds.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = running[i];
            char buf[4096];
            const ssize_t n = read(w.fd, buf, sizeof buf);
            if (n > 0) {
                w.output.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            reports[w.job] = Finish(w, o.jobs[w.job]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            ++done;
            if (progress) {
                std::fprintf(stderr, "\r%zu/%zu flights", done, o.jobs.size());
                std::fflush(stderr);
            }
        }
    }
    if (progress) std::fprintf(stderr, "\r\033[K");
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const nlohmann::json summary = BatchSummary(reports, wall, workers);
    std::ostream& info = o.jsonPath == "-" ? std::cerr : std::cout;
    info << BatchSummaryText(summary);
    if (!o.jsonPath.empty()) {
        nlohmann::json doc = {{"summary", summary}, {"flights", reports}};
        const std::string text = doc.dump(2) + "\n";
        if (o.jsonPath == "-") {
            std::cout << text;
        } else {
            std::string error;
            if (!WriteFileAtomically(o.jsonPath, text, &error)) {
                std::cerr << "lander-sim: error: " << error << "\n";
                return 1;
            }
            info << "report           " << o.jsonPath << "\n";
        }
    }
    if (!o.htmlDir.empty()) {
        if (!WriteIndex(o, summary, reports)) return 1;
        info << "index            " << o.htmlDir << "/index.html\n";
    }
    return summary["errors"].get<int>() > 0 ? 1 : 0;
}

}  // namespace sim
