#include "render/render_html.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "render/web_assets.h"
#include "render/web_text.h"

namespace sim {

namespace {

// `v` to `digits` significant digits, so the page carries "80.00001", not
// the seventeen digits of a float widened to double.
nlohmann::json Sig(double v, int digits = 7) {
    if (!std::isfinite(v)) return nullptr;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return std::strtod(buf, nullptr);
}

nlohmann::json Points(const std::vector<Vec2>& pts) {
    nlohmann::json out = nlohmann::json::array();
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

void RecordForReplay(FlightOptions& options, ReplayRecorder& replay) {
    options.keepTrace = true;
    options.keepPath = true;
    options.keepOverlay = true;
    options.onStep = [&replay](const StepOverlay& step) { replay.OnStep(step); };
}

ReplayRecorder RecorderForPage(size_t pageBytes) {
    // At the default budget, the recorder's default shares: room for the
    // track of a flight of the default length beside them.
    const double overlayShare = static_cast<double>(ReplayRecorder::DEFAULT_FULL_BUDGET +
                                                    ReplayRecorder::DEFAULT_HIGHLIGHT_BUDGET +
                                                    ReplayRecorder::DEFAULT_BASE_BUDGET +
                                                    ReplayRecorder::DEFAULT_TEXT_BUDGET) /
                                (DEFAULT_PAGE_BUDGET_MB * 1e6);
    return ReplayRecorder::ForOverlayBudget(
        static_cast<size_t>(static_cast<double>(pageBytes) * overlayShare));
}

std::string ReplayPage(const Scenario& scenario, const FlightResult& result, ReplayRecorder& replay,
                       const nlohmann::json& report, const std::string& indexLink,
                       size_t budgetBytes, std::string* problem) {
    // The step the picture shows (--svg-step, by default the last planning
    // step) is kept whole, budget allowing, whatever the thinning left.
    replay.KeepWhole(result.overlay);
    bool compact = false;
    for (;;) {
        nlohmann::json data = ReplayData(scenario, result, replay, report, compact);
        if (!indexLink.empty()) data["index"] = indexLink;
        std::string page = RenderReplayHtml(data);
        if (page.size() <= budgetBytes) return page;
        if (!compact) {
            compact = true;  // first the track in its compact form
            continue;
        }
        // Thin the overlay by at least what the page is over, then look again.
        const size_t over = page.size() - budgetBytes;
        const size_t kept = replay.KeptBytes();
        bool shrunk = false;
        while (replay.KeptBytes() + over + over / 16 > kept && replay.Shrink()) shrunk = true;
        if (!shrunk) {
            *problem = "the replay page of " + std::to_string(result.steps) + " steps needs " +
                       std::to_string(page.size()) + " bytes without the plug-in's overlay, " +
                       "more than its budget of " + std::to_string(budgetBytes) +
                       " (raise --html-budget or fly a shorter flight)";
            return std::string();
        }
    }
}

int TouchdownControllerStep(int lastPlanStep, int steps) {
    return lastPlanStep >= 0 && lastPlanStep + 1 < steps ? lastPlanStep + 1 : -1;
}

namespace {

// The quanta of the compact track: finer than the page shows any of them.
constexpr double POSITION_QUANTUM = 1e-4, VELOCITY_QUANTUM = 1e-4, ANGLE_QUANTUM = 1e-5,
                 SENSOR_QUANTUM = 1e-3;

nlohmann::json CompactTrack(const FlightResult& r) {
    std::vector<double> x, y, vx, vy, angle, sensors;
    for (const TraceRow& row : r.trace) {
        x.push_back(row.inputs[0]);
        y.push_back(row.inputs[1]);
        vx.push_back(row.inputs[2]);
        vy.push_back(row.inputs[3]);
        angle.push_back(row.inputs[4]);
        for (int i = 0; i < 8; ++i) sensors.push_back(row.inputs[7 + i]);
    }
    x.push_back(r.final.x);
    y.push_back(r.final.y);
    vx.push_back(r.final.vx);
    vy.push_back(r.final.vy);
    angle.push_back(r.final.angle);
    return {{"quantum",
             {{"x", POSITION_QUANTUM},
              {"y", POSITION_QUANTUM},
              {"vx", VELOCITY_QUANTUM},
              {"vy", VELOCITY_QUANTUM},
              {"angle", ANGLE_QUANTUM},
              {"sensors", SENSOR_QUANTUM}}},
            {"x", EncodeColumn(x, POSITION_QUANTUM)},
            {"y", EncodeColumn(y, POSITION_QUANTUM)},
            {"vx", EncodeColumn(vx, VELOCITY_QUANTUM)},
            {"vy", EncodeColumn(vy, VELOCITY_QUANTUM)},
            {"angle", EncodeColumn(angle, ANGLE_QUANTUM)},
            {"sensors", EncodeColumn(sensors, SENSOR_QUANTUM)}};
}

}  // namespace

nlohmann::json ReplayData(const Scenario& scenario, const FlightResult& r,
                          const ReplayRecorder& replay, const nlohmann::json& report,
                          bool compactTrack) {
    if (r.trace.size() != static_cast<size_t>(r.steps) || replay.Steps() != r.steps)
        throw std::logic_error("replay data: the flight was not recorded step by step");
    // One entry per step (the state the plug-in was handed, as floats), then
    // the state the flight ended in.
    nlohmann::json x = nlohmann::json::array(), y = x, vx = x, vy = x, angle = x, sensors = x;
    std::string controls;
    for (const TraceRow& row : r.trace) {
        x.push_back(Sig(row.inputs[0]));
        y.push_back(Sig(row.inputs[1]));
        vx.push_back(Sig(row.inputs[2]));
        vy.push_back(Sig(row.inputs[3]));
        angle.push_back(Sig(row.inputs[4]));
        for (int i = 0; i < 8; ++i) sensors.push_back(Sig(row.inputs[7 + i], 6));
        controls += static_cast<char>('0' + (row.outputs[0] != 0) + 2 * (row.outputs[1] != 0) +
                                      4 * (row.outputs[2] != 0));
    }
    x.push_back(Sig(r.final.x));
    y.push_back(Sig(r.final.y));
    vx.push_back(Sig(r.final.vx));
    vy.push_back(Sig(r.final.vy));
    angle.push_back(Sig(r.final.angle));
    const int takeover = TouchdownControllerStep(replay.LastPlanStep(), r.steps);
    nlohmann::json data = {
        {"format", 1},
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
    if (compactTrack) {
        data.erase("track");
        data.erase("sensors");
        data["track_code"] = CompactTrack(r);
    }
    // Only when there are any, so the page of a flight in the model's own
    // world stays as it was.
    const Conditions& c = scenario.conditions;
    if (!NoConditions(c))
        data["conditions"] = {{"text", ConditionsText(c)}, {"wind", {c.windX, c.windY}}};
    return data;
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
