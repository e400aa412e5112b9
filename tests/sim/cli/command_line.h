// The fixture the command line's tests share: lander-sim run as a user
// would, in a temporary folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "run_sim.h"

namespace sim_test {

/// The scripted pilot, as lander-sim's flag.
inline const std::string PILOT = std::string(" --plugin ") + TEST_PILOT_PATH;

class CommandLine : public ::testing::Test {
protected:
    SimRun Sim(const std::string& args) { return RunSim(dir_, args); }
    std::string Path(const std::string& name) const { return dir_ / name; }
    bool Exists(const std::string& name) const {
        return static_cast<bool>(std::ifstream(Path(name)));
    }

    TempDir dir_;
};

}  // namespace sim_test
