/*
 * Turns a recorded flight into one standalone HTML replay page. RecordForReplay has to be applied
 * to the options before the flight runs, because the page is built from the step-by-step trace and
 * from what the recorder collected on the way. Afterwards ReplayPage gathers scenario, track,
 * controls, sensors and overlay into a single JSON value and writes it, with style sheet and
 * script, into the built-in template.
 */
#include "render_html.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "web_assets.h"
#include "web_text.h"

namespace sim {

namespace {

// `v` to `digits` significant digits, so the page carries "80.00001", not
// the seventeen digits of a float widened to double.
nlohmann::json Sig(double v, int digits = 7) {
    // JSON has no NaN or infinity, so such a value becomes null and still takes its place in an
    // array.
    if (!std::isfinite(v)) return nullptr;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return std::strtod(buf, nullptr);
}

nlohmann::json Points(const std::vector<Vec2>& pts) {
    nlohmann::json out = nlohmann::json::array();
    // A braced pair of numbers becomes a two-element array, so the result is [[x, y], ...].
    for (const Vec2& p : pts) out.push_back({Sig(p.x), Sig(p.y)});
    return out;
}

nlohmann::json ScenarioData(const Scenario& s) {
    nlohmann::json rocks = nlohmann::json::array();
    for (const Polygon& r : s.rocks) rocks.push_back(Points(r.vertices));
    return {
        {"name", s.name},
        {"ground", Points(s.ground)},
        {"rocks", rocks},
        {"pad", {{"x0", Sig(s.pad.x0)}, {"x1", Sig(s.pad.x1)}, {"y", Sig(s.pad.y)}}},
        {"start", {Sig(s.start.x), Sig(s.start.y)}},
        {"target", {Sig(static_cast<float>(s.pad.CentreX())), Sig(static_cast<float>(s.pad.y))}},
        {"world", {WORLD_MIN, WORLD_MAX}}};
}

}  // namespace

// The callback holds a reference to `replay`, so the recorder must outlive every flight run with
// these options.
void RecordForReplay(FlightOptions& options, ReplayRecorder& replay) {
    options.keepTrace = true;
    options.keepPath = true;
    options.keepOverlay = true;
    options.onStep = [&replay](const StepOverlay& step) { replay.OnStep(step); };
}

std::string ReplayPage(const Scenario& scenario, const FlightResult& result, ReplayRecorder& replay,
                       const nlohmann::json& report, const std::string& indexLink) {
    // The step the picture shows (--svg-step, by default the last planning
    // step) is kept whole whatever the thinning left.
    replay.KeepWhole(result.overlay);
    // Has to follow KeepWhole, since ToJson writes only what the recorder holds at that moment.
    nlohmann::json data = ReplayData(scenario, result, replay, report);
    if (!indexLink.empty()) data["index"] = indexLink;
    return RenderReplayHtml(data);
}

// The step after the last planning step, or -1 when no step planned or the last one did. With 1000
// steps, a last planning step of 899 gives 900, and 999 gives -1.
int TouchdownControllerStep(int lastPlanStep, int steps) {
    return lastPlanStep >= 0 && lastPlanStep + 1 < steps ? lastPlanStep + 1 : -1;
}

nlohmann::json ReplayData(const Scenario& scenario, const FlightResult& r,
                          const ReplayRecorder& replay, const nlohmann::json& report) {
    // The arrays below are matched by step number alone, so trace and recorder must both have
    // exactly r.steps entries.
    if (r.trace.size() != static_cast<size_t>(r.steps) || replay.Steps() != r.steps)
        throw std::logic_error("replay data: the flight was not recorded step by step");
    // One entry per step (the state the plug-in was handed, as floats), then
    // the state the flight ended in.
    nlohmann::json x = nlohmann::json::array(), y = x, vx = x, vy = x, angle = x, sensors = x;
    // One digit per step, '0' to '7', adding 1, 2 and 4 for the three outputs: outputs 0 and 2 set
    // give '5'.
    std::string controls;
    for (const TraceRow& row : r.trace) {
        x.push_back(Sig(row.inputs[0]));
        y.push_back(Sig(row.inputs[1]));
        vx.push_back(Sig(row.inputs[2]));
        vy.push_back(Sig(row.inputs[3]));
        angle.push_back(Sig(row.inputs[4]));
        // Flat array: sensor i of step k stands at 8 * k + i.
        for (int i = 0; i < 8; ++i) sensors.push_back(Sig(row.inputs[7 + i], 6));
        controls += static_cast<char>('0' + (row.outputs[0] != 0) + 2 * (row.outputs[1] != 0) +
                                      4 * (row.outputs[2] != 0));
    }
    // The track arrays thus hold steps + 1 entries, while controls and sensors cover only the
    // steps.
    x.push_back(Sig(r.final.x));
    y.push_back(Sig(r.final.y));
    vx.push_back(Sig(r.final.vx));
    vy.push_back(Sig(r.final.vy));
    angle.push_back(Sig(r.final.angle));
    const int takeover = TouchdownControllerStep(replay.LastPlanStep(), r.steps);
    return {{"format", 1},
            {"scenario", ScenarioData(scenario)},
            {"ai_name", r.aiName},
            {"report", report},
            {"dt", scenario.rules.timeStep},
            {"steps", r.steps},
            {"track", {{"x", x}, {"y", y}, {"vx", vx}, {"vy", vy}, {"angle", angle}}},
            {"controls", controls},
            {"sensors", sensors},
            {"sensor_range", scenario.rules.sensorRange},
            {"markers",
             {{"touchdown_controller", takeover >= 0 ? nlohmann::json(takeover) : nullptr},
              {"end", r.steps}}},
            {"overlay", replay.ToJson()}};
}

std::string RenderReplayHtml(const nlohmann::json& data) {
    std::string page = web::REPLAY_HTML;
    // The data goes in last, so nothing in it can be taken for a placeholder.
    if (!FillPlaceholder(page, "/*@REPLAY_CSS@*/", web::REPLAY_CSS) ||
        !FillPlaceholder(page, "/*@REPLAY_JS@*/", web::REPLAY_JS) ||
        !FillPlaceholder(page, "@FLIGHT_DATA@", JsonForScript(data)))
        throw std::logic_error("replay page template lacks a placeholder");
    return page;
}

}  // namespace sim
