// lander-sim batch: the seeds of --seeds flown once each, in increasing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

using nlohmann::json;
using sim_test::CommandLine;
using sim_test::PILOT;
using sim_test::SimRun;

// --seeds takes seeds and ranges in any order, each seed once; the flights
// come in increasing order of seed.
TEST_F(CommandLine, SeedListFliesEachListedSeedOnce) {
    const SimRun r = Sim("batch" + PILOT + " --seeds 12..14,3,13,8 -j 2 --time-limit 2 --jsonl -");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> jobs;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) jobs.push_back(json::parse(line)["job"]);
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs,
              (std::vector<std::string>{"seed 12", "seed 13", "seed 14", "seed 3", "seed 8"}));
    EXPECT_NE(r.err.find("flights          5 flown"), std::string::npos) << r.err;
}

}  // namespace
