/*
 * Converts flight records, and pairs of them, between JSON and structs so that what the structs
 * cannot hold still reaches the written line. Parsing runs the checks first and then reads field
 * by field; a value that a typed field cannot carry as written goes into `other`. Writing puts the
 * typed fields down first and `other` last, so a kept value wins over the typed one. Code that
 * changes a typed field after reading must therefore look for the same name in `other` too, and a
 * digest has to trim both places.
 */
#include "evaluation/flight_record.h"

namespace sim {

namespace {

using nlohmann::json;

// With a start position of 0, rfind can match only at the very beginning, so the rest of the
// string is not searched.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What a record says as a whole, field by field; a field of a type the
// record does not expect is kept as written in `other`, so that writing the
// record back gives the line it came from.
class Reader {
public:
    // The document is held by reference and the record by pointer, so both must outlive the
    // Reader. Check leaves the record alone; Read fills it.
    Reader(const json& doc, FlightRecord* r) : doc_(doc), r_(r) {}

    // The checks of a record this tool writes, in the order of their
    // messages; "" when it is one.
    std::string Check() const {
        // Has to come first: contains() is false for anything but an object, so an array would
        // otherwise be reported as lacking a 'key'.
        if (!doc_.is_object()) return "not a JSON object";
        if (!IsString("key")) return "no 'key' string";
        if (!IsString("job")) return "no 'job' string";
        // An error record is settled here. No outcome, time or touchdown is asked of it, and a
        // malformed 'plugin' passes as well, which Read then keeps in `other`.
        if (doc_.contains("error")) return IsString("error") ? "" : "'error' is not a string";
        RecordOutcome outcome;
        if (!IsString("outcome") || !ParseOutcome(doc_["outcome"].get<std::string>(), &outcome))
            return "no 'outcome' of " + OutcomeList();
        if (!doc_.contains("time") || !doc_["time"].is_number()) return "no number 'time'";
        // Null is a valid touchdown but a missing field is not, so a flight without one has to say
        // so.
        if (!doc_.contains("touchdown")) return "no 'touchdown'";
        const json& t = doc_["touchdown"];
        if (!t.is_null() && !(t.is_object() && t.contains("speed") && t["speed"].is_number()))
            return "'touchdown' is neither null nor an object with a number 'speed'";
        if (doc_.contains("ai_name") && !IsString("ai_name")) return "'ai_name' is not a string";
        // These are the same conditions as in ReadPlugin, so a flown record that passes with a
        // plugin also gets its typed `plugin` field. Keep the two in step.
        if (doc_.contains("plugin")) {
            const json& p = doc_["plugin"];
            if (!(p.is_object() && p.contains("sha256") && p["sha256"].is_string()))
                return "'plugin' has no 'sha256' string";
            if (p.contains("path") && !p["path"].is_string())
                return "'plugin.path' is not a string";
        }
        return "";
    }

    const std::optional<std::string>& Job() const { return job_; }
    const std::optional<std::string>& Key() const { return key_; }
    const json& TouchdownAsWritten() const { return touchdownAsWritten_; }

    void Read() {
        // An error record has no outcome or time of its own: any it holds is
        // kept as written.
        const bool error = doc_.contains("error");
        for (const auto& [name, value] : doc_.items()) {
            const bool flownOnly = name == "outcome" || name == "time";
            // The error test comes first so that ReadField is not called for those two names, and
            // `outcome` and `time` keep their defaults.
            if ((error && flownOnly) || !ReadField(name, value)) r_->other[name] = value;
        }
    }

private:
    static std::string OutcomeList() {
        constexpr size_t n = static_cast<size_t>(RecordOutcome::Count);
        std::string list;
        // Relies on the outcomes being numbered from 0 up to Count. Three names would get the
        // separators "", ", " and " or ", as in "x, y or z".
        for (size_t i = 0; i < n; ++i)
            list += std::string(i == 0       ? ""
                                : i + 1 == n ? " or "
                                             : ", ") +
                    OutcomeName(static_cast<RecordOutcome>(i));
        return list;
    }

    // contains() guards the lookup, because operator[] on a const json must not be given a key
    // that the object lacks.
    bool IsString(const char* name) const { return doc_.contains(name) && doc_[name].is_string(); }

