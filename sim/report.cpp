/*
 * Turns one finished flight into two forms, a JSON object and a few lines of terminal text, from
 * the same FlightResult and Scenario. Both branch on r.touched, so touchdown figures appear just
 * for a flight that touched something. Names pass through ValidUtf8 for JSON and through
 * EscapeControls for the terminal, because the two outputs have different limits on bytes. The
 * text form rests on AppendLine, which measures a line before writing it and so never cuts one to
 * a fixed buffer.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>

#include "scenario_json.h"
#include "text_safety.h"

namespace sim {

namespace {

// Why the flight did not land, as the summaries count it; null for a landing.
nlohmann::json FailureName(const FlightResult& r, const Rules& rules) {
    // Only Crashed leaves the switch, so the touchdown is read for no other outcome.
    switch (r.outcome) {
        case Outcome::Landed:
            return nullptr;
        case Outcome::OutOfBounds:
            return "out_of_box";
        case Outcome::Timeout:
            return "timeout";
        case Outcome::Crashed:
            break;
    }
    // Several causes can hold at once; the order of the tests picks the one reported. The angle is
    // not looked at: with a limit of 2, a crash on the pad at 2.5 is "too_fast" and one at exactly
    // 2 is "tilted" by elimination.
    const Touchdown& t = r.touchdown;
    if (t.rock) return "rock";
    if (!t.onPad) return "off_pad";
    return t.speed > rules.maxLandingSpeed ? "too_fast" : "tilted";
}

}  // namespace

nlohmann::json FlightReportJson(const FlightResult& r, const Scenario& s, long long seed) {
    using nlohmann::json;
    json j;
    // JSON holds UTF-8 only; a plug-in's name or a file path may hold any bytes.
    j["scenario"] = ValidUtf8(r.scenario);
    // Zero is a real seed, so only a negative one becomes null.
    j["seed"] = seed >= 0 ? json(seed) : json(nullptr);
    j["ai_name"] = ValidUtf8(r.aiName);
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
    return j;
}

void AppendLine(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    // With a null buffer of size 0, vsnprintf writes nothing and returns the length without the
    // terminator. A negative result (a formatting error) or 0 leaves just the newline.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = out.size();
        // Room for the terminator vsnprintf writes; the second resize drops it again. For "abc", n
        // is 3: the string grows by 4, then shrinks to 3 added characters.
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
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
        line("touchdown    speed %.3f (vx %.3f, vy %.3f) at (%.2f, %.2f), angle %.3f rad", t.speed,
             t.vx, t.vy, t.x, t.y, t.angle);
        line("pad          x %.2f..%.2f at y %.2f, %s", s.pad.x0, s.pad.x1, s.pad.y,
             t.onPad ? "touched on the pad" : "missed");
    } else {
        line("final        (%.2f, %.2f), velocity (%.3f, %.3f), angle %.3f rad", r.final.x,
             r.final.y, r.final.vx, r.final.vy, r.final.angle);
    }
    line("flight time  %.3f (%d steps of %.6f)", r.time, r.steps, s.rules.timeStep);
    line("thrust time  %.3f", r.thrustTime);
    const TickTiming& tick = r.tickTiming;
    // The casts make the counters match %llu whatever integer type they have.
    line(
        "tick time    mean %.1f us, p50 %.1f, p99 %.1f, max %.1f; %llu over 1 ms, %llu over a "
        "60 Hz frame",
        tick.meanUs, tick.p50Us, tick.p99Us, tick.maxUs,
        static_cast<unsigned long long>(tick.over1ms),
        static_cast<unsigned long long>(tick.overFrame));
    return out;
}

}  // namespace sim
