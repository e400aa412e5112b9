// The planning step (grid view and candidate search) of the plug-in against
// the plain reference in tests/reference, on the same grid states, in one
// run: today's fixed benchmark states and the planning steps of recorded
// flights (data/flights.txt), with no line callback and with a counting one.
// The reference is timed three ways, interleaved with the plug-in: with the
// portable sine and cosine at every sample (as the motion model is written),
// with the C library's at every sample, and with the portable ones memoised
// by the angle's bits (the same bits, nearly free). The last two are the
// plain implementations a game would ship; the first flatters the plug-in,
// whose accelerations come from a cache by attitude.
//
// Prints per-step medians and 99th percentiles, samples per step, ns per
// sample and the ratio plug-in / reference for each baseline. Every step is
// also checked for identical controls (with and without a line callback)
// and identical drawn segments against the portable and the memoised
// reference; the C library's may differ in the last bits of an
// acceleration, and the steps where its controls or sample count differ
// are only counted.
//
//   planning_step_bench [--data FILE] [--repeats N] [--flight NAME] [--isa auto|sse2|scalar]
//                       [--plugin-only]
//
// --plugin-only skips the reference altogether, its timing and its checks
// (for profiling the plug-in; the reference columns and ratios are then
// meaningless, and only the plug-in's own runs with and without a line
// callback are compared).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flights.h"
#include "planner_reference.h"
#include "plugin_adapter.h"

namespace {

using bench::FlightStep;
using bench::RecordedFlight;
namespace ref = planner_reference;

// ---- callbacks: none, counting, and hashing (for the equality check) ----

uint64_t linesCounted = 0;
void CountLine(float, float, float, float, int32_t, uint32_t) { ++linesCounted; }

uint64_t lineHash = 0;
uint64_t hashedLines = 0;
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
void HashLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    const uint32_t words[6] = {Bits(x0), Bits(y0), Bits(x1), Bits(y1), static_cast<uint32_t>(zero),
                               color};
    for (uint32_t w : words) lineHash = (lineHash ^ w) * 0x100000001b3ull;
    ++hashedLines;
}

// ---- one planning step, either way ----

using Clock = std::chrono::steady_clock;

struct StepResult {
    ref::Controls controls;
    uint64_t samples;
};

StepResult RunPlugin(ref::LineFn line) {
    adapter::SetLineCallback(line);
    const uint64_t before = adapter::SamplesTaken();
    const ref::Controls c = adapter::PlanningStep();
    return {c, adapter::SamplesTaken() - before};
}

StepResult RunReference(ref::LineFn line, ref::Trigonometry trigonometry) {
    ref::Context context = adapter::ReferenceContext(line);
    context.trigonometry = trigonometry;
    const ref::Lander lander = adapter::CurrentLander();
    ref::DrawGridView(context, lander.x, lander.y, adapter::CurrentWaveStamp());
    const ref::Controls c = ref::Select(context, lander);
    return {c, context.samples};
}

template <typename Fn>
double TimeOnce(Fn fn) {
    const Clock::time_point start = Clock::now();
    fn();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double fraction) {
    std::sort(v.begin(), v.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(v.size()));
    if (index >= v.size()) index = v.size() - 1;
    return v[index];
}

// The baselines, in the order they are printed.
constexpr int BASELINES = 3;
constexpr ref::Trigonometry BASELINE_TRIGONOMETRY[BASELINES] = {
    ref::Trigonometry::Portable, ref::Trigonometry::Platform, ref::Trigonometry::Memoised};
constexpr const char* BASELINE_NAMES[BASELINES] = {"portable", "libm", "memo"};

// Per-step figures of one set of steps, for both callback modes.
struct Series {
    std::vector<double> plugin[2], reference[BASELINES][2];
    uint64_t samples = 0;
    uint64_t pluginSamples[2] = {0, 0};
    int steps = 0;
    int divergences = 0;
    int platformDifferences = 0;
    std::string firstDivergence;
};