    // False when the field is kept as written (unknown, or of an unexpected
    // type); a number that is not a float reads as its value and is kept as
    // written too, so it writes back the same.
    bool ReadField(const std::string& name, const json& v) {
        FlightRecord& r = *r_;
        // The plain string fields are settled here. One that holds null, such as a null "reason",
        // leaves its field empty and goes to `other`, so the null is still written back.
        if (std::optional<std::string>* text = StringField(name)) {
            if (!v.is_string()) return false;
            *text = v.get<std::string>();
            return true;
        }
        if (name == "scenario" || name == "generator" || name == "kind")
            return ReadNullableString(v, &NullableString(name));
        if (name == "outcome")
            return v.is_string() && ParseOutcome(v.get<std::string>(), &r.outcome);
        if (name == "time") return ReadNumber(v, &r.time);
        if (name == "thrust_time") return ReadOptionalNumber(v, &r.thrustTime);
        if (name == "steps") {
            if (!IsCount(v)) return false;
            r.steps = v.get<uint64_t>();
            return true;
        }
        if (name == "seed") {
            // The comma expression assigns and then yields true. Null is a state of its own: it is
            // written back as null, whereas a record without a seed gets no such field.
            if (v.is_null()) return (r.seed = Nullable<uint64_t>::Null(), true);
            if (!IsCount(v)) return false;
            r.seed = Nullable<uint64_t>::Of(v.get<uint64_t>());
            return true;
        }
        if (name == "step") {
            if (v.is_null()) return (r.step = Nullable<long long>::Null(), true);
            if (!v.is_number_integer()) return false;
            r.step = Nullable<long long>::Of(v.get<long long>());
            return true;
        }
        if (name == "cause") return ReadCause(v);
        if (name == "failure") return ReadFailure(v);
        if (name == "touchdown") return ReadTouchdown(v);
        if (name == "conditions") return (r.conditions = v, true);
        if (name == "pad") return (r.pad = v, true);
        if (name == "final") return (r.finalState = v, true);
        if (name == "rules") {
            r.rules = v;
            // The limit is copied out in addition to the whole object, so code that drops or
            // changes `rules` has to treat maxLandingSpeed as well, as PairingDigest does.
            if (v.is_object() && v.contains("max_landing_speed") &&
                v["max_landing_speed"].is_number())
                r.maxLandingSpeed = v["max_landing_speed"].get<double>();
            return true;
        }
        if (name == "plugin") return ReadPlugin(v);
        if (name == "lander_sim") return ReadHost(v);
        if (name == "tick_timing") return ReadTickTiming(v);
        return false;
    }

    // The field of a string-valued name; null for any other name.
    std::optional<std::string>* StringField(const std::string& name) {
        FlightRecord& r = *r_;
        if (name == "error") return &r.error;
        if (name == "reason") return &r.reason;
        if (name == "scenario_sha256") return &r.scenarioSha256;
        if (name == "output_runs") return &r.outputRuns;
        if (name == "ai_name") return &r.aiName;
        // "job" and "key" are required: kept here until the record is read.
        if (name == "job") return &job_;
        if (name == "key") return &key_;
        return nullptr;
    }

    // Any name but the first two falls through to `kind`, so call this only for the three names
    // that ReadField tests.
    Nullable<std::string>& NullableString(const std::string& name) {
        if (name == "scenario") return r_->scenario;
        if (name == "generator") return r_->generator;
        return r_->kind;
    }

    static bool ReadNullableString(const json& v, Nullable<std::string>* field) {
        if (v.is_null()) return (*field = Nullable<std::string>::Null(), true);
        if (!v.is_string()) return false;
        *field = Nullable<std::string>::Of(v.get<std::string>());
        return true;
    }

    // A whole number of 0 or more, as read from text or made in memory.
    static bool IsCount(const json& v) {
        // The JSON parser stores a non-negative whole number as unsigned, but a value built from
        // an int is signed, hence the second test. 5 passes either way; -1 and 5.0 fail, and the
        // field is kept as written.
        return v.is_number_unsigned() || (v.is_number_integer() && v.get<long long>() >= 0);
    }

