// Scenario files: JSON in, JSON out, with errors that name the file and the
// field so a user can fix the file without guessing.
#include "scenarios/scenario_json.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "base/json_layout.h"
#include "base/suggest.h"

namespace sim {

namespace {

using nlohmann::json;

class Reader {
public:
    explicit Reader(const std::string& source) : source_(source) {}

    [[noreturn]] void Fail(const std::string& field, const std::string& problem) const {
        throw ScenarioError(source_ + ": field '" + field + "': " + problem);
    }

    const json& Require(const json& obj, const std::string& key, const std::string& path) const {
        auto it = obj.find(key);
        if (it == obj.end()) Fail(path, "missing");
        return *it;
    }

    double Number(const json& v, const std::string& path) const {
        if (!v.is_number()) Fail(path, "expected a number, got " + std::string(v.type_name()));
        const double d = v.get<double>();
        if (!std::isfinite(d)) Fail(path, "not a finite number");
        return d;
    }

    double NumberField(const json& obj, const std::string& key, const std::string& path) const {
        return Number(Require(obj, key, path), path);
    }

    double OptionalNumber(const json& obj, const std::string& key, const std::string& path,
                          double fallback) const {
        auto it = obj.find(key);
        return it == obj.end() ? fallback : Number(*it, path);
    }

    const json& Object(const json& v, const std::string& path) const {
        if (!v.is_object()) Fail(path, "expected an object, got " + std::string(v.type_name()));
        return v;
    }

    // Refuses any key of `obj` not in `known`, so a misspelt field inside an
    // object fails as loudly as one at the top level. `prefix` is "" or "pad.".
    void OnlyKnown(const json& obj, std::initializer_list<const char*> known,
                   const std::string& prefix) const {
        const std::vector<std::string> names(known.begin(), known.end());
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (std::find(names.begin(), names.end(), it.key()) != names.end()) continue;
            const std::string near = NearestName(it.key(), names);
            Fail(prefix + it.key(), near.empty()
                                        ? "unknown field"
                                        : "unknown field; did you mean '" + prefix + near + "'?");
        }
    }

    const json& Array(const json& v, const std::string& path) const {
        if (!v.is_array()) Fail(path, "expected an array, got " + std::string(v.type_name()));
        return v;
    }

    Vec2 Point(const json& v, const std::string& path) const {
        if (!v.is_array() || v.size() != 2) Fail(path, "expected a point [x, y]");
        return {Number(v[0], path + "[0]"), Number(v[1], path + "[1]")};
    }

    std::vector<Vec2> Points(const json& v, const std::string& path, size_t most) const {
        std::vector<Vec2> points;
        const json& arr = Array(v, path);
        if (arr.size() > most) Fail(path, "more than " + std::to_string(most) + " points");
        for (size_t i = 0; i < arr.size(); ++i)
            points.push_back(Point(arr[i], path + "[" + std::to_string(i) + "]"));
        return points;
    }

private:
    std::string source_;
};

// Watches a parse for a key given twice in one object, which nlohmann
// would let through silently (it keeps the last), and names the first one
// by its path: "pad.x0", "[]" standing for a place in an array.
class DuplicateKeyWatch {
public:
    void OnEvent(json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open_.push_back({true, {}});
                break;
            case json::parse_event_t::array_start:
                open_.push_back({false, {}});
                path_.push_back("[]");
                break;
            case json::parse_event_t::key:
                OnKey(parsed.get<std::string>());
                break;
            case json::parse_event_t::value:
                ValueDone();
                break;
            case json::parse_event_t::object_end:
                if (!open_.empty()) open_.pop_back();
                ValueDone();
                break;
            case json::parse_event_t::array_end:
                if (!open_.empty()) open_.pop_back();
                if (!path_.empty()) path_.pop_back();
                ValueDone();
                break;
        }
    }
    /// The first key given twice, by its path; "" when none was.
    const std::string& Duplicate() const { return duplicate_; }

private:
    void OnKey(const std::string& key) {
        if (open_.empty()) return;
        for (const std::string& k : open_.back().keys) {
            if (k != key || !duplicate_.empty()) continue;
            for (const std::string& p : path_)
                duplicate_ += p == "[]" || duplicate_.empty() ? p : "." + p;
            duplicate_ += duplicate_.empty() ? key : "." + key;
        }
        open_.back().keys.push_back(key);
        path_.push_back(key);
    }
    void ValueDone() {
        if (!open_.empty() && open_.back().object && !path_.empty()) path_.pop_back();  // its key
    }