bool SameControls(const ref::Controls& a, const ref::Controls& b) {
    return a.thrust == b.thrust && a.increase == b.increase && a.decrease == b.decrease;
}

// Times the current state's planning step, repeats times each way and mode,
// and checks that both ways draw and choose the same.
bool timeReference = true;

void MeasureStep(Series& series, int repeats, const std::string& where) {
    lineHash = 0xcbf29ce484222325ull;
    hashedLines = 0;
    const StepResult pluginCheck = RunPlugin(HashLine);
    const uint64_t pluginHash = lineHash, pluginLines = hashedLines;
    bool diverged = false;
    for (ref::Trigonometry trigonometry :
         {ref::Trigonometry::Portable, ref::Trigonometry::Memoised}) {
        if (!timeReference) break;
        lineHash = 0xcbf29ce484222325ull;
        hashedLines = 0;
        const StepResult referenceCheck = RunReference(HashLine, trigonometry);
        diverged = diverged || !SameControls(pluginCheck.controls, referenceCheck.controls) ||
                   pluginHash != lineHash || pluginLines != hashedLines ||
                   pluginCheck.samples != referenceCheck.samples;
        if (trigonometry == ref::Trigonometry::Portable) series.samples += referenceCheck.samples;
    }
    // Without a line callback the plug-in takes shortcuts of its own; the
    // controls must still be the reference's.
    const StepResult quietCheck = RunPlugin(nullptr);
    if (diverged || !SameControls(quietCheck.controls, pluginCheck.controls)) {
        if (series.divergences++ == 0) series.firstDivergence = where;
    }
    if (timeReference) {
        const StepResult platformCheck = RunReference(nullptr, ref::Trigonometry::Platform);
        if (!SameControls(platformCheck.controls, pluginCheck.controls) ||
            platformCheck.samples != pluginCheck.samples)
            ++series.platformDifferences;
    } else {
        series.samples += pluginCheck.samples;
    }
    ++series.steps;

    // The plug-in and the baselines take turns, so that a change in the
    // machine's load reaches all of them alike.
    for (int mode = 0; mode < 2; ++mode) {
        const ref::LineFn line = mode == 0 ? nullptr : CountLine;
        std::vector<double> p, r[BASELINES];
        for (int i = 0; i < repeats; ++i) {
            uint64_t taken = 0;
            p.push_back(TimeOnce([&] { taken = RunPlugin(line).samples; }));
            if (i == 0) series.pluginSamples[mode] += taken;
            for (int b = 0; b < BASELINES; ++b) {
                if (timeReference)
                    r[b].push_back(TimeOnce([&] { RunReference(line, BASELINE_TRIGONOMETRY[b]); }));
                else
                    r[b].push_back(1.0);
            }
        }
        series.plugin[mode].push_back(Median(p));
        for (int b = 0; b < BASELINES; ++b) series.reference[b][mode].push_back(Median(r[b]));
    }
}

double Sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
}

double MedianRatio(const std::vector<double>& p, const std::vector<double>& r) {
    std::vector<double> ratios;
    for (size_t i = 0; i < p.size(); ++i) ratios.push_back(p[i] / r[i]);
    return Median(ratios);
}

void PrintSeries(const char* name, const Series& s) {
    if (s.steps == 0) return;
    for (int mode = 0; mode < 2; ++mode) {
        const auto& p = s.plugin[mode];
        const double samples = static_cast<double>(s.samples);
        std::printf("%-8s %-8s %6d %9.0f %9.1f %9.1f %9.0f %7.2f", name,
                    mode == 0 ? "null" : "counting", s.steps, samples / s.steps, Median(p) / 1000,
                    Percentile(p, 0.99) / 1000,
                    static_cast<double>(s.pluginSamples[mode]) / s.steps, Sum(p) / samples);
        for (int b = 0; b < BASELINES; ++b) {
            const auto& r = s.reference[b][mode];
            std::printf(" | %8.1f %8.1f %7.2f %6.3f %6.3f", Median(r) / 1000,
                        Percentile(r, 0.99) / 1000, Sum(r) / samples, Sum(p) / Sum(r),
                        MedianRatio(p, r));
        }
        std::printf("\n");
    }
    if (s.divergences > 0)
        std::printf("%-8s DIVERGENCES: %d steps differ from the reference, the first at %s\n", name,
                    s.divergences, s.firstDivergence.c_str());
    if (s.platformDifferences > 0)
        std::printf(
            "%-8s libm baseline: %d of %d steps chose other controls or took other samples\n", name,
            s.platformDifferences, s.steps);
}