    // A float reads as its value; another number reads too and is kept as
    // written (false), anything else is only kept.
    static bool ReadNumber(const json& v, double* field) {
        if (!v.is_number()) return false;
        *field = v.get<double>();
        // A time of 12 sets the field to 12.0 and returns false, so `other` keeps the integer 12,
        // which replaces the 12.0 when the record is written.
        return v.is_number_float();
    }
    static bool ReadOptionalNumber(const json& v, std::optional<double>* field) {
        double d = 0;
        const bool exact = ReadNumber(v, &d);
        // For a value that is no number `d` is still 0, which must not pass for a measurement, so
        // the field stays empty.
        if (v.is_number()) *field = d;
        return exact;
    }

    bool ReadCause(const json& v) {
        FlightRecord& r = *r_;
        if (!v.is_string()) {
            // A number or an object here counts as null for readers of the field. Returning false
            // keeps the original in `other`, which replaces that null on writing.
            r.cause = Nullable<ErrorCause>::Null();
            return v.is_null();
        }
        ErrorCause cause = ErrorCause::Unrecognised;
        if (!ParseErrorCause(v.get<std::string>(), &cause))
            r.unrecognisedCause = v.get<std::string>();
        // A name that did not parse is accepted too: its text is saved beside the enum, and
        // CauseText gives it back, so `other` is not needed.
        r.cause = Nullable<ErrorCause>::Of(cause);
        return true;
    }

    bool ReadFailure(const json& v) {
        FlightRecord& r = *r_;
        if (!v.is_string()) {
            // Any other value names no kind: the flight counts as none.
            r.failure = Nullable<FailureKind>::Null();
            return v.is_null();
        }
        FailureKind kind = FailureKind::Unrecognised;
        if (!ParseFailureKind(v.get<std::string>(), &kind))
            r.unrecognisedFailure = v.get<std::string>();
        r.failure = Nullable<FailureKind>::Of(kind);
        return true;
    }

    bool ReadTouchdown(const json& v) {
        if (v.is_null()) return (r_->touchdown = Nullable<RecordTouchdown>::Null(), true);
        if (!v.is_object() || !v.contains("speed") || !v["speed"].is_number()) return false;
        RecordTouchdown t;
        t.speed = v["speed"].get<double>();
        // A member of the wrong type is passed over, not refused. RecordFromFields then finds that
        // the object differs from what the struct gives and keeps the original.
        auto number = [&v](const char* name, std::optional<double>* field) {
            if (v.contains(name) && v[name].is_number()) *field = v[name].get<double>();
        };
        number("x", &t.x);
        number("y", &t.y);
        number("vx", &t.vx);
        number("vy", &t.vy);
        number("angle", &t.angle);
        if (v.contains("on_pad") && v["on_pad"].is_boolean()) t.onPad = v["on_pad"].get<bool>();
        r_->touchdown = Nullable<RecordTouchdown>::Of(t);
        touchdownAsWritten_ = v;
        return true;
    }

    bool ReadPlugin(const json& v) {
        if (!v.is_object() || !v.contains("sha256") || !v["sha256"].is_string()) return false;
        RecordPlugin p;
        p.sha256 = v["sha256"].get<std::string>();
        if (v.contains("path")) {
            // Nothing has been stored yet: `p` moves into the record only after the last test, so
            // a bad path leaves `plugin` empty and the whole object in `other`.
            if (!v["path"].is_string()) return false;
            p.path = v["path"].get<std::string>();
        }
        p.asWritten = v;
        r_->plugin = std::move(p);
        return true;
    }

    bool ReadHost(const json& v) {
        if (!v.is_object()) return false;
        RecordHost h;
        // Both are taken whatever their type, and a missing one reads as null.
        h.version = v.value("version", json(nullptr));
        h.commit = v.value("commit", json(nullptr));
        if (v.contains("sha256") && v["sha256"].is_string())
            h.sha256 = v["sha256"].get<std::string>();
        h.asWritten = v;
        r_->host = std::move(h);
        return true;
    }

