/*
 * Compares two finished batches from their JSONL records without flying anything. Side A is read
 * whole into a map keyed by job, then each record of side B looks up its partner there. The pairs
 * are sorted by job and fed to PairedComparison and the tables, and the result goes out as text,
 * JSON and tables.
 */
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

#include "base/identity.h"
#include "base/text_safety.h"
#include "evaluation/compare.h"
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/jsonl.h"
#include "evaluation/run_outputs.h"

namespace sim {

using nlohmann::json;

namespace {

// The key of a job whatever build flew it.
std::string KeyWithoutPlugin(const std::string& key) {
    // Searches from the end, so the same word earlier in the key does not cut it short. A key
    // without a plug-in part is used whole.
    const size_t plugin = key.rfind(" plugin ");
    return plugin == std::string::npos ? key : key.substr(0, plugin);
}

}  // namespace

// Returns 0 on success, 1 when an output cannot be opened or written, and 2 when the input cannot
// be read or paired.
int CompareRecords(const std::string& fileA, const std::string& fileB, const std::string& jsonPath,
                   const TableOptions& options) {
    // Once an output goes to stdout, the readable text moves to stderr so that the two do not mix.
    const bool stdoutTaken =
        jsonPath == "-" || options.csvPath == "-" || options.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    if (fileA == "-" && fileB == "-") {
        Fail("compare --records: stdin ('-') can be read only once");
        return 2;
    }
    Tables tables(options);
    if (!tables.Open()) return 1;
    // Side A by job, in file order; a job's later record replaces an error.
    std::unordered_map<std::string, std::pair<uint64_t, std::optional<FlightRecord>>> sideA;
    uint64_t order = 0;
    std::string error;
    bool read = ReadJsonl(
        fileA,
        [&](const json& doc, size_t) {
            FlightRecord r;
            std::string problem;
            if (!ReadFlightRecordLine(doc, &r, &problem)) return problem;
            auto& slot = sideA[KeyWithoutPlugin(r.key)];
            // The first good record of a job stays; only an error is replaced. Each assignment
            // takes a new order number, so no two jobs share one.
            if (!slot.second || slot.second->IsError()) slot = {order++, PairingDigest(r)};
            return std::string();
        },
        &error);
    if (!read) {
        Fail(error);
        return 2;
    }
    std::map<uint64_t, std::pair<FlightRecord, std::optional<FlightRecord>>> pairs;  // in A's order
    uint64_t onlyB = 0;
    read = ReadJsonl(
        fileB,
        [&](const json& doc, size_t) {
            FlightRecord r;
            std::string problem;
            if (!ReadFlightRecordLine(doc, &r, &problem)) return problem;
            const auto a = sideA.find(KeyWithoutPlugin(r.key));
            if (a == sideA.end()) {
                ++onlyB;
                return std::string();
            }
            // A new entry has no B record yet, so it is filled at once. A's optional holds a value
            // because its slot was set when it was created.
            auto& pair = pairs[a->second.first];
            if (!pair.second || pair.second->IsError())
                pair = {*a->second.second, PairingDigest(r)};
            return std::string();
        },
        &error);
    if (!read) {
        Fail(error);
        return 2;
    }
    if (pairs.empty()) {
        Fail(fileA + " and " + fileB +
             ": no job in common (the same scenario hash, seed, generator and time limit)");
        return 2;
    }
    // Each pair comes from an entry of side A, so the subtraction cannot wrap.
    if (sideA.size() > pairs.size() || onlyB > 0)
        std::cerr << "lander-sim: warning: " << sideA.size() - pairs.size() << " jobs only in "
                  << EscapeControls(fileA) << " and " << onlyB << " only in "
                  << EscapeControls(fileB) << " are left out of the pairs\n";
    // The lists in job order, whatever order the batches finished in.
    std::vector<const std::pair<FlightRecord, std::optional<FlightRecord>>*> ordered;
    // The pointers refer to entries of `pairs`, which must not lose any from here on.
    for (const auto& p : pairs) ordered.push_back(&p.second);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* x, const auto* y) {
        return JobOrder(x->first.job, y->first.job);
    });
    PairedComparison comparison(options.by);
    for (size_t i = 0; i < ordered.size(); ++i) {
        const auto* p = ordered[i];
        comparison.Add(i, p->first.job, p->first, *p->second);
        tables.AddFlight(p->first);
        tables.AddFlight(*p->second);
    }
    json result = comparison.Json();
    // There is a first pair because an empty set has returned above. Its records supply the
    // plug-in identity shown for each side.
    const auto& first = *ordered.front();
    for (const char* side : {"a", "b"}) {
        json& s = result[side];
        const FlightRecord& record = std::string(side) == "a" ? first.first : *first.second;
        s["plugin"] = PluginJsonOrBlank(record);
        s["ai_name"] = s["plugins"].empty() ? json("") : s["plugins"][0]["ai_name"];
    }
    result["flights"] = pairs.size();
    result["records"] = {fileA, fileB};
    result["lander_sim"] = SimIdentityJson();
    info << ComparisonText(result);
    bool ok = true;
    if (!jsonPath.empty()) ok = WriteJsonOutput(jsonPath, {{"comparison", result}}, info);
    // Finish stands before `ok` so that the tables are written even when the JSON output failed.
    ok = tables.Finish(result, "", {}, info, ComparisonMarkdown(result)) && ok;
    return ok ? 0 : 1;
}

}  // namespace sim
