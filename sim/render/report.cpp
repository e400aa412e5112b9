#include "render/report.h"

#include <cstdarg>
#include <cstdio>

#include "base/record_names.h"
#include "base/text_safety.h"
#include "scenarios/scenario_json.h"

namespace sim {

namespace {

// Why a flight that did not land failed, of the kinds the tables count.
FailureKind FailureOf(const FlightResult& r, const Rules& rules) {
    switch (r.outcome) {
        case Outcome::OutOfBounds:
            return FailureKind::OutOfBox;
        case Outcome::Timeout:
            return FailureKind::Timeout;
        default:
            break;
    }
    const Touchdown& t = r.touchdown;
    if (t.rock) return FailureKind::Rock;
    if (!t.onPad) return FailureKind::OffPad;
    return t.speed > rules.maxLandingSpeed ? FailureKind::TooFast : FailureKind::Tilted;
}

// Why the flight did not land, as the summaries count it; null for a landing.
nlohmann::json FailureName(const FlightResult& r, const Rules& rules) {
    return r.outcome == Outcome::Landed ? nlohmann::json(nullptr)
                                        : nlohmann::json(FailureKindName(FailureOf(r, rules)));
}

}  // namespace

nlohmann::json FlightReportJson(const FlightResult& r, const Scenario& s, long long seed) {
    using nlohmann::json;
    json j;
    // JSON holds UTF-8 only; a plug-in's name or a file path may hold any bytes.
    j["scenario"] = ValidUtf8(r.scenario);
    j["seed"] = seed >= 0 ? json(seed) : json(nullptr);
    j["ai_name"] = ValidUtf8(r.aiName);
    if (!r.aiNameSha256.empty()) {
        // The name was cut: what it was, in full.
        j["ai_name_bytes"] = r.aiNameBytes;
        j["ai_name_sha256"] = r.aiNameSha256;
    }
    j["outcome"] = OutcomeName(r.outcome);
    j["reason"] = r.reason;
    j["failure"] = FailureName(r, s.rules);
    j["steps"] = r.steps;
    j["time"] = r.time;
    j["thrust_time"] = r.thrustTime;
    if (r.touched) {
        const Touchdown& t = r.touchdown;
        j["touchdown"] = {{"x", t.x},         {"y", t.y},         {"vx", t.vx},       {"vy", t.vy},
                          {"angle", t.angle}, {"speed", t.speed}, {"on_pad", t.onPad}};
    } else {
        j["touchdown"] = nullptr;
    }
    j["final"] = {{"x", r.final.x},
                  {"y", r.final.y},
                  {"vx", r.final.vx},
                  {"vy", r.final.vy},
                  {"angle", r.final.angle}};
    j["pad"] = PadToJson(s.pad);
    j["rules"] = RulesToJson(s.rules);
    j["tick_timing"] = TickTimingJson(r.tickTiming);
    // Only when there are any, so a flight in the model's own world reports
    // as it always did.
    if (!NoConditions(s.conditions)) j["conditions"] = ConditionsToJson(s.conditions);
    return j;
}

void AppendLine(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(n));
        // What came from outside (names, errors, paths in records) is shown,
        // never obeyed, and a line stays a line a terminal can hold.
        text = EscapeControls(text);
        if (text.size() > MAX_LINE_BYTES) text = CutUtf8(text, MAX_LINE_BYTES - 4) + " ...";
        out += text;
    }
    va_end(again);
    out += '\n';
}

std::string FlightSummaryText(const FlightResult& r, const Scenario& s) {
    std::string out;
    auto line = LineWriter(out);
    // Names go to a terminal: control characters shown, not obeyed.
    out += "scenario     " + EscapeControls(r.scenario) + "\n";
    out += "autopilot    " + EscapeControls(r.aiName) + "\n";
    line("outcome      %s (%s)", OutcomeName(r.outcome), r.reason.c_str());
    if (r.touched) {
        const Touchdown& t = r.touchdown;
        line("touchdown    speed %s (vx %s, vy %s) at (%s, %s), angle %s rad", Num(t.speed, 3),
             Num(t.vx, 3), Num(t.vy, 3), Num(t.x, 2), Num(t.y, 2), Num(t.angle, 3));
        line("pad          x %s..%s at y %s, %s", Num(s.pad.x0, 2), Num(s.pad.x1, 2),
             Num(s.pad.y, 2), t.onPad ? "touched on the pad" : "missed");
    } else {
        line("final        (%s, %s), velocity (%s, %s), angle %s rad", Num(r.final.x, 2),
             Num(r.final.y, 2), Num(r.final.vx, 3), Num(r.final.vy, 3), Num(r.final.angle, 3));
    }
    line("flight time  %s (%d steps of %s)", Num(r.time, 3), r.steps, Num(s.rules.timeStep, 6));
    line("thrust time  %s", Num(r.thrustTime, 3));
    const TickTiming& tick = r.tickTiming;
    line("tick time    mean %s us, p50 %s, p99 %s, max %s; %llu over 1 ms, %llu over a 60 Hz frame",
         Num(tick.meanUs, 1), Num(tick.p50Us, 1), Num(tick.p99Us, 1), Num(tick.maxUs, 1),
         static_cast<unsigned long long>(tick.over1ms),
         static_cast<unsigned long long>(tick.overFrame));
    if (!NoConditions(s.conditions)) line("conditions   %s", ConditionsText(s.conditions).c_str());
    return out;
}

}  // namespace sim