    bool ReadTickTiming(const json& v) {
        if (!v.is_object()) return false;
        RecordTickTiming t;
        // A missing or non-numeric figure stays empty without refusing the object, since asWritten
        // carries it anyway.
        auto number = [&v](const char* name, std::optional<double>* field) {
            if (v.contains(name) && v[name].is_number()) *field = v[name].get<double>();
        };
        number("ticks", &t.ticks);
        number("mean_us", &t.meanUs);
        number("p50_us", &t.p50Us);
        number("p99_us", &t.p99Us);
        number("max_us", &t.maxUs);
        number("over_1ms", &t.over1ms);
        number("over_frame", &t.overFrame);
        t.asWritten = v;
        r_->tickTiming = std::move(t);
        return true;
    }

    std::optional<std::string> job_, key_;  ///< the required fields, until read
    json touchdownAsWritten_;
    const json& doc_;
    FlightRecord* r_;
};

// RecordFromFields compares this result with the object that was read, so a member added to
// ReadTouchdown must be added here too. Otherwise each touchdown holding it would be kept a second
// time in `other`. Empty members are left out, so an "angle" of null makes the two differ.
json TouchdownJson(const RecordTouchdown& t) {
    json j = {{"speed", t.speed}};
    auto number = [&j](const char* name, const std::optional<double>& field) {
        if (field) j[name] = *field;
    };
    number("x", t.x);
    number("y", t.y);
    number("vx", t.vx);
    number("vy", t.vy);
    number("angle", t.angle);
    if (t.onPad) j["on_pad"] = *t.onPad;
    return j;
}

// Keeps the three states of a Nullable apart: a seed of 17 gives 17, Null() gives null, and an
// absent one adds no field at all.
template <class T, class Write>
void PutNullable(json& j, const char* name, const Nullable<T>& field, Write write) {
    if (field.present) j[name] = field.value ? write(*field.value) : json(nullptr);
}

}  // namespace

FailureKind FlightRecord::Failure() const {
    if (IsError()) return FailureKind::Error;
    // A field that is present decides, even against the outcome: null means None. Only an absent
    // one falls through to the older reading below.
    if (failure.present) return failure.value ? *failure.value : FailureKind::None;
    // Records written before the field: read from the outcome and reason.
    switch (outcome) {
        case RecordOutcome::Landed:
            return FailureKind::None;
        case RecordOutcome::OutOfBounds:
            return FailureKind::OutOfBox;
        case RecordOutcome::Timeout:
            return FailureKind::Timeout;
        default:
            break;
    }
    // Reached by the outcomes the switch does not name. A missing reason becomes "", matches no
    // prefix and ends as OffPad, as does any wording not listed here.
    const std::string why = reason.value_or("");
    if (StartsWith(why, "hit rock")) return FailureKind::Rock;
    if (StartsWith(why, "touched the pad too fast")) return FailureKind::TooFast;
    if (StartsWith(why, "touched the pad tilted")) return FailureKind::Tilted;
    return FailureKind::OffPad;
}

std::string FlightRecord::FailureText() const {
    const FailureKind kind = Failure();
    return kind == FailureKind::Unrecognised ? unrecognisedFailure : FailureKindName(kind);
}

std::string FlightRecord::CauseText() const {
    // Covers both an absent and a null cause, and has to precede the dereference below.
    if (!cause.HasValue()) return "";
    return *cause.value == ErrorCause::Unrecognised ? unrecognisedCause
                                                    : ErrorCauseName(*cause.value);
}

FlightRecord RecordFromFields(const json& doc) {
    FlightRecord r;
    // Read needs named fields; the elements of an array would come through under their indices as
    // names. The caller gets a default record instead.
    if (!doc.is_object()) return r;
    Reader reader(doc, &r);
    reader.Read();
    // A "job" or "key" that is not a string reads as "" here, while its original value sits in
    // `other` and is written back from there.
    r.job = reader.Job().value_or("");
    r.key = reader.Key().value_or("");
    // Written back as read when the fields do not say it all.
    if (r.touchdown.HasValue() && TouchdownJson(*r.touchdown.value) != reader.TouchdownAsWritten())
        r.other["touchdown"] = reader.TouchdownAsWritten();
    return r;
}

// The Reader wants a record to point to, but Check does not touch it.
std::string RecordProblem(const json& doc) {
    FlightRecord unused;
    return Reader(doc, &unused).Check();
}

bool ParseFlightRecord(const json& doc, FlightRecord* record, std::string* problem) {
    *problem = RecordProblem(doc);
    // `problem` is set on every call, to "" on success, and `record` is left as it was on failure.
    if (!problem->empty()) return false;
    *record = RecordFromFields(doc);
    return true;
}

bool ReadFlightRecordLine(const json& doc, FlightRecord* record, std::string* error) {
    if (ParseFlightRecord(doc, record, error)) return true;
    *error = "not a lander-sim flight record: " + *error;
    return false;
}

json FlightRecordJson(const FlightRecord& r) {
    json j = json::object();
    j["job"] = r.job;
    j["key"] = r.key;
    auto put = [&j](const char* name, const auto& field) {
        if (field) j[name] = *field;
    };
    put("error", r.error);
    // An unrecognised cause is written with the text it was read with, through CauseText, not with
    // a name for the enum value.
    if (r.cause.present) j["cause"] = r.cause.value ? json(r.CauseText()) : json(nullptr);
    PutNullable(j, "step", r.step, [](long long s) { return json(s); });
    // An error record still holds the defaults, Landed and 0, which would look like a landing at
    // time 0 if written.
    if (!r.IsError()) {
        j["outcome"] = OutcomeName(r.outcome);
        j["time"] = r.time;
    }
    // A flown record made in code must set this to Null() when there was no touchdown. Left
    // absent, the field is not written and the line fails RecordProblem when read back.
    PutNullable(j, "touchdown", r.touchdown, TouchdownJson);
    put("reason", r.reason);
    // Writes the stored field and not FailureText(), which would add a derived failure to an older
    // record and report Error for an error record.
    if (r.failure.present)
        j["failure"] = r.failure.value ? json(*r.failure.value == FailureKind::Unrecognised
                                                  ? r.unrecognisedFailure
                                                  : FailureKindName(*r.failure.value))
                                       : json(nullptr);
    put("steps", r.steps);
    put("thrust_time", r.thrustTime);
    auto text = [](const std::string& s) { return json(s); };
    PutNullable(j, "scenario", r.scenario, text);
    PutNullable(j, "generator", r.generator, text);
    PutNullable(j, "kind", r.kind, text);
    PutNullable(j, "seed", r.seed, [](uint64_t s) { return json(s); });
    put("scenario_sha256", r.scenarioSha256);
    put("conditions", r.conditions);
    put("pad", r.pad);
    put("rules", r.rules);
    put("final", r.finalState);
    put("output_runs", r.outputRuns);
    put("ai_name", r.aiName);
    // The original objects are written, not the typed members beside them: a new sha256 in
    // `plugin` changes the line only if asWritten is changed too. The same holds for the host and
    // the tick timing.
    if (r.plugin) j["plugin"] = r.plugin->asWritten;
    if (r.host) j["lander_sim"] = r.host->asWritten;
    if (r.tickTiming) j["tick_timing"] = r.tickTiming->asWritten;
    // Must stay last, since these values are meant to replace typed ones of the same name, such as
    // an integer time or a touchdown with extra members.
    for (const auto& [name, value] : r.other.items()) j[name] = value;
    return j;
}

FlightRecord ErrorRecord(const std::string& message) {
    FlightRecord r;
    r.error = message;
    return r;
}

FlightRecord ErrorRecord(const std::string& message, const std::string& cause, long long step) {
    FlightRecord r = ErrorRecord(message);
    ErrorCause known = ErrorCause::Unrecognised;
    if (!ParseErrorCause(cause, &known)) r.unrecognisedCause = cause;
    r.cause = Nullable<ErrorCause>::Of(known);
    // Step 0 is a real step and is kept; -1 gives a null "step". The one-argument form leaves the
    // field absent instead.
    r.step = step >= 0 ? Nullable<long long>::Of(step) : Nullable<long long>::Null();
    return r;
}

FlightRecord PairingDigest(const FlightRecord& record) {
    FlightRecord d = record;
    d.step = {};
    d.pad.reset();
    d.rules.reset();
    d.maxLandingSpeed.reset();
    d.finalState.reset();
    d.conditions.reset();
    d.outputRuns.reset();
    d.steps.reset();
    d.thrustTime.reset();
    // A null touchdown stays null, and only one with a value is cut down to its speed.
    if (d.touchdown.HasValue()) {
        RecordTouchdown speedOnly;
        speedOnly.speed = d.touchdown.value->speed;
        d.touchdown = Nullable<RecordTouchdown>::Of(speedOnly);
    }
    // Of the fields kept as written, those a comparison reads or lists.
    json kept = json::object();
    for (const char* name :
         {"scenario", "seed", "generator", "kind", "outcome", "reason", "failure", "time", "cause",
          "ai_name", "scenario_sha256", "tick_timing", "lander_sim", "plugin"})
        if (record.other.contains(name)) kept[name] = record.other[name];
    // The kept original needs the same cut, because on writing it would replace the speed-only
    // touchdown with the full object.
    if (record.other.contains("touchdown")) {
        const json& t = record.other["touchdown"];
        kept["touchdown"] =
            t.is_object() ? json{{"speed", t.value("speed", json(nullptr))}} : json(nullptr);
    }
    d.other = std::move(kept);
    return d;
}

json IndexDigestJson(const FlightRecord& record) {
    // Goes through the full JSON so that values kept in `other` show up as they were written, not
    // as their typed reading.
    const json all = FlightRecordJson(record);
    json d;
    for (const char* key : {"job", "scenario", "seed", "error", "outcome", "reason", "steps",
                            "time", "touchdown", "final", "pad", "conditions"})
        if (all.contains(key)) d[key] = all[key];
    // Only the landing speed limit is passed on, and without one the digest has no "rules" at all.
    if (record.maxLandingSpeed) d["rules"] = {{"max_landing_speed", *record.maxLandingSpeed}};
    return d;
}

bool IsPairRecord(const json& doc) {
    // Looks only at the two names, to tell the kinds of line apart; PairRecordProblem judges what
    // they hold.
    return doc.is_object() && doc.contains("a") && doc.contains("b");
}

std::string PairRecordProblem(const json& r) {
    if (!r.is_object()) return "not a JSON object";
    for (const char* field : {"job", "key"})
        if (!r.contains(field) || !r[field].is_string())
            return std::string("no '") + field + "' string";
    for (const char* side : {"a", "b"}) {
        if (!r.contains(side)) return std::string("no '") + side + "' record";
        // Each side has to pass as a flight record in its own right, so a fault reads like "'a':
        // no 'key' string".
        const std::string problem = RecordProblem(r[side]);
        if (!problem.empty()) return std::string("'") + side + "': " + problem;
    }
    if (!r.contains("first_different_step") ||
        !(r["first_different_step"].is_null() || r["first_different_step"].is_number_integer()))
        return "no 'first_different_step' (a step or null)";
    return "";
}

bool ParsePairRecord(const json& doc, PairRecord* pair, std::string* problem) {
    *problem = PairRecordProblem(doc);
    if (!problem->empty()) return false;
    PairRecord p;
    p.job = doc["job"].get<std::string>();
    p.key = doc["key"].get<std::string>();
    const auto compared = doc.find("output_bytes_compared");
    // Unlike the step below, this field is optional: missing or not a boolean, it reads as false.
    // The end test has to come before the dereference.
    p.outputBytesCompared =
        compared != doc.end() && compared->is_boolean() && compared->get<bool>();
    // Null leaves the step empty; PairRecordProblem has already ruled out anything but null or an
    // integer.
    if (doc["first_different_step"].is_number_integer())
        p.firstDifferentStep = doc["first_different_step"].get<long long>();
    p.a = RecordFromFields(doc["a"]);
    p.b = RecordFromFields(doc["b"]);
    *pair = std::move(p);
    return true;
}

bool ReadPairRecordLine(const json& doc, PairRecord* pair, std::string* error) {
    if (ParsePairRecord(doc, pair, error)) return true;
    *error = "not a lander-sim paired record: " + *error;
    return false;
}

json PairRecordJson(const PairRecord& pair) {
    // An empty step is written as null and not left out, because PairRecordProblem refuses a line
    // without the field.
    return {{"job", pair.job},
            {"key", pair.key},
            {"output_bytes_compared", pair.outputBytesCompared},
            {"first_different_step",
             pair.firstDifferentStep ? json(*pair.firstDifferentStep) : json(nullptr)},
            {"a", FlightRecordJson(pair.a)},
            {"b", FlightRecordJson(pair.b)}};
}

}  // namespace sim
