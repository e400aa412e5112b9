/*
 * Reads, checks, layers and prints flight conditions, driven by the FIELDS table, which is indexed
 * by ConditionField. Input arrives as JSON or flag text and passes through SetCondition, which
 * marks a field as given once SetValue has accepted its value. ApplyOverrides and MergeOverrides
 * then lay the given fields over lower ones. Output starts from ConditionValueJson, and
 * ConditionsToJson drops fields equal to their defaults, so the key, the text for people and
 * NoConditions agree on what counts as a condition.
 */
#include "scenarios/conditions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "scenarios/jobs.h"
#include "scenarios/scenario.h"

namespace sim {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The kind decides how SetValue checks and stores a value: Number goes through NumberSlot to a
// double, Vector fills both wind components, Integer must be whole and is cast to its member's
// type, and Word is compared as text.
enum class Kind { Number, Vector, Integer, Word };

struct FieldInfo {
    const char* name;
    Kind kind;
    // Not read for a Word, whose row holds 0, 0.
    double low, high;  ///< inclusive; of each component for a vector
    const char* help;
};

// In ConditionField's order.
constexpr FieldInfo FIELDS[] = {
    {"wind", Kind::Vector, -10, 10,
     "constant acceleration along +x (X), or X,Y on both axes, units/time², -10..10 each"},
    {"turbulence", Kind::Number, 0, 50,
     "σ of a random acceleration per axis, fresh each step (or gusts), units/time², 0..50"},
    {"gust_time", Kind::Number, 0, 1000,
     "correlation time of the turbulence, time units, 0..1000; 0: white noise"},
    {"gravity_error", Kind::Number, -0.9, 1, "host gravity 1.63·(1+e), e -0.9..1"},
    {"thrust_error", Kind::Number, -0.9, 1, "host thrust 8.15·(1+e), e -0.9..1"},
    {"turn_rate_error", Kind::Number, -0.9, 1, "host turn rate π·(1+e), e -0.9..1"},
    {"sensor_noise", Kind::Number, 0, 100,
     "σ added to readings that hit something, clamped to 0..range; 0..100"},
    {"sensor_noise_misses", Kind::Number, 0, 100,
     "σ added to \"nothing seen\" readings, clamped to 0..range; 0..100"},
    {"dropout", Kind::Number, 0, 1,
     "probability that a reading is replaced by \"nothing seen\", 0..1"},
    {"latency", Kind::Integer, 0, 600,
     "steps between the controls written and their effect, 0..600"},
    {"integrator", Kind::Word, 0, 0, "exact (the default) or euler (semi-implicit)"},
    {"perturbation_seed", Kind::Integer, 0, 4294967295.0,
     "picks other random streams for the same flights, 0..4294967295"},
};
// Catches a missing or extra row at compile time, but not two swapped rows, which would give a
// field another's name and range.
static_assert(sizeof FIELDS / sizeof FIELDS[0] == static_cast<size_t>(ConditionField::Count));

// Count is not a valid argument: it would index one past the last row.
const FieldInfo& Info(ConditionField f) { return FIELDS[static_cast<int>(f)]; }

// A whole number without JSON's ".0"; anything else as JSON writes it.
std::string PlainNumber(double d) {
    // Whole doubles below 1e15 are exact and fit the buffer with room to spare. The test for 0
    // turns negative zero into "0" instead of "-0".
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d == 0 ? 0.0 : d);
        return buf;
    }
    return ShortestDecimal(d);
}

std::string Range(const FieldInfo& info) {
    return PlainNumber(info.low) + ".." + PlainNumber(info.high);
}

