// Statistics of many flights, built one record at a time so a batch, a
// resumed batch and `summarize` over any number of record files all give the
// same summary, in memory that does not hold the records themselves.
//
// A record is one flight's JSON report plus "job" and "key", or, for a job
// that could not be flown, {"job", "key", "error"}. Errors are counted and
// listed on their own and never enter a rate.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluation/group_stats.h"

namespace sim {

/// A set of 64-bit key hashes, open addressing: 16 bytes a key at most, so a
/// million flights' keys fit in 16 MB.
class KeySet {
public:
    bool Contains(uint64_t key) const;
    /// False when it was there already.
    bool Insert(uint64_t key);
    size_t Size() const { return size_; }

private:
    void Grow();
    std::vector<uint64_t> slots_;  ///< 0 marks an empty slot; a key of 0 is stored as 1
    size_t size_ = 0;
};

/// The order of jobs in lists: scenarios by name, then seeds by number
/// ("seed 9" before "seed 10").
bool JobOrder(const std::string& a, const std::string& b);

/// FNV-1a 64 of a record's key string.
uint64_t KeyHash(const std::string& key);

/// Merges records into counts and speed lists, in total and by group. The
/// same flight seen twice (the same key) counts once; a flown record
/// replaces an error of the same key, so a resumed batch that retried a
/// failed flight counts the retry.
class SummaryBuilder {
public:
    explicit SummaryBuilder(GroupBy by = GroupBy::None) : by_(by) {}

    /// What adding a record noticed, for the reader to warn about.
    struct Added {
        /// The same job and build was counted before with another scenario
        /// hash: the records mix two versions of the job's scenario.
        bool mixedScenario = false;
        /// It was counted as a flight (not an error, not a duplicate).
        bool counted = false;
        /// It is the first record of a lander-sim version other than those
        /// seen before.
        bool anotherHost = false;
    };
    /// `fresh`: the caller knows no flown record of this key was added
    /// before (a batch's own new flights), so its key need not be
    /// remembered; this keeps a batch's memory flat in the number of flights.
    Added Add(const FlightRecord& record, bool fresh = false);
    /// A record as JSON, read by RecordFromFields.
    Added Add(const nlohmann::json& record, bool fresh = false) {
        return Add(RecordFromFields(record), fresh);
    }
    /// True once a flown record with this key was added (not counting fresh
    /// ones).
    bool Flown(const std::string& key) const { return flownKeys_.Contains(KeyHash(key)); }
    /// The summary; see BatchSummaryJson for the fields.
    nlohmann::json Json() const;
    /// The records of the jobs that stayed errors, in the order of the
    /// summary's error list.
    std::vector<FlightRecord> ErrorRecords() const;

private:
    void AddPlugin(const FlightRecord& record);
    /// True when the record's host is new and others were seen before.
    bool AddHost(const FlightRecord& record);
    bool MixesScenario(const FlightRecord& record);

    GroupBy by_;
    GroupStats total_;
    std::map<std::string, GroupStats> groups_;
    TickStats ticks_;
    uint64_t duplicates_ = 0, mixedScenarios_ = 0;
    KeySet flownKeys_;
    /// By the hash of a key without its scenario hash: the first 64 bits of
    /// the scenario hash counted for it (0: none recorded).
    std::unordered_map<uint64_t, uint64_t> scenarioOfJob_;
    /// The error records by key, each with its group.
    std::map<std::string, std::pair<FlightRecord, std::string>> errors_;
    /// Plug-ins seen, by SHA-256: {"sha256", "path", "ai_name", "records"}.
    std::map<std::string, nlohmann::json> plugins_;
    /// lander-sim builds seen, by version and commit: {"version", "commit", "records"}.
    std::map<std::string, nlohmann::json> hosts_;
};

/// The summary as a table for the terminal. Missing values print as "-".
std::string SummaryText(const nlohmann::json& summary);

}  // namespace sim
