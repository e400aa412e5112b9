// The picture and the replay page take any value a flight can hold: states,
// segments and texts far outside the world or not finite at all, texts
// stacked on one spot, far more of everything than a page may carry. Each
// renders, well-formed and within its bound, in one pass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/render_html.h"
#include "render/render_svg.h"
#include "render/replay_record.h"
#include "scenarios/builtin_scenarios.h"
#include "xml_check.h"

namespace sim {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct HugeValue {
    const char* name;
    double value;
};

const HugeValue HUGE_VALUES[] = {
    {"max_double", 1e308},
    {"minus_max_double", -1e308},
    {"beyond_float", 1e39},
    {"thirty_digits", 1e30},
    {"inf", INF},
    {"minus_inf", -INF},
    {"nan", NaN},
    {"tiny", 1e-300},
    {"past_llong_in_tenths", 1e18},
};

class HugeValueTest : public ::testing::TestWithParam<HugeValue> {};

// A flight whose every state, segment and text sits at `v`, as a scenario
// with a huge start velocity or time step leaves it.
FlightResult FlightAt(double v) {
    FlightResult r;
    r.scenario = "default";
    r.aiName = "pilot";
    r.outcome = Outcome::OutOfBounds;
    r.reason = "left the world box";
    r.time = v;
    r.steps = 3;
    r.path = {{100, 300, true, 0}, {v, v, false, v}, {v, -v, true, v}, {-v, v, false, 0}};
    r.final = {v, v, v, v, v};
    r.overlay.step = 1;
    r.overlay.time = v;
    const float f = static_cast<float>(v);
    for (int i = 0; i < 12; ++i) r.overlay.lines.push_back({f, 100.0f, 200.0f, f, 0, 0xFF00FF00u});
    r.overlay.lines.push_back({100, 100, 200, 200, 0, 0xFFFF0000u});
    r.overlay.texts.push_back({f, f, f, 0, 0xFFFFFFFFu, "at v"});
    r.overlay.texts.push_back({150, 150, f, 0, 0xFFFFFFFFu, "size v"});
    return r;
}

TEST_P(HugeValueTest, PictureIsWellFormedAndSmall) {
    const std::string svg = RenderFlightSvg(BuiltinScenario("default"), FlightAt(GetParam().value));
    EXPECT_EQ(test::XmlProblem(svg), "");
    EXPECT_LT(svg.size(), 200000u);
}

INSTANTIATE_TEST_SUITE_P(RenderSvg, HugeValueTest, ::testing::ValuesIn(HUGE_VALUES),
                         [](const ::testing::TestParamInfo<HugeValue>& info) {
                             return std::string(info.param.name);
                         });

// Texts stacked a unit apart in a few hundred rows used to move down past
// each other pass after pass without end: placement is now bounded, and
// the picture draws the step's first texts like the page.
TEST(RenderSvg, StackedTextsArePlacedInOnePass) {
    for (int count : {400, 450, 500, 700, 800}) {
        SCOPED_TRACE(count);
        FlightResult r = FlightAt(200);
        r.overlay.texts.clear();
        for (int i = 0; i < count; ++i)
            r.overlay.texts.push_back(
                {300.0f, 200.0f + static_cast<float>(i), 1.0f, 0, 0xFFFFFFFFu, "abc"});
        r.overlay.textCount = r.overlay.texts.size();
        const std::string svg = RenderFlightSvg(BuiltinScenario("default"), r);
        EXPECT_EQ(test::XmlProblem(svg), "");
        size_t texts = 0;
        for (size_t at = svg.find(">abc<"); at != std::string::npos; at = svg.find(">abc<", at + 1))
            ++texts;
        EXPECT_EQ(texts, ReplayRecorder::MAX_TEXTS);
        EXPECT_NE(svg.find(std::to_string(count) + " texts (the first 16 drawn)"),
                  std::string::npos);
    }
}

// Texts that share one spot stack downwards without overlapping, also where
// a box's bottom is a rounding error from the next one's top.
TEST(RenderSvg, TextsOnOneSpotDoNotOverprint) {
    FlightResult r = FlightAt(200);
    r.overlay.texts.clear();
    for (int i = 0; i < 6; ++i)
        r.overlay.texts.push_back({300.1f, 200.3f, 0.7f, 0, 0xFFFFFFFFu, "same spot"});
    const std::string svg = RenderFlightSvg(BuiltinScenario("default"), r);
    std::vector<double> ys;
    for (size_t at = svg.find(">same spot<"); at != std::string::npos;
         at = svg.find(">same spot<", at + 1)) {
        const size_t y = svg.rfind(" y=\"", at);
        ys.push_back(std::stod(svg.substr(y + 4)));
    }
    ASSERT_EQ(ys.size(), 6u);
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GT(ys[i], ys[i - 1] + 10) << i;
}

// A flight flown step by step for the replay page: `steps` steps, each
// drawing what `draw` puts into it.
struct ReplayFlight {
    FlightResult result;
    ReplayRecorder replay;
};

template <typename Draw>
ReplayFlight Record(int steps, size_t pageBudget, Draw draw) {
    ReplayFlight f{FlightAt(200), RecorderForPage(pageBudget)};
    FlightResult& r = f.result;
    r.steps = steps;
    r.path.clear();
    r.trace.clear();
    for (int k = 0; k < steps; ++k) {
        StepOverlay o;
        o.step = k;
        draw(k, o);
        f.replay.OnStep(o);
        TraceRow row;
        row.step = k;
        r.trace.push_back(row);
        r.path.push_back({100.0 + k, 300, false, 0});
    }
    r.path.push_back({100.0 + steps, 300, false, 0});
    return f;
}

// What a plug-in can make the page carry, each alone past every per-part
// budget: the page stays within its overall budget and says what it left
// out.
TEST(ReplayPage, StaysWithinItsBudgetWhateverThePluginDraws) {
    struct Case {
        const char* what;
        int steps;
        void (*draw)(int, StepOverlay&);
    } cases[] = {
        {"16 texts of 200 bytes that are not UTF-8 in every step", 6000,
         [](int, StepOverlay& o) {
             for (int i = 0; i < 16; ++i)
                 o.texts.push_back({1, 2, 1, 0, 0xFFFFFFFFu, std::string(200, '\xFF')});
         }},
        {"the most segments a step keeps, in the first planning step", 50,
         [](int k, StepOverlay& o) {
             const size_t n = k == 0 ? StepOverlay::MAX_KEPT_LINES : 9;
             for (size_t i = 0; i < n; ++i) {
                 const float x = static_cast<float>(i % 7919) * 0.37f;
                 o.lines.push_back({x, -x, x * 3.1f, x + 0.5f, 0, 0xFF00FF00u});
             }
             o.lineCount = k == 0 ? 5000000 : 9;
         }},
        {"nine base segments far apart in every step", 8000,
         [](int k, StepOverlay& o) {
             for (int i = 0; i < 9; ++i)
                 o.lines.push_back({9e6f - static_cast<float>(k), -9e6f, 9e6f,
                                    static_cast<float>(i * k), 0, 0xFF0000FFu + i});
         }},
    };
    const size_t budget = 1000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayFlight f = Record(c.steps, budget, c.draw);
        std::string problem;
        const std::string page = ReplayPage(BuiltinScenario("default"), f.result, f.replay,
                                            nlohmann::json::object(), "", budget, &problem);
        EXPECT_EQ(problem, "");
        EXPECT_GT(page.size(), 0u);
        EXPECT_LE(page.size(), budget);
        const nlohmann::json overlay = ReplayData(BuiltinScenario("default"), f.result, f.replay,
                                                  nlohmann::json::object())["overlay"];
        const bool thinned = overlay["text_every"] > 1 || overlay["base_every"] > 1 ||
                             overlay["full_every"] > 1 || overlay["dropped"]["whole"] > 0 ||
                             overlay["dropped"]["highlight"] > 0;
        EXPECT_TRUE(thinned) << overlay["dropped"].dump();
    }
}

// A flight whose own track does not fit the budget gets no page, and a
// reason instead.
TEST(ReplayPage, TrackLargerThanTheBudgetIsRefused) {
    ReplayFlight f = Record(20000, 100000, [](int, StepOverlay&) {});
    std::string problem;
    const std::string page = ReplayPage(BuiltinScenario("default"), f.result, f.replay,
                                        nlohmann::json::object(), "", 100000, &problem);
    EXPECT_EQ(page, "");
    EXPECT_NE(problem.find("20000 steps"), std::string::npos) << problem;
    EXPECT_NE(problem.find("--html-budget"), std::string::npos) << problem;
}

}  // namespace
}  // namespace sim