    // The containers being read, innermost last, with the keys seen so far
    // in each object; the path to the current value, for the message.
    struct Container {
        bool object;
        std::vector<std::string> keys;
    };
    std::vector<Container> open_;
    std::vector<std::string> path_;
    std::string duplicate_;
};

// Parses JSON text, refusing a key given twice in one object, and naming
// the problem for what nlohmann throws (a syntax error, a number outside
// the double range).
json ParseStrict(const std::string& text, const std::string& source) {
    DuplicateKeyWatch keys;
    const json::parser_callback_t watch = [&keys](int, json::parse_event_t event, json& parsed) {
        keys.OnEvent(event, parsed);
        return true;
    };
    json doc;
    try {
        doc = json::parse(text, watch);
    } catch (const json::exception& e) {
        // nlohmann's message starts with its own prefix; keep the useful tail.
        std::string what = e.what();
        const auto tail = what.find("] ");
        if (tail != std::string::npos) what = what.substr(tail + 2);
        throw ScenarioError(source + ": not valid JSON: " + what +
                            (e.id == 406 ? " (outside the range of a double)" : ""));
    }
    if (!keys.Duplicate().empty())
        throw ScenarioError(source + ": field '" + keys.Duplicate() + "': given more than once");
    return doc;
}

// A string field, or `fallback` when it is not there.
std::string OptionalString(const Reader& r, const json& doc, const char* key,
                           const std::string& fallback) {
    const auto it = doc.find(key);
    if (it == doc.end()) return fallback;
    if (!it->is_string()) r.Fail(key, "expected a string");
    return it->get<std::string>();
}

std::vector<Polygon> ReadRocks(const Reader& r, const json& rocks) {
    r.Array(rocks, "rocks");
    if (rocks.size() > MAX_ROCKS)
        r.Fail("rocks", "more than " + std::to_string(MAX_ROCKS) + " rocks");
    std::vector<Polygon> read;
    for (size_t i = 0; i < rocks.size(); ++i)
        read.push_back({r.Points(rocks[i], "rocks[" + std::to_string(i) + "]", MAX_ROCK_VERTICES)});
    return read;
}

Pad ReadPad(const Reader& r, const json& doc) {
    const json& pad = r.Object(r.Require(doc, "pad", "pad"), "pad");
    r.OnlyKnown(pad, {"x0", "x1", "y"}, "pad.");
    Pad read;
    read.x0 = r.NumberField(pad, "x0", "pad.x0");
    read.x1 = r.NumberField(pad, "x1", "pad.x1");
    read.y = r.NumberField(pad, "y", "pad.y");
    return read;
}

LanderStart ReadStart(const Reader& r, const json& doc) {
    const json& start = r.Object(r.Require(doc, "start", "start"), "start");
    r.OnlyKnown(start, {"x", "y", "vx", "vy", "angle"}, "start.");
    LanderStart read;
    read.x = r.NumberField(start, "x", "start.x");
    read.y = r.NumberField(start, "y", "start.y");
    read.vx = r.OptionalNumber(start, "vx", "start.vx", 0.0);
    read.vy = r.OptionalNumber(start, "vy", "start.vy", 0.0);
    read.angle = r.OptionalNumber(start, "angle", "start.angle", 0.0);
    return read;
}