// Returns "" when the value is accepted. The result is written only after every check has passed,
// so on failure the caller's variable is unchanged.
std::string CheckNumber(const FieldInfo& info, const json& v, double* out) {
    if (!v.is_number()) return "expected a number, got " + std::string(v.type_name());
    const double d = v.get<double>();
    // Has to come before the range test, since NaN compares false with both bounds and would pass
    // it.
    if (!std::isfinite(d)) return "not a finite number";
    if (d < info.low || d > info.high)
        return "must be within " + Range(info) + ", got " + PlainNumber(d);
    // Looks at the value, not the JSON type, because SetConditionFromText hands over integers as
    // doubles: 3.0 passes, 3.5 does not.
    if (info.kind == Kind::Integer && d != std::floor(d))
        return "must be a whole number, got " + PlainNumber(d);
    *out = d;
    return "";
}

// The field of a plain number, for reading or writing.
template <class C>
auto NumberSlot(C& c, ConditionField f) -> decltype(&c.turbulence) {
    // C is Conditions or const Conditions, so the same switch yields a writable or a read-only
    // pointer. Wind, latency, integrator and seed give null; callers must deal with those fields
    // before dereferencing.
    switch (f) {
        case ConditionField::Turbulence:
            return &c.turbulence;
        case ConditionField::GustTime:
            return &c.gustTime;
        case ConditionField::GravityError:
            return &c.gravityError;
        case ConditionField::ThrustError:
            return &c.thrustError;
        case ConditionField::TurnRateError:
            return &c.turnRateError;
        case ConditionField::SensorNoise:
            return &c.sensorNoise;
        case ConditionField::SensorNoiseMisses:
            return &c.sensorNoiseMisses;
        case ConditionField::Dropout:
            return &c.dropout;
        default:
            return nullptr;
    }
}

// Returns "" or the problem, and changes `c` only when the value is accepted.
std::string SetValue(Conditions& c, ConditionField f, const json& v) {
    const FieldInfo& info = Info(f);
    double d = 0;
    switch (info.kind) {
        case Kind::Vector: {
            if (v.is_array()) {
                if (v.size() != 2) return "expected a number or [x, y]";
                // Both components are checked before either is stored, so a bad y cannot leave a
                // half-changed wind.
                double x = 0, y = 0;
                std::string problem = CheckNumber(info, v[0], &x);
                if (problem.empty()) problem = CheckNumber(info, v[1], &y);
                if (!problem.empty()) return problem;
                c.windX = x;
                c.windY = y;
                return "";
            }
            const std::string problem = CheckNumber(info, v, &d);
            if (!problem.empty()) return problem;
            c.windX = d;
            // A lone number means wind along x, so any earlier vertical part is cleared.
            c.windY = 0;
            return "";
        }
        case Kind::Word:
            // Comparing JSON of another type with a string is simply false, so a number here ends
            // in the error message below and does not throw.
            if (v == "exact") {
                c.integrator = Integrator::Exact;
            } else if (v == "euler") {
                c.integrator = Integrator::Euler;
            } else {
                return "expected \"exact\" or \"euler\", got " +
                       (v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump());
            }
            return "";
        case Kind::Integer: {
            const std::string problem = CheckNumber(info, v, &d);
            if (!problem.empty()) return problem;
            // The range check has already made the casts fit. The else branch takes whatever
            // Integer field is not latency, so a third one would need a case of its own.
            if (f == ConditionField::Latency)
                c.latency = static_cast<int>(d);
            else
                c.perturbationSeed = static_cast<uint64_t>(d);
            return "";
        }
        case Kind::Number: {
            const std::string problem = CheckNumber(info, v, &d);
            if (!problem.empty()) return problem;
            *NumberSlot(c, f) = d;
            return "";
        }
    }
    return "unknown field";
}

