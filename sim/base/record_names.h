// The names of how a flight ended, as records, tables and pages spell
// them: one table each for outcomes, failure kinds and error causes, used by
// the record's parser and writer, the tables and the index page's script.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace sim {

/// How a flown flight ended.
enum class RecordOutcome : uint8_t { Landed, Crashed, OutOfBounds, Timeout, Count };

/// Why a flight did not land, in the order the tables list them; Error is a
/// job that could not be flown. None: it landed. Unrecognised: a record
/// read back names a kind this build does not know (kept as text).
enum class FailureKind : uint8_t {
    OffPad,
    TooFast,
    Tilted,
    Rock,
    OutOfBox,
    Timeout,
    Error,
    Count,
    None = Count,
    Unrecognised
};

/// Why a job could not be flown, as its error record names it.
enum class ErrorCause : uint8_t {
    BadInput,
    TimeLimit,
    Signal,
    Exit,
    Stdout,
    NoResult,
    NoReport,
    Stopped,
    Setup,
    Start,
    Internal,
    Count,
    Unrecognised = Count
};

/// "landed", "crashed", "out_of_bounds", "timeout".
const char* OutcomeName(RecordOutcome outcome);
/// "off_pad", ... "error"; "" for None and Unrecognised.
const char* FailureKindName(FailureKind kind);
const char* ErrorCauseName(ErrorCause cause);
/// The value of that name; false when there is none.
bool ParseOutcome(const std::string& name, RecordOutcome* outcome);
bool ParseFailureKind(const std::string& name, FailureKind* kind);
bool ParseErrorCause(const std::string& name, ErrorCause* cause);
/// The tables above as JSON for the index page's script: {"outcomes": [...],
/// "failures": [...]} in enum order.
nlohmann::json RecordNamesJson();

}  // namespace sim
