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
#include <cstring>
#include <string>

#include "render/render_html.h"
#include "render/render_svg.h"
#include "render/replay_record.h"
#include "scenarios/builtin_scenarios.h"
#include "xml_check.h"

namespace {

// The fuzz input, read front to back; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
        return w;
    }
    // A value as a flight could hold it: mostly near the world, at times
    // any bit pattern at all.
    double Value() {
        const uint8_t kind = Byte();
        if (kind < 200) return (static_cast<double>(Word() % 200000) - 50000.0) / 100.0;
        uint64_t bits = Word();
        bits |= static_cast<uint64_t>(Word()) << 32;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float Float() { return static_cast<float>(Value()); }
    std::string Text(size_t maxBytes) {
        const size_t n = Byte() % (maxBytes + 1);
        std::string s;
        for (size_t i = 0; i < n && !Done(); ++i) s += static_cast<char>(Byte());
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

sim::StepOverlay ReadStep(Input& in, int step) {
    sim::StepOverlay o;
    o.step = step;
    o.time = in.Value();
    // A few segment runs: a colour, a count, then points joined or not.
    const int runs = in.Byte() % 4;
    for (int r = 0; r < runs; ++r) {
        const uint32_t color = in.Word();
        const size_t count = in.Byte() % 2 ? in.Byte() : (size_t{in.Byte()} << 8);
        float x = in.Float(), y = in.Float();
        for (size_t i = 0; i < count; ++i) {
            const float nx = i % 16 == 0 ? in.Float() : x + static_cast<float>(i % 7) * 0.3f;
            const float ny = i % 16 == 0 ? in.Float() : y + static_cast<float>(i % 5) * 0.2f;
            o.lines.push_back({x, y, nx, ny, 0, color});
            x = nx, y = ny;
        }
    }
    // Texts, often stacked on one spot.
    const int texts = (in.Byte() | (in.Byte() << 8)) % 1000;
    const float tx = in.Float(), ty = in.Float();
    for (int i = 0; i < texts; ++i) {
        const bool stacked = in.Byte() % 2;
        o.texts.push_back({stacked ? tx : in.Float(),
                           stacked ? ty + static_cast<float>(i) : in.Float(), in.Float(), 0,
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
    r.time = in.Value();
    r.thrustTime = in.Value();
    const int steps = 1 + in.Byte() % 64;
    r.steps = steps;
    for (int k = 0; k < steps; ++k) {
        const double x = in.Value(), y = in.Value();
        r.path.push_back({x, y, (in.Byte() & 1) != 0, in.Value()});
        sim::TraceRow row;
        row.step = k;
        row.time = in.Value();
        for (float& f : row.inputs) f = in.Float();
        for (uint8_t& b : row.outputs) b = in.Byte();
        r.trace.push_back(row);
        const sim::StepOverlay o = ReadStep(in, k);
        replay.OnStep(o);
        if (k == steps - 1 || in.Byte() % 8 == 0) r.overlay = o;
    }
    r.final = {in.Value(), in.Value(), in.Value(), in.Value(), in.Value()};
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
