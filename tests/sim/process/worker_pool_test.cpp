// The worker pool on its own, with shell one-liners as workers: a report on
// fd 3 (and noise on stdout that must not reach it), a worker that outlives
// its limit (and leaves a child behind in a session of its own), one that
// fails, one killed by a signal, one that says nothing, one that cannot be
// started.
#include "process/worker_pool.h"

#include <gtest/gtest.h>

#include <map>

#include "sim_process_support.h"

namespace sim {
namespace {

WorkerJob Shell(const std::string& label, const std::string& script) {
    return {{"/bin/sh", "-c", script}, label};
}

TEST(WorkerPool, EachJobEndsWithItsReportOrItsCause) {
    const std::vector<WorkerJob> jobs = {
        Shell("reports", "echo noise; echo '{\"ok\": 1}' >&3"),
        Shell("hangs", "setsid sleep 30 & sleep 30"),
        Shell("fails", "exit 3"),
        Shell("killed", "kill -SEGV $$"),
        Shell("silent", "exit 0"),
        {{"/nonexistent/worker"}, "missing"},
    };
    test::AdoptOrphans();
    WorkerPoolOptions options;
    options.workers = 3;
    options.wallSeconds = 1;
    std::map<std::string, WorkerOutcome> outcomes;
    const auto started = std::chrono::steady_clock::now();
    const int stopped = RunWorkerPool(jobs, options, [&](size_t i, const WorkerOutcome& o) {
        EXPECT_EQ(outcomes.count(jobs[i].label), 0u) << "one call per job";
        outcomes[jobs[i].label] = o;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(stopped, 0);
    ASSERT_EQ(outcomes.size(), jobs.size());
    EXPECT_TRUE(outcomes["reports"].reported);
    EXPECT_EQ(outcomes["reports"].report, "{\"ok\": 1}\n") << "stdout is not the report channel";
    EXPECT_EQ(outcomes["hangs"].kind, "time_limit");
    EXPECT_EQ(outcomes["fails"].kind, "exit");
    EXPECT_NE(outcomes["fails"].cause.find("status 3"), std::string::npos);
    EXPECT_EQ(outcomes["killed"].kind, "signal");
    EXPECT_NE(outcomes["killed"].cause.find("signal 11"), std::string::npos);
    EXPECT_EQ(outcomes["silent"].kind, "no_report");
    // posix_spawn reports a missing program as the child's exit 127 on glibc.
    EXPECT_FALSE(outcomes["missing"].reported);
    EXPECT_LT(seconds, 10.0);
    // The hanging worker's child, out of its process group, was ended too.
    EXPECT_EQ(test::LeftoverProcesses(), 0);
}

}  // namespace
}  // namespace sim
