/*
 * Reads record files back and prints what they add up to, with optional JSON, CSV and Markdown
 * outputs. Summarize looks at the first record of the first file: paired records go to
 * SummarizePairs and a PairedComparison, other records through ReadRecords into a SummaryBuilder.
 * On both paths the tables are opened before reading, so rows stream out as records arrive, and
 * finished after the JSON is written. An input that cannot be read ends with 2, an output that
 * fails with 1.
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

// Where a job goes in the comparison's lists: seeds by number, after the
// scenarios in the order they first appear, as compare lists its plan.
uint64_t ListOrder(const std::string& job, uint64_t* scenariosSeen) {
    // Seeds start at 2^40, far above the scenario counter: "seed 7" gives 1099511627783, while the
    // first two scenarios give 0 and 1.
    constexpr uint64_t SEEDS = 1ull << 40;
    // At most ten digits pass (15 characters less the five of "seed "), so stoull cannot overflow.
    // Other names count as scenarios.
    if (job.compare(0, 5, "seed ") == 0 && job.size() > 5 && job.size() <= 15 &&
        job.find_first_not_of("0123456789", 5) == std::string::npos)
        return SEEDS + std::stoull(job.substr(5));
    // Counts up on each call, so the caller must drop repeated pairs first or a scenario would
    // take a second place.
    return (*scenariosSeen)++;
}

// summarize of paired records (compare --jsonl, its shards): the comparison
// they make together, as one compare over their flights prints it.
int SummarizePairs(const std::vector<std::string>& files, const std::string& jsonPath,
                   const TableOptions& options, std::ostream& info) {
    PairedComparison comparison(options.by);
    Tables tables(options);
    if (!tables.Open()) return 1;
    KeySet seen;
    uint64_t scenarios = 0, duplicates = 0;
    std::optional<PairRecord> first;
    for (const std::string& file : files) {
        std::string error;
        const bool read = ReadJsonl(
            file,
            [&](const json& doc, size_t) {
                if (!IsPairRecord(doc))
                    return std::string(
                        "a flight record among paired records: summarize "
                        "either batches' records or compare's pairs");
                PairRecord pair;
                std::string problem;
                if (!ReadPairRecordLine(doc, &pair, &problem)) return problem;
                // The first pair with a key wins. A repeat, as from overlapping shards, is only
                // counted: it reaches neither the comparison nor the CSV.
                if (!seen.Insert(KeyHash(pair.key))) {
                    ++duplicates;
                    return std::string();
                }
                if (!first) first = pair;
                comparison.AddPair(ListOrder(pair.job, &scenarios), pair);
                tables.AddFlight(pair.a);
                tables.AddFlight(pair.b);
                return std::string();
            },
            &error);
        if (!read) {
            Fail(error);
            return 2;
        }
    }
    json result = comparison.Json();
    for (const char* side : {"a", "b"}) {
        json& s = result[side];
        // Both sides take their plug-in from the first pair kept. With no pair at all the blank
        // form keeps the path, size and sha256 fields present.
        s["plugin"] = !first                     ? PluginJsonOrBlank(FlightRecord())
                      : std::string(side) == "a" ? PluginOrEmpty(first->a)
                                                 : PluginOrEmpty(first->b);
        s["ai_name"] = s["plugins"].empty() ? json("") : s["plugins"][0]["ai_name"];
    }
    result["files"] = files.size();
    result["duplicates"] = duplicates;
    result["lander_sim"] = SimIdentityJson();
    info << ComparisonText(result);
    if (duplicates)
        info << "duplicates       " << duplicates << " pairs already counted, ignored\n";
    if (!jsonPath.empty() && !WriteJsonOutput(jsonPath, {{"comparison", result}}, info)) return 1;
    // No error records are passed, since both flights of a pair went to the CSV as they were read.
    return tables.Finish(result, "", {}, info, ComparisonMarkdown(result)) ? 0 : 1;
}

// Whether the first record of the first file is a paired one; false for an
// empty or unreadable file (the reader then says what is wrong) and stdin.
bool HoldsPairs(const std::string& file) {
    // Standard input can be read only once; a look here would take the first line away from the
    // real reader.
    if (file == "-") return false;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines are skipped, so the first line with text decides for the whole run.
        if (line.empty()) continue;
        try {
            return IsPairRecord(json::parse(line));
        } catch (const json::exception&) {
            return false;
        }
    }
    return false;
}

}  // namespace

int Summarize(const std::vector<std::string>& files, const std::string& jsonPath,
              const TableOptions& options) {
    // When a document goes to stdout, the readable text moves to stderr, so that a program reading
    // stdout gets the document alone.
    const bool stdoutTaken =
        jsonPath == "-" || options.csvPath == "-" || options.markdownPath == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    if (!files.empty() && HoldsPairs(files[0]))
        return SummarizePairs(files, jsonPath, options, info);
    SummaryBuilder builder(options.by);
    Tables tables(options);
    if (!tables.Open()) return 1;
    uint64_t count = 0;
    for (const std::string& file : files) {
        const bool read =
            ReadRecords(file, &builder, &count, [&](const FlightRecord& r, bool counted) {
                // Duplicates and errors are not counted. Errors wait for Finish, because a later
                // record may still show the flight as flown.
                if (counted) tables.AddFlight(r);
            });
        if (!read) return 2;
    }
    json summary = builder.Json();
    summary["files"] = static_cast<int>(files.size());
    info << SummaryText(summary);
    WarnOfMixedHosts(summary);
    if (!jsonPath.empty() && !WriteJsonOutput(jsonPath, {{"summary", summary}}, info)) return 1;
    if (!tables.Finish(summary, "lander-sim summarize", builder.ErrorRecords(), info)) return 1;
    // The gate comes last, so the outputs are already written when it fails the run.
    return tables.Gate(summary);
}

}  // namespace sim
