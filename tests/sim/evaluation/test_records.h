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

}  // namespace sim_test