// The rules the file gives, laid over `d`, the defaults.
Rules ReadRules(const Reader& r, const json& given, Rules d) {
    const json& rules = r.Object(given, "rules");
    r.OnlyKnown(rules, {"time_step", "time_limit", "sensor_range", "max_landing_speed", "max_tilt"},
                "rules.");
    d.timeStep = r.OptionalNumber(rules, "time_step", "rules.time_step", d.timeStep);
    d.timeLimit = r.OptionalNumber(rules, "time_limit", "rules.time_limit", d.timeLimit);
    d.sensorRange = r.OptionalNumber(rules, "sensor_range", "rules.sensor_range", d.sensorRange);
    d.maxLandingSpeed =
        r.OptionalNumber(rules, "max_landing_speed", "rules.max_landing_speed", d.maxLandingSpeed);
    d.maxTilt = r.OptionalNumber(rules, "max_tilt", "rules.max_tilt", d.maxTilt);
    return d;
}

}  // namespace

Scenario ParseScenario(const std::string& text, const std::string& source) {
    if (text.size() > MAX_SCENARIO_FILE_BYTES)
        throw ScenarioError(source + ": larger than " + std::to_string(MAX_SCENARIO_FILE_BYTES) +
                            " bytes, the most a scenario file may hold");
    const json doc = ParseStrict(text, source);
    Reader r(source);
    r.Object(doc, "(top level)");
    r.OnlyKnown(
        doc, {"name", "description", "ground", "rocks", "pad", "start", "rules", "conditions"}, "");

    Scenario s;
    s.name = OptionalString(r, doc, "name", source);
    s.description = OptionalString(r, doc, "description", s.description);
    s.ground = r.Points(r.Require(doc, "ground", "ground"), "ground", MAX_GROUND_POINTS);
    if (auto it = doc.find("rocks"); it != doc.end()) s.rocks = ReadRocks(r, *it);
    s.pad = ReadPad(r, doc);
    s.start = ReadStart(r, doc);
    if (auto it = doc.find("rules"); it != doc.end()) s.rules = ReadRules(r, *it, s.rules);
    if (auto it = doc.find("conditions"); it != doc.end())
        s.conditions = ConditionsFromJson(*it, source);
    ValidateScenario(s, source);
    return s;
}

Scenario LoadScenarioFile(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw ScenarioError(path + ": is a directory, not a scenario file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path + ": cannot open scenario file");
    // Read at most one byte past the limit: a huge file (or an endless FIFO)
    // is refused without being read whole.
    std::string text(MAX_SCENARIO_FILE_BYTES + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) throw ScenarioError(path + ": cannot read scenario file");
    return ParseScenario(text, path);
}

nlohmann::ordered_json PadToJson(const Pad& pad) {
    return {{"x0", pad.x0}, {"x1", pad.x1}, {"y", pad.y}};
}

nlohmann::ordered_json RulesToJson(const Rules& rules) {
    return {{"time_step", rules.timeStep},
            {"time_limit", rules.timeLimit},
            {"sensor_range", rules.sensorRange},
            {"max_landing_speed", rules.maxLandingSpeed},
            {"max_tilt", rules.maxTilt}};
}

// The fields in the order the file format lists them, each point on a line
// of its own as [x, y], so the output is easy to edit into a new scenario.
std::string ScenarioToJson(const Scenario& s) {
    using nlohmann::ordered_json;
    auto points = [](const std::vector<Vec2>& list) {
        ordered_json arr = ordered_json::array();
        for (const Vec2& p : list) arr.push_back({p.x, p.y});
        return arr;
    };
    ordered_json doc;
    doc["name"] = s.name;
    if (!s.description.empty()) doc["description"] = s.description;
    doc["ground"] = points(s.ground);
    doc["rocks"] = ordered_json::array();
    for (const Polygon& rock : s.rocks) doc["rocks"].push_back(points(rock.vertices));
    doc["pad"] = PadToJson(s.pad);
    doc["start"] = {{"x", s.start.x},
                    {"y", s.start.y},
                    {"vx", s.start.vx},
                    {"vy", s.start.vy},
                    {"angle", s.start.angle}};
    doc["rules"] = RulesToJson(s.rules);
    // Only when there are any, so a scenario without them prints as before.
    if (!NoConditions(s.conditions)) doc["conditions"] = ConditionsToJson(s.conditions);
    return LayoutJson(doc);
}

}  // namespace sim
