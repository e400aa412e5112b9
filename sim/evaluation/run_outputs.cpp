#include "evaluation/run_outputs.h"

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
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/jsonl.h"
#include "evaluation/run_outputs.h"

namespace sim {

using nlohmann::json;

void Fail(const std::string& message) {
    std::cerr << "lander-sim: error: " << EscapeControls(message) << "\n";
}

// Writes a JSON document to a file in one piece, or to stdout for "-".
bool WriteJsonOutput(const std::string& path, const json& doc, std::ostream& info) {
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    if (path == "-") {
        std::cout << text << std::flush;
        return true;
    }
    std::string error;
    if (!WriteOutputs({{path, text}}, &error)) {
        Fail(error);
        return false;
    }
    info << "summary          " << EscapeControls(path) << "\n";
    return true;
}

// Adds every record of `path` to `builder` (and hands it to `also`, if
// given, with whether the builder counted it as a flight); false (reported)
// on a bad file. Records that mix two versions of a job's scenario are
// warned about by file and line.
// A record of another lander-sim version than those before it, by file and line.
void WarnOfAnotherHost(const std::string& path, size_t line, const FlightRecord& record) {
    std::cerr << "lander-sim: warning: " << EscapeControls(path) << ":" << line
              << ": a record of another lander-sim version ("
              << EscapeControls(record.host ? record.host->asWritten.dump() : "null")
              << ") than the records before it\n";
}

bool ReadRecords(const std::string& path, SummaryBuilder* builder, uint64_t* count,
                 const std::function<void(const FlightRecord&, bool counted)>& also) {
    std::string error;
    bool partial = false;
    uint64_t mixed = 0;
    const bool ok = ReadJsonl(
        path,
        [&](const json& line, size_t at) {
            FlightRecord record;
            std::string problem;
            if (!ReadFlightRecordLine(line, &record, &problem)) return problem;
            const SummaryBuilder::Added added = builder->Add(record);
            if (added.mixedScenario && ++mixed <= 3)
                std::cerr << "lander-sim: warning: " << EscapeControls(path) << ":" << at
                          << ": job " << EscapeControls(record.job)
                          << " was counted before with another scenario hash; both count\n";
            if (added.anotherHost) WarnOfAnotherHost(path, at, record);
            if (also) also(record, added.counted);
            ++*count;
            return std::string();
        },
        &error, &partial);
    if (!ok) {
        Fail(error);
        return false;
    }
    if (mixed > 3)
        std::cerr << "lander-sim: warning: " << EscapeControls(path) << ": " << mixed - 3
                  << " more jobs with another scenario hash than counted before\n";
    if (partial)
        std::cerr << "lander-sim: warning: " << path
                  << ": the last line is cut short (an interrupted run?) and is left out\n";
    return true;
}

// Records of more than one lander-sim build are worth a word: a change of
// the host can change what a job means.
void WarnOfMixedHosts(const json& summary) {
    if (summary["hosts"].size() <= 1) return;
    std::string versions;
    for (const json& h : summary["hosts"])
        versions += (versions.empty() ? "" : ", ") +
                    (h["version"].is_string() ? h["version"].get<std::string>() : "-") + " " +
                    (h["commit"].is_string() ? h["commit"].get<std::string>() : "-");
    std::cerr << "lander-sim: warning: records of " << summary["hosts"].size()
              << " lander-sim versions are mixed: " << EscapeControls(versions) << "\n";
}

// The plug-in a record names, or a blank one.
json PluginJsonOrBlank(const FlightRecord& record) {
    return record.plugin ? record.plugin->asWritten
                         : json{{"path", ""}, {"size", 0}, {"sha256", ""}};
}

// The plug-in a record names, or {}.
json PluginOrEmpty(const FlightRecord& record) {
    return record.plugin ? record.plugin->asWritten : json::object();
}

std::vector<std::string> BelowRate(const json& summary, double rate) {
    std::vector<std::string> below;
    auto check = [&](const std::string& name, const json& g) {
        const json& r = g["landing_rate"];
        // A group with no flight flown has no rate, and a gate cannot pass it.
        if (!r.is_number() || 100.0 * r.get<double>() < rate) {
            char buf[32];
            std::snprintf(buf, sizeof buf, r.is_number() ? "%.1f %%" : "-",
                          r.is_number() ? 100.0 * r.get<double>() : 0.0);
            below.push_back(name + " " + buf);
        }
    };
    if (summary.contains("groups")) {
        for (const json& g : summary["groups"])
            check(summary["by"].get<std::string>() + " " + g["group"].get<std::string>(), g);
    } else {
        check("total", summary);
    }
    return below;
}

}  // namespace sim
