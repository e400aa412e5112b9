// One line of a batch's record file as a value: the flight a worker reported
// (or the error of a job it could not fly), with the job, its key and who
// flew it. A record is parsed and checked once, here, and written once,
// here; everything that reads records back (summaries, comparisons,
// --resume, --failed-from, the index page, the CSV) reads these fields.
//
// The names of outcomes, failure kinds and error causes are those of
// base/record_names.h.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/record_names.h"

namespace sim {

/// A field that a record may lack, hold as null, or hold a value in.
template <class T>
struct Nullable {
    bool present = false;
    std::optional<T> value;  ///< empty: null (or absent)

    static Nullable Null() { return {true, std::nullopt}; }
    static Nullable Of(T v) { return {true, std::move(v)}; }
    bool HasValue() const { return value.has_value(); }
};

/// Where and how a flight first touched the ground.
struct RecordTouchdown {
    double speed = 0;
    std::optional<double> x, y, vx, vy, angle;
    std::optional<bool> onPad;
};

/// A worker's Tick timing of the flight (TickTimingJson).
struct RecordTickTiming {
    std::optional<double> ticks, meanUs, p50Us, p99Us, maxUs, over1ms, overFrame;
    nlohmann::json asWritten;  ///< the object itself, to write back as read
};

/// The plug-in library that flew it.
struct RecordPlugin {
    std::string sha256;
    std::optional<std::string> path;
    nlohmann::json asWritten;  ///< the object itself, to write back as read
};

/// The lander-sim build that wrote it: "version" and "commit" as they were
/// written (strings, or null).
struct RecordHost {
    nlohmann::json version, commit;
    std::optional<std::string> sha256;
    nlohmann::json asWritten;
};

struct FlightRecord {
    // Not an aggregate, so that a braced JSON object never reads as one.
    FlightRecord() {}

    std::string job;  ///< "seed 17" or the scenario as given
    std::string key;  ///< jobs.h JobKey

    // A job that could not be flown has an error (and no outcome).
    std::optional<std::string> error;
    Nullable<ErrorCause> cause;
    std::string unrecognisedCause;  ///< the cause's text when it is Unrecognised
    Nullable<long long> step;       ///< the step it failed at

    // A flown flight.
    RecordOutcome outcome = RecordOutcome::Landed;
    double time = 0;
    Nullable<RecordTouchdown> touchdown;
    std::optional<std::string> reason;
    /// Absent in records older than the field; null for a landing.
    Nullable<FailureKind> failure;
    std::string unrecognisedFailure;  ///< the failure's text when it is Unrecognised
    std::optional<uint64_t> steps;
    std::optional<double> thrustTime;

    // What was flown.
    Nullable<std::string> scenario, generator, kind;
    Nullable<uint64_t> seed;
    std::optional<std::string> scenarioSha256;
    std::optional<nlohmann::json> conditions, pad, rules, finalState;
    std::optional<double> maxLandingSpeed;  ///< of the rules, when they give it
    std::optional<std::string> outputRuns;  ///< compare.h OutputRuns

    // Who flew it.
    std::optional<std::string> aiName;
    std::optional<RecordPlugin> plugin;
    std::optional<RecordHost> host;
    std::optional<RecordTickTiming> tickTiming;

    /// Every other field, written back as it was read.
    nlohmann::json other = nlohmann::json::object();

    bool IsError() const { return error.has_value(); }
    bool Landed() const { return !IsError() && outcome == RecordOutcome::Landed; }
    /// Why it did not land: Error for an error record, None for a landing;
    /// records older than the "failure" field get it from outcome and reason.
    FailureKind Failure() const;
    /// The failure's name as the CSV writes it ("" for a landing).
    std::string FailureText() const;
    /// The cause's name as written ("" for none or null).
    std::string CauseText() const;
};

/// Parses one line's JSON; false with `problem` in a few words ("no 'key'
/// string", ...) when it is not a record this tool writes.
bool ParseFlightRecord(const nlohmann::json& doc, FlightRecord* record, std::string* problem);
/// ParseFlightRecord with the problem as the error of a record file's line:
/// "not a lander-sim flight record: ...".
bool ReadFlightRecordLine(const nlohmann::json& doc, FlightRecord* record, std::string* error);
/// Every field the object holds, without the checks: for a record built by
/// hand, e.g. in a test (a missing "job" or "key" reads as "").
FlightRecord RecordFromFields(const nlohmann::json& doc);
/// The checks alone: "" or the problem, as ParseFlightRecord gives it.
std::string RecordProblem(const nlohmann::json& doc);
/// The record as one JSON object, each field as read (or as made).
nlohmann::json FlightRecordJson(const FlightRecord& record);

/// The record of a job that could not be flown, {"error"} alone, to which
/// the caller adds the job and its key.
FlightRecord ErrorRecord(const std::string& message);
/// {"error", "cause", "step"}: `cause` by its name (a name this build does
/// not know is kept as text), `step` the step it failed at, or below 0 (as
/// for a job that never flew) for null.
FlightRecord ErrorRecord(const std::string& message, const std::string& cause, long long step);

/// What of a record a comparison keeps, so one side of a large batch fits
/// in memory: everything but the pad, rules, final state, the error's step,
/// the touchdown's detail and the fields no comparison reads.
FlightRecord PairingDigest(const FlightRecord& record);
/// What of a record the batch's index page shows, as JSON for its script.
nlohmann::json IndexDigestJson(const FlightRecord& record);

/// One flight of both builds as `compare --jsonl` writes it: the two
/// records (without their output runs) and whether their output bytes were
/// compared, with the first step at which they differ.
struct PairRecord {
    std::string job, key;
    bool outputBytesCompared = false;
    std::optional<long long> firstDifferentStep;  ///< none: equal throughout, or not compared
    FlightRecord a, b;
};

/// A line that looks like a paired record (it has "a" and "b").
bool IsPairRecord(const nlohmann::json& doc);
/// "" when `doc` is a paired record as this tool writes it, else the problem
/// in a few words.
std::string PairRecordProblem(const nlohmann::json& doc);
bool ParsePairRecord(const nlohmann::json& doc, PairRecord* pair, std::string* problem);
/// ParsePairRecord with the problem as the error of a line: "not a
/// lander-sim paired record: ...".
bool ReadPairRecordLine(const nlohmann::json& doc, PairRecord* pair, std::string* error);
nlohmann::json PairRecordJson(const PairRecord& pair);

}  // namespace sim