// A number as the command line gives it: the whole text, finite.
bool ParseNumber(const std::string& text, double* out) {
    // strtod skips leading white space, so blanks are refused before it runs.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // Parsing must stop at the very end: "1.5x" stops at the x and is refused. "inf", "nan" and an
    // overflowing "1e999" parse fully but are not finite.
    if (end != text.c_str() + text.size() || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

constexpr int FIELD_COUNT = static_cast<int>(ConditionField::Count);

ConditionField FieldAt(int i) { return static_cast<ConditionField>(i); }

}  // namespace

const char* ConditionName(ConditionField field) { return Info(field).name; }
const char* ConditionHelp(ConditionField field) { return Info(field).help; }

bool FindCondition(const std::string& name, ConditionField* field) {
    std::string plain = name;
    for (char& c : plain)
        if (c == '-') c = '_';
    // When nothing matches, *field is left unset, so callers must test the result first.
    for (int i = 0; i < FIELD_COUNT; ++i) {
        if (plain == FIELDS[i].name) {
            *field = FieldAt(i);
            return true;
        }
    }
    return false;
}

// Compares values, not what was given: a wind set to 0 still counts as none, while a changed
// perturbation seed alone does not.
bool NoConditions(const Conditions& c) { return ConditionsToJson(c).empty(); }

std::string SetCondition(ConditionOverrides& o, ConditionField field, const json& value) {
    const std::string problem = SetValue(o.values, field, value);
    // The bit is set only after success, so a refused value never overrides a lower layer. Setting
    // a field twice keeps the later value.
    if (problem.empty()) o.given |= 1u << static_cast<int>(field);
    return problem;
}

std::string SetConditionFromText(ConditionOverrides& o, ConditionField field,
                                 const std::string& text) {
    const FieldInfo& info = Info(field);
    // The word travels as a JSON string, and SetValue decides whether it is known.
    if (info.kind == Kind::Word) return SetCondition(o, field, text);
    double x = 0, y = 0;
    const auto comma = text.find(',');
    // Splits at the first comma, so "1,2,3" leaves "2,3" for y, which ParseNumber refuses. For
    // other fields a comma falls through to the plain number parse and fails there. Ranges are
    // left to SetCondition.
    if (info.kind == Kind::Vector && comma != std::string::npos) {
        if (!ParseNumber(text.substr(0, comma), &x) || !ParseNumber(text.substr(comma + 1), &y))
            return "expected X or X,Y (numbers), got '" + text + "'";
        return SetCondition(o, field, json::array({x, y}));
    }
    if (!ParseNumber(text, &x)) return "expected a number, got '" + text + "'";
    return SetCondition(o, field, x);
}

Conditions ApplyOverrides(Conditions base, const ConditionOverrides& o) {
    const Conditions& v = o.values;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const ConditionField f = FieldAt(i);
        if (!o.Has(f)) continue;
        switch (f) {
            // One bit stands for both components, so an override giving only X also replaces the
            // vertical part below it, with 0.
            case ConditionField::Wind:
                base.windX = v.windX;
                base.windY = v.windY;
                break;
            case ConditionField::Latency:
                base.latency = v.latency;
                break;
            case ConditionField::Integrator:
                base.integrator = v.integrator;
                break;
            case ConditionField::PerturbationSeed:
                base.perturbationSeed = v.perturbationSeed;
                break;
            // What remains are plain doubles, for which NumberSlot is never null. A new field of
            // another type needs its own case here and in ConditionValueJson, or a null pointer
            // would be dereferenced.
            default:
                *NumberSlot(base, f) = *NumberSlot(v, f);
        }
    }
    return base;
}

// With wind and latency set in `under` and latency in `over`, the result has both bits set, the
// wind from `under` and the latency from `over`.
ConditionOverrides MergeOverrides(ConditionOverrides under, const ConditionOverrides& over) {
    under.values = ApplyOverrides(under.values, over);
    under.given |= over.given;
    return under;
}

ordered_json ConditionValueJson(const Conditions& c, ConditionField f) {
    switch (f) {
        case ConditionField::Wind:
            // A wind without a vertical part collapses to one number, so 0.2 and [0.2, 0] compare
            // equal and produce the same key.
            return c.windY == 0 ? ordered_json(c.windX) : ordered_json::array({c.windX, c.windY});
        case ConditionField::Latency:
            return c.latency;
        case ConditionField::Integrator:
            return c.integrator == Integrator::Euler ? "euler" : "exact";
        case ConditionField::PerturbationSeed:
            return c.perturbationSeed;
        default:
            return *NumberSlot(c, f);
    }
}

