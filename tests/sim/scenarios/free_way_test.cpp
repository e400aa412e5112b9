// The landability search: a way found only where a lander fits, and every
// built-in scenario landable.
#include "scenarios/free_way.h"

#include <gtest/gtest.h>

#include <string>

#include "scenarios/builtin_scenarios.h"

namespace sim {
namespace {

Scenario Open(double padX0, double padX1) {
    Scenario s;
    s.name = "open";
    s.ground = {{-300, 0}, {padX0, 0}, {padX1, 0}, {800, 0}};
    s.pad = {padX0, padX1, 0};
    s.start = {50, 100, 0, 0, 0};
    return s;
}

Polygon Box(double x0, double y0, double x1, double y1) {
    return Polygon{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// The search must find a way where a lander fits and refuse one where it
// does not; each case differs from an open, landable world in one feature.
TEST(FreeWay, FindsTheWayOnlyWhereALanderFits) {
    struct Case {
        const char* what;
        Scenario scenario;
        const char* why;  // "" for landable
    };
    Scenario roofed = Open(100, 140);
    roofed.rocks = {Box(60, 40, 180, 60)};  // 40 above the pad, open at both ends
    Scenario lowRoof = Open(100, 140);
    lowRoof.rocks = {Box(60, 15, 180, 60)};
    Scenario sealed = Open(100, 140);
    sealed.rocks = {Box(60, 40, 180, 60), Box(55, -10, 65, 60), Box(175, -10, 185, 60)};
    Scenario slit = sealed;  // the same cave with a 6-unit gap in its left wall
    slit.rocks[1] = Box(55, 8, 65, 60);
    Scenario mouth = sealed;  // and with a 30-unit mouth
    mouth.rocks[1] = Box(55, 32, 65, 60);
    Scenario nearGround = Open(100, 140);
    nearGround.start.y = 5;
    Scenario boxedStart = Open(100, 140);
    boxedStart.rocks = {Box(20, 70, 80, 80), Box(20, 120, 80, 130), Box(20, 70, 30, 130),
                        Box(70, 70, 80, 130)};
    Scenario narrowPit = Open(100, 112);  // a shaft 12 wide above the pad
    narrowPit.ground = {{-300, 100}, {99.5, 100}, {100, 0}, {112, 0}, {112.5, 100}, {800, 100}};
    narrowPit.start.y = 200;
    Scenario widePit = narrowPit;  // 30 wide
    widePit.ground = {{-300, 100}, {99.5, 100}, {100, 0}, {130, 0}, {130.5, 100}, {800, 100}};
    widePit.pad = {100, 130, 0};
    const Case cases[] = {
        {"open flat ground", Open(100, 140), ""},
        {"a roof 40 above the pad", roofed, ""},
        {"a roof 15 above the pad", lowRoof,
         "terrain reaches into the 25 units of air over the pad"},
        {"a sealed cave", sealed, "no free way from the start to the air over the pad"},
        {"a cave with a 6-unit slit", slit, "no free way from the start to the air over the pad"},
        {"a cave with a 30-unit mouth", mouth, ""},
        {"a start 5 above the ground", nearGround, "the start lies within 8 units of terrain"},
        {"a start inside a ring of rock", boxedStart,
         "no free way from the start to the air over the pad"},
        {"a pad at the foot of a 12-wide shaft", narrowPit,
         "no free way from the start to the air over the pad"},
        {"a pad at the foot of a 30-wide shaft", widePit, ""},
    };
    for (const Case& c : cases) {
        ValidateScenario(c.scenario, c.what);
        const std::string why = WhyNotLandable(c.scenario);
        if (std::string(c.why).empty())
            EXPECT_EQ(why, "") << c.what;
        else
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.what << ": " << why;
    }
}

TEST(FreeWay, EveryBuiltinScenarioIsLandable) {
    for (const std::string& name : BuiltinScenarioNames())
        EXPECT_EQ(WhyNotLandable(BuiltinScenario(name)), "") << name;
}

}  // namespace
}  // namespace sim
