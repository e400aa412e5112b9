// What the replay keeps of a long flight's overlay: every Nth planning step
// whole within its budget, the chosen paths thinned, a step's texts bounded.
#include "render/replay_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_html.h"
#include "render_test_support.h"

namespace sim {
namespace {

using test::Decode;
using test::Seg;

// A planning step as the bundled plug-in draws one: nine base segments, a
// bulk of candidates, and the chosen path last in its own colour.
StepOverlay PlanStep(int step, int candidates) {
    StepOverlay o;
    o.step = step;
    for (int i = 0; i < 9; ++i) o.lines.push_back(Seg(0, 0, float(i), 10, 0xFF0000FF));
    for (int i = 0; i < candidates; ++i)
        o.lines.push_back(
            Seg(float(i), float(step), float(i + 1), float(step + (i % 7)), 0xFF00FF00));
    for (int i = 0; i < 20; ++i)
        o.lines.push_back(
            Seg(float(i), float(i * i), float(i + 1), float((i + 1) * (i + 1)), 0xFFFF0000));
    o.texts.push_back({1, 2, 0.5f, 0, 0xFFFFFF00, "(  1.00,   2.00)"});
    return o;
}

StepOverlay BaseStep(int step) {
    StepOverlay o;
    o.step = step;
    for (int i = 0; i < 9; ++i) o.lines.push_back(Seg(0, 0, float(i), -10, 0xFF0000FF));
    return o;
}

TEST(ReplayRecorder, KeepsWholeEveryNthPlanningStepWithinItsBudget) {
    const size_t budget = 30000;
    ReplayRecorder replay(budget);
    for (int k = 0; k < 300; ++k) replay.OnStep(PlanStep(k, 400));
    for (int k = 300; k < 320; ++k) replay.OnStep(BaseStep(k));
    replay.KeepWhole(PlanStep(299, 400));

    const int every = replay.FullEvery();
    EXPECT_GT(every, 1);
    EXPECT_EQ(every & (every - 1), 0) << "a power of two";
    const nlohmann::json j = replay.ToJson();
    size_t wholeBytes = 0;
    std::vector<int> steps;
    for (const auto& w : j["whole"]) {
        steps.push_back(w[0].get<int>());
        if (w[0] != 299) wholeBytes += w[1].get<std::string>().size();
    }
    EXPECT_LE(wholeBytes, budget);
    ASSERT_GE(steps.size(), 3u);
    for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i] % every, 0) << steps[i];
    EXPECT_EQ(steps.back(), 299) << "the last planning step is kept whole";
    // Halving N would not have fitted.
    EXPECT_GT(2 * wholeBytes, budget);

    // Every planning step keeps its chosen path, and only that, besides the base.
    const std::vector<uint32_t> colors = j["colors"];
    for (int k = 0; k < 320; ++k) {
        const std::vector<Chain> chosen = Decode(j["highlight"][k], colors);
        if (k < 300) {
            ASSERT_EQ(chosen.size(), 1u) << k;
            EXPECT_EQ(chosen[0].color, 0xFFFF0000u);
        } else {
            EXPECT_TRUE(chosen.empty()) << k;
        }
        const std::vector<Chain> base = Decode(j["base"][k], colors);
        ASSERT_EQ(base.size(), 9u) << k;
        EXPECT_EQ(base[0].color, 0xFF0000FFu);
    }
    EXPECT_EQ(replay.LastPlanStep(), 299);
    EXPECT_EQ(TouchdownControllerStep(replay.LastPlanStep(), 320), 300);
}

TEST(ReplayRecorder, ThinsTheChosenPathsOfAVeryLongFlight) {
    ReplayRecorder replay(ReplayRecorder::DEFAULT_FULL_BUDGET, 2000);
    for (int k = 0; k < 200; ++k) replay.OnStep(PlanStep(k, 10));
    EXPECT_GT(replay.HighlightEvery(), 1);
    EXPECT_LE(replay.HighlightBytes(), 2000u);
    const nlohmann::json j = replay.ToJson();
    for (int k = 0; k < 200; ++k)
        EXPECT_EQ(j["highlight"][k].get<std::string>().empty(), k % replay.HighlightEvery() != 0)
            << k;
}

TEST(ReplayRecorder, BoundsTheTextsOfAStep) {
    StepOverlay flood = BaseStep(0);
    for (int i = 0; i < 40; ++i)
        flood.texts.push_back({0, 0, 0.5f, 0, 0xFFFFFFFF, std::string(1000, 'x')});
    ReplayRecorder replay;
    replay.OnStep(flood);
    const nlohmann::json texts = replay.ToJson()["texts"][0];
    ASSERT_EQ(texts.size(), ReplayRecorder::MAX_TEXTS);
    for (const auto& t : texts)
        EXPECT_EQ(t[4].get<std::string>().size(), ReplayRecorder::MAX_TEXT_BYTES);
}

}  // namespace
}  // namespace sim
