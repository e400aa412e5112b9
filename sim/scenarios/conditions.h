// A world that is not the plug-in's model: wind, turbulence, errors in the
// physical constants, noisy and dropped sensor readings, control latency and
// a cruder integrator. Every condition is off by default, and a flight with
// none is the same flight, bit for bit, as one that never heard of them.
//
// Conditions come from a scenario file's "conditions" object, from flags
// (which override the file) and from a sweep's levels (which override both).
// One table of fields serves all three, so names, ranges and messages agree.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

enum class Integrator { Exact, Euler };

struct Conditions {
    double windX = 0, windY = 0;   ///< constant acceleration, units/time²
    double turbulence = 0;         ///< σ of a random acceleration per axis, units/time²
    double gustTime = 0;           ///< correlation time of the turbulence; 0: white
    double gravityError = 0;       ///< host gravity 1.63·(1 + e)
    double thrustError = 0;        ///< host thrust 8.15·(1 + e)
    double turnRateError = 0;      ///< host turn rate π·(1 + e)
    double sensorNoise = 0;        ///< σ on readings that hit something
    double sensorNoiseMisses = 0;  ///< σ on "nothing seen" readings
    double dropout = 0;            ///< probability a reading reads "nothing seen"
    int latency = 0;               ///< steps between controls written and their effect
    Integrator integrator = Integrator::Exact;
    uint64_t perturbationSeed = 0;  ///< picks other random streams for the same flight
};

/// The fields in their fixed order (file, key, report and help list them so).
enum class ConditionField {
    Wind,
    Turbulence,
    GustTime,
    GravityError,
    ThrustError,
    TurnRateError,
    SensorNoise,
    SensorNoiseMisses,
    Dropout,
    Latency,
    Integrator,
    PerturbationSeed,
    Count
};

/// The field's name in files, keys and sweeps ("sensor_noise_misses").
const char* ConditionName(ConditionField field);
/// A line for --help and the README: unit and range.
const char* ConditionHelp(ConditionField field);
/// The field named `name` (dashes taken as underscores); false when none is.
bool FindCondition(const std::string& name, ConditionField* field);

/// True when no condition differs from its default.
bool NoConditions(const Conditions& conditions);

/// Some fields set, the rest left to whatever lies below (the file's
/// conditions under the flags', both under a sweep level's).
struct ConditionOverrides {
    Conditions values;
    uint32_t given = 0;  ///< bit i: field i is set
    bool Has(ConditionField f) const { return (given >> static_cast<int>(f)) & 1u; }
};

/// Sets one field from its JSON value; "" or the problem (without the
/// field's name: the caller knows where it came from).
std::string SetCondition(ConditionOverrides& overrides, ConditionField field,
                         const nlohmann::json& value);
/// The same from command-line text: a number, "X,Y" for the wind, a word
/// for the integrator.
std::string SetConditionFromText(ConditionOverrides& overrides, ConditionField field,
                                 const std::string& text);

/// `base` with every field `overrides` sets replaced.
Conditions ApplyOverrides(Conditions base, const ConditionOverrides& overrides);
/// `over`'s fields on top of `under`'s.
ConditionOverrides MergeOverrides(ConditionOverrides under, const ConditionOverrides& over);

/// The overrides that lay `target` over `base`: every field in which the
/// two differ, set to its value in `target`.
ConditionOverrides OverridesBetween(const Conditions& base, const Conditions& target);

/// The fields that differ from their defaults, in the fixed order, as a
/// file's "conditions" object holds them; {} when there are none.
nlohmann::ordered_json ConditionsToJson(const Conditions& conditions);
/// One field's value as JSON, as ConditionsToJson writes it.
nlohmann::ordered_json ConditionValueJson(const Conditions& conditions, ConditionField field);
/// Parses a "conditions" object; throws ScenarioError naming
/// "conditions.FIELD" in `source`.
Conditions ConditionsFromJson(const nlohmann::json& object, const std::string& source);

/// The conditions as a key adds them: "" when there are none, else
/// " conditions " and the compact JSON of ConditionsToJson.
std::string ConditionsKeyPart(const Conditions& conditions);
/// A value for people: "1" rather than JSON's "1.0", "0.25", "euler",
/// "(0.1, -0.05)" for a wind with a vertical part.
std::string ConditionValueText(const nlohmann::ordered_json& value);
/// For people: "wind 0.2, turbulence 10, latency 1 step"; "none".
std::string ConditionsText(const Conditions& conditions);

/// The flags that set these overrides in a worker ("--wind", "0.2", ...).
std::vector<std::string> ConditionArguments(const ConditionOverrides& overrides);

}  // namespace sim
