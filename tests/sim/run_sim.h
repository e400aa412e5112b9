// Runs the built lander-sim as a user would, with its stdout and stderr
// caught in files of the test's own temporary directory.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace sim_test {

struct SimRun {
    int status = -1;  ///< exit status, -1 when killed
    std::string out, err;
};

/// `args` go to the shell as they are (quote what needs it).
inline SimRun RunSim(const TempDir& dir, const std::string& args) {
    const std::string out = dir / "run.stdout", err = dir / "run.stderr";
    const std::string cmd =
        std::string(LANDER_SIM_PATH) + " " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

/// A summary, report or record without what differs between runs of the
/// same flights: the wall time of the run and of the plug-in's Ticks.
inline nlohmann::json RunFree(nlohmann::json summary) {
    for (const char* key : {"wall_seconds", "workers", "files", "tick_timing"}) summary.erase(key);
    return summary;
}

}  // namespace sim_test
