#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace sim {

namespace {

struct Worker {
    uint64_t id = 0;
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
bool Start(const std::string& self, const WorkerJob& job, Worker* w) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args{self};
    args.insert(args.end(), job.args.begin(), job.args.end());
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
        errno = rc;
        return false;
    }
    *w = Worker{job.id, pid, fds[0], {}};
    return true;
}

nlohmann::json Finish(Worker& w) {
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
        report = {{"error", why}};
    }
    return report;
}

}  // namespace

bool RunWorkers(unsigned workers, const NextWorkerJob& next, const WorkerJobDone& done,
                std::string* error) {
    const std::string self = SelfPath();
    if (self.empty()) {
        *error = "cannot find this executable to start workers";
        return false;
    }
    workers = std::max(1u, workers);
    std::vector<Worker> running;
    bool more = true;
    while (more || !running.empty()) {
        while (more && running.size() < workers) {
            WorkerJob job;
            if (!(more = next(&job))) break;
            Worker w;
            if (!Start(self, job, &w)) {
                done(job.id,
                     {{"error", std::string("cannot start worker: ") + std::strerror(errno)}});
            } else {
                running.push_back(std::move(w));
            }
        }
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        for (const Worker& w : running) fds.push_back({w.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            *error = std::string("poll failed: ") + std::strerror(errno);
            return false;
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
            const uint64_t id = w.id;
            nlohmann::json report = Finish(w);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(id, std::move(report));
        }
    }
    return true;
}

}  // namespace sim