void FixedStates(Series& series, int repeats) {
    adapter::PrepareFixedFlight();
    for (int i = 0; i < adapter::FixedStateCount(); ++i) {
        adapter::FeedFixedState(i);
        MeasureStep(series, repeats, "fixed state " + std::to_string(i));
    }
    adapter::EndFlight();
}

void Flights(Series& series, const std::vector<RecordedFlight>& flights, const std::string& only,
             int repeats) {
    for (const RecordedFlight& flight : flights) {
        if (!only.empty() && flight.name != only) continue;
        adapter::StartFlight();
        for (size_t k = 0; k < flight.steps.size(); ++k) {
            const FlightStep& step = flight.steps[k];
            bool planned = false;
            for (int r = 0; r < flight.repeat; ++r)
                planned = adapter::FeedTick(step, flight.targetX, flight.targetY);
            if (planned) MeasureStep(series, repeats, flight.name + " step " + std::to_string(k));
        }
        adapter::EndFlight();
    }
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "planning_step_bench: error: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = PLANNING_BENCH_DATA;
    std::string only;
    std::string isa = "auto";
    int repeats = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) {
            data = argv[++i];
        } else if (arg == "--flight" && hasValue) {
            only = argv[++i];
        } else if (arg == "--plugin-only") {
            timeReference = false;
        } else if (arg == "--isa" && hasValue) {
            isa = argv[++i];
        } else if (arg == "--repeats" && hasValue) {
            repeats = std::atoi(argv[++i]);
            if (repeats < 1 || repeats > 1000) return Fail("--repeats: expected 1..1000");
        } else {
            return Fail("unknown or incomplete argument '" + arg +
                        "' (usage: [--data FILE] [--repeats N] [--flight NAME] [--isa "
                        "auto|sse2|scalar] [--plugin-only])");
        }
    }
    std::string error;
    if (!adapter::SelectIsa(isa, error)) return Fail(error);
    std::vector<RecordedFlight> flights;
    if (!bench::LoadFlights(data, flights, error)) return Fail(error);

    Series fixed, recorded;
    FixedStates(fixed, repeats);
    Flights(recorded, flights, only, repeats);

    std::printf("path: %s; times in us per planning step (grid view + search), median of %d runs\n",
                adapter::IsaName(), repeats);
    std::printf("%-8s %-8s %6s %9s %9s %9s %9s %7s", "set", "lines", "steps", "samples", "opt_med",
                "opt_p99", "opt_smpl", "opt_ns");
    for (const char* baseline : BASELINE_NAMES)
        std::printf(" | %-8s %8s %7s %6s %6s", baseline, "p99", "ns", "ratio", "r_med");
    std::printf("\n");
    PrintSeries("fixed", fixed);
    PrintSeries("flights", recorded);
    std::printf(
        "samples: reference samples per step; opt_smpl: samples the plug-in took; ns: ns per\n"
        "reference sample. Per baseline (portable: portable sin/cos at every sample; libm: the\n"
        "C library's at every sample; memo: portable, memoised by angle bits): median and p99\n"
        "in us, ns per sample, ratio = total plug-in time / total baseline time, r_med = median\n"
        "over steps of the per-step ratio\n");
    return fixed.divergences + recorded.divergences > 0 ? 1 : 0;
}
