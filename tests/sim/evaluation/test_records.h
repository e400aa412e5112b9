// Records built by hand for the tests of the statistics and comparisons: a
// flown flight and a job that could not be flown, as a batch writes them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sim_test {

using nlohmann::json;

inline json Flown(const std::string& job, const char* outcome, double time, double speed,
                  const char* sha = "aa") {
    json r = {{"job", job}, {"key", job + " plugin " + sha}, {"outcome", outcome}, {"time", time}};
    r["touchdown"] = speed < 0 ? json(nullptr) : json{{"speed", speed}};
    r["plugin"] = {{"sha256", sha}, {"path", "/p.so"}, {"size", 1}};
    return r;
}

inline json Error(const std::string& job, const char* cause) {
    return {{"job", job}, {"key", job + " plugin aa"}, {"error", cause}};
}

/// A flown record of a seed of the hard generator, of kind `kind`; a
/// touchdown speed below 0 is none.
inline json Record(const std::string& job, const char* kind, const char* outcome,
                   const char* reason, double time, double speed) {
    json r = {{"job", job},         {"key", job + " plugin aa"},
              {"outcome", outcome}, {"reason", reason},
              {"time", time},       {"generator", "hard"},
              {"kind", kind},       {"scenario", job + " " + kind}};
    r["touchdown"] = speed < 0 ? json(nullptr) : json{{"speed", speed}, {"vx", 0.5}};
    return r;
}

}  // namespace sim_test
