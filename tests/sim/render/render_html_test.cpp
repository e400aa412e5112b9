// The replay page: within its budget whatever the plug-in draws, no page
// for a track larger than the budget, and the step from which the
// touchdown controller flies.
#include "render/render_html.h"

#include <gtest/gtest.h>

#include <string>

#include "render/replay_record.h"
#include "render_test_support.h"
#include "scenarios/builtin_scenarios.h"

namespace sim {
namespace {

using test::FlightAt;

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

// The touchdown controller flies from the step after the last planning step,
// and not at all when no step is left after it or none was planned.
TEST(ReplayPage, TouchdownControllerTakesOverTheStepAfterTheLastPlan) {
    struct Case {
        int lastPlan, steps, expected;
    } cases[] = {{99, 150, 100}, {149, 150, -1}, {-1, 150, -1}, {0, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TouchdownControllerStep(c.lastPlan, c.steps), c.expected)
            << c.lastPlan << " " << c.steps;
}

}  // namespace
}  // namespace sim
