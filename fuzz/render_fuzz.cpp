// Drives the picture and the replay page from flight records read from the
// fuzz input: states, segments and texts as raw double and float bit
// patterns (huge, tiny, infinite, NaN), texts and a plug-in name of any
// bytes, overlays of many steps, and a page budget. What must hold whatever
// the input: both renderers finish (the fuzzer's timeout catches a loop),
// the picture is well-formed XML within a size bound, and the page is
// within its budget, or refused with a reason when the flight's own track
// cannot fit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "render/render_html.h"
#include "render/render_svg.h"
#include "render/replay_record.h"
#include "scenarios/builtin_scenarios.h"
#include "xml_check.h"

namespace {

using fuzz::Input;

// A value as a flight could hold it: mostly near the world, at times any bit
// pattern at all.
double Value(Input& in) {
    const uint8_t kind = in.Byte();
    if (kind < 200) return (static_cast<double>(in.Word() % 200000) - 50000.0) / 100.0;
    return in.DoubleBits();
}

float Float(Input& in) { return static_cast<float>(Value(in)); }

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

sim::StepOverlay ReadStep(Input& in, int step) {
    sim::StepOverlay o;
    o.step = step;
    o.time = Value(in);
    // A few segment runs: a colour, a count, then points joined or not.
    const int runs = in.Byte() % 4;
    for (int r = 0; r < runs; ++r) {
        const uint32_t color = in.Word();
        const size_t count = in.Byte() % 2 ? in.Byte() : (size_t{in.Byte()} << 8);
        float x = Float(in), y = Float(in);
        for (size_t i = 0; i < count; ++i) {
            const float nx = i % 16 == 0 ? Float(in) : x + static_cast<float>(i % 7) * 0.3f;
            const float ny = i % 16 == 0 ? Float(in) : y + static_cast<float>(i % 5) * 0.2f;
            o.lines.push_back({x, y, nx, ny, 0, color});
            x = nx, y = ny;
        }
    }
    // Texts, often stacked on one spot.
    const int texts = (in.Byte() | (in.Byte() << 8)) % 1000;
    const float tx = Float(in), ty = Float(in);
    for (int i = 0; i < texts; ++i) {
        const bool stacked = in.Byte() % 2;
        o.texts.push_back({stacked ? tx : Float(in),
                           stacked ? ty + static_cast<float>(i) : Float(in), Float(in), 0,
                           in.Word(), in.Text(300)});
    }
    o.textCount = o.texts.size();
    o.lineCount = o.lines.size();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const sim::Scenario scenario = sim::BuiltinScenario(in.Byte() % 2 ? "default" : "cave");
    const size_t budget = 100000 + size_t{in.Word() % 4000} * 1000;
    sim::ReplayRecorder replay = sim::RecorderForPage(budget);
    sim::FlightResult r;
    r.scenario = in.Text(40);
    r.aiName = in.Text(255);
    r.outcome = static_cast<sim::Outcome>(in.Byte() % 4);
    r.reason = in.Text(40);
    r.time = Value(in);
    r.thrustTime = Value(in);
    const int steps = 1 + in.Byte() % 64;
    r.steps = steps;
    for (int k = 0; k < steps; ++k) {
        const double x = Value(in), y = Value(in);
        r.path.push_back({x, y, (in.Byte() & 1) != 0, Value(in)});
        sim::TraceRow row;
        row.step = k;
        row.time = Value(in);
        for (float& f : row.inputs) f = Float(in);
        for (uint8_t& b : row.outputs) b = in.Byte();
        r.trace.push_back(row);
        const sim::StepOverlay o = ReadStep(in, k);
        replay.OnStep(o);
        if (k == steps - 1 || in.Byte() % 8 == 0) r.overlay = o;
    }
    r.final = {Value(in), Value(in), Value(in), Value(in), Value(in)};
    r.path.push_back({r.final.x, r.final.y, false, r.final.angle});

    const std::string svg = sim::RenderFlightSvg(scenario, r);
    Check(sim::test::XmlProblem(svg).empty());
    Check(svg.size() < 8000000);

    std::string problem;
    const std::string page =
        sim::ReplayPage(scenario, r, replay, nlohmann::json::object(), "", budget, &problem);
    Check(page.empty() != problem.empty());
    Check(page.size() <= budget);
    return 0;
}