// Copies all of `target` but marks only the differences. A field that `target` puts back to its
// default is marked too, so applying the result to `base` also switches conditions off.
ConditionOverrides OverridesBetween(const Conditions& base, const Conditions& target) {
    ConditionOverrides o;
    o.values = target;
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (ConditionValueJson(base, FieldAt(i)) != ConditionValueJson(target, FieldAt(i)))
            o.given |= 1u << i;
    return o;
}

ordered_json ConditionsToJson(const Conditions& c) {
    static const Conditions none;
    // Starts as an object so that no conditions gives {} and not null; ordered_json then keeps the
    // order of insertion, which is the table's.
    ordered_json out = ordered_json::object();
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const ConditionField f = FieldAt(i);
        ordered_json value = ConditionValueJson(c, f);
        if (value != ConditionValueJson(none, f)) out[FIELDS[i].name] = std::move(value);
    }
    return out;
}

Conditions ConditionsFromJson(const json& object, const std::string& source) {
    // `field` is "" for the object as a whole or starts with a dot, giving 'conditions' or
    // 'conditions.wind' in the message.
    auto fail = [&](const std::string& field, const std::string& problem) {
        throw ScenarioError(source + ": field 'conditions" + field + "': " + problem);
    };
    if (!object.is_object()) fail("", "expected an object, got " + std::string(object.type_name()));
    ConditionOverrides o;
    for (auto it = object.begin(); it != object.end(); ++it) {
        ConditionField f;
        // Only the file form's own spelling: a dash is the flags' spelling.
        if (!FindCondition(it.key(), &f) || it.key() != Info(f).name)
            fail("." + it.key(), "unknown field");
        const std::string problem = SetCondition(o, f, *it);
        if (!problem.empty()) fail("." + it.key(), problem);
    }
    // Fields the object does not name still hold their defaults; which ones were given is dropped
    // here.
    return o.values;
}

std::string ConditionsKeyPart(const Conditions& c) {
    const ordered_json j = ConditionsToJson(c);
    return j.empty() ? "" : " conditions " + j.dump();
}

std::string ConditionValueText(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_array() && v.size() == 2)
        return "(" + ConditionValueText(v[0]) + ", " + ConditionValueText(v[1]) + ")";
    // Going through double loses nothing for a seed within its allowed range, as doubles hold
    // every whole number up to 2^53.
    if (v.is_number()) return PlainNumber(v.get<double>());
    return v.dump();
}

std::string ConditionsText(const Conditions& c) {
    const ordered_json j = ConditionsToJson(c);
    if (j.empty()) return "none";
    std::string out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string value = ConditionValueText(*it);
        std::string name = it.key();
        for (char& ch : name)
            if (ch == '_') ch = ' ';
        out += (out.empty() ? "" : ", ") + name + " " + value;
        if (it.key() == "latency") out += c.latency == 1 ? " step" : " steps";
    }
    return out;
}

// Goes by the given bits and not by differences from the defaults, so a field explicitly set back
// to its default still reaches the worker and overrides the file there.
std::vector<std::string> ConditionArguments(const ConditionOverrides& o) {
    std::vector<std::string> args;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const ConditionField f = FieldAt(i);
        if (!o.Has(f)) continue;
        std::string flag = std::string("--") + FIELDS[i].name;
        for (char& ch : flag)
            if (ch == '_') ch = '-';
        const ordered_json v = ConditionValueJson(o.values, f);
        // JSON's number text reads back as the same double, so the worker flies with identical
        // values; PlainNumber is for messages.
        std::string text = v.is_string() ? v.get<std::string>() : v.dump();
        // The wind's brackets are dropped to suit SetConditionFromText: [0.1, -0.05] becomes
        // "0.1,-0.05".
        if (v.is_array()) text = v[0].dump() + "," + v[1].dump();
        args.insert(args.end(), {flag, text});
    }
    return args;
}

}  // namespace sim
