// The picture takes any value a flight can hold: states, segments and texts
// far outside the world or not finite at all, and texts stacked on one spot.
// Each renders well-formed and small, in one pass.
#include "render/render_svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "render/replay_record.h"
#include "render_test_support.h"
#include "scenarios/builtin_scenarios.h"
#include "xml_check.h"

namespace sim {
namespace {

using test::FlightAt;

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

void PrintTo(const HugeValue& v, std::ostream* os) { *os << v.name; }

class HugeValueTest : public ::testing::TestWithParam<HugeValue> {};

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

}  // namespace
}  // namespace sim
