/*
 * Translates between enum values and their spelling in records. One array per enum serves both
 * directions: the enum value is the index when writing, and FindName searches the same array when
 * parsing.
 */
#include "base/record_names.h"

#include <array>

namespace sim {

namespace {

using nlohmann::json;

// The names must stand in enum order, since position is the only link between them. Count fixes
// the length, so one name too many does not compile, but one too few leaves a null pointer at the
// end.
constexpr std::array<const char*, static_cast<size_t>(RecordOutcome::Count)> OUTCOME_NAMES = {
    "landed", "crashed", "out_of_bounds", "timeout"};
constexpr std::array<const char*, static_cast<size_t>(FailureKind::Count)> FAILURE_NAMES = {
    "off_pad", "too_fast", "tilted", "rock", "out_of_box", "timeout", "error"};
constexpr std::array<const char*, static_cast<size_t>(ErrorCause::Count)> CAUSE_NAMES = {
    "bad_input", "time_limit", "signal", "exit",  "stdout",  "no_result",
    "no_report", "stopped",    "setup",  "start", "internal"};

// The match is exact, including case; when nothing matches, the value is left untouched.
template <class Enum, size_t N>
bool FindName(const std::array<const char*, N>& names, const std::string& name, Enum* value) {
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            *value = static_cast<Enum>(i);
            return true;
        }
    }
    return false;
}

}  // namespace

const char* OutcomeName(RecordOutcome outcome) {
    const size_t i = static_cast<size_t>(outcome);
    return i < OUTCOME_NAMES.size() ? OUTCOME_NAMES[i] : "";
}

const char* FailureKindName(FailureKind kind) {
    const size_t i = static_cast<size_t>(kind);
    // None equals Count, which is 7, and Unrecognised is 8; both lie past the seven names and give
    // "".
    return i < FAILURE_NAMES.size() ? FAILURE_NAMES[i] : "";
}

const char* ErrorCauseName(ErrorCause cause) {
    const size_t i = static_cast<size_t>(cause);
    return i < CAUSE_NAMES.size() ? CAUSE_NAMES[i] : "";
}

bool ParseOutcome(const std::string& name, RecordOutcome* outcome) {
    return FindName(OUTCOME_NAMES, name, outcome);
}

bool ParseFailureKind(const std::string& name, FailureKind* kind) {
    return FindName(FAILURE_NAMES, name, kind);
}

bool ParseErrorCause(const std::string& name, ErrorCause* cause) {
    return FindName(CAUSE_NAMES, name, cause);
}

// Array positions match the enum values, so a script can use them as indices. Error causes are not
// included.
json RecordNamesJson() {
    json outcomes = json::array(), failures = json::array();
    for (const char* name : OUTCOME_NAMES) outcomes.push_back(name);
    for (const char* name : FAILURE_NAMES) failures.push_back(name);
    return {{"outcomes", outcomes}, {"failures", failures}};
}

}  // namespace sim
