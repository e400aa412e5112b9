// One step of the tick cycle: the overlay and ray marking every step begins
// with, the aim point, the touchdown latch and the branch it selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "terrain/grid_view.h"
#include "terrain/sensor_rays.h"

namespace {

using namespace autopilot;
using host_test::ExpectAllOff;
using host_test::ExpectOnOff;
using host_test::FlightTest;
using host_test::PREFIX_LINES;
using host_test::StepInput;
using host_test::StepOutput;

using test_support::F;
using test_support::HalfSqrt2;
using test_support::INF;
using test_support::NOT_A_NUMBER;

/// End of sensor ray i: direction times reading plus position, rounded once.
WorldPoint RayEnd(float x, float y, int i, float reading) {
    const float s = HalfSqrt2();
    const float dx[8] = {-s, 0, s, -1, 1, -s, 0, s};
    const float dy[8] = {s, 1, s, 0, 0, -s, -1, -s};
    return {F(x + static_cast<double>(dx[i]) * reading),
            F(y + static_cast<double>(dy[i]) * reading)};
}

/// The speed as the velocity text shows it: each square rounded to float,
/// then the sum, then the root.
float TextSpeed(float vx, float vy) {
    const float vx2 = F(static_cast<double>(vx) * vx);
    const float vy2 = F(static_cast<double>(vy) * vy);
    return F(std::sqrt(static_cast<double>(F(static_cast<double>(vx2) + vy2))));
}

std::string Format(const char* format, double a, double b) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, double a, double b, double c) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

/// Checks the two texts and the nine segments that open every step.
void ExpectStepPrefix(const StepInput& in) {
    ASSERT_EQ(recorder::texts.size(), 2u) << "the two state texts are the only texts";
    ASSERT_GE(recorder::lines.size(), PREFIX_LINES);

    const recorder::TextCall& position = recorder::texts[0];
    EXPECT_TRUE(recorder::SameFloat(position.x, F(in.x - 2.0)));
    EXPECT_TRUE(recorder::SameFloat(position.y, F(in.y - 2.0)));
    EXPECT_EQ(position.size, 0.5f);
    EXPECT_EQ(position.zero, 0);
    EXPECT_EQ(position.color, 0xffffff00u);
    EXPECT_EQ(position.text, Format("(%6.2f, %6.2f)", in.x, in.y));

    const recorder::TextCall& velocity = recorder::texts[1];
    EXPECT_TRUE(recorder::SameFloat(velocity.x, F(in.x - 2.0)));
    EXPECT_TRUE(recorder::SameFloat(velocity.y, F(in.y - 2.5)));
    EXPECT_EQ(velocity.size, 0.5f);
    EXPECT_EQ(velocity.zero, 0);
    EXPECT_EQ(velocity.color, 0xff00ff00u);
    EXPECT_EQ(velocity.text, Format("(%6.2f, %6.2f) %6.2f", in.vx, in.vy, TextSpeed(in.vx, in.vy)));
    EXPECT_EQ(position.pointer, velocity.pointer);

    const recorder::LineCall& line = recorder::lines[0];
    EXPECT_TRUE(recorder::SameSegment(line, in.x, in.y, F(in.x + static_cast<double>(in.vx)),
                                      F(in.y + static_cast<double>(in.vy))));
    EXPECT_EQ(line.color, 0xff00ff00u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "ray " << i);
        const WorldPoint end = RayEnd(in.x, in.y, i, in.sensors[i]);
        const recorder::LineCall& ray = recorder::lines[1 + i];
        EXPECT_TRUE(recorder::SameSegment(ray, in.x, in.y, end.x, end.y));
        EXPECT_EQ(ray.color, 0xff0000ffu);
    }
    for (const recorder::LineCall& any : recorder::lines) EXPECT_EQ(any.zero, 0);
}

TEST_F(FlightTest, AStepOpensWithTheStateTextsTheVelocityLineAndTheRays) {
    StepInput in;
    in.x = 100.25f;
    in.y = -200.5f;
    in.sensors = {10.0f, 20.5f, 30.25f, 150.0f, 50.0f, 99.99f, 70.0f, 0.5f};
    // How many texts had been drawn when each segment was drawn: both texts
    // come before the velocity line and every later segment.
    std::vector<size_t> textsBeforeLine;
    recorder::onLine = [&](const recorder::LineCall&) {
        textsBeforeLine.push_back(recorder::texts.size());
    };
    const StepOutput out = Step(in);
    ExpectStepPrefix(in);
    ExpectOnOff(out);
    ASSERT_FALSE(textsBeforeLine.empty());
    for (size_t i = 0; i < textsBeforeLine.size(); ++i)
        EXPECT_EQ(textsBeforeLine[i], 2u) << "segment " << i;
    // The same texts, written out.
    EXPECT_EQ(recorder::texts[0].text, "(100.25, -200.50)");
    EXPECT_EQ(recorder::texts[0].x, 98.25f);
    EXPECT_EQ(recorder::texts[0].y, -202.5f);
    EXPECT_EQ(recorder::texts[1].text, "(  3.00,  -4.00)   5.00");
    EXPECT_EQ(recorder::texts[1].y, -203.0f);
    EXPECT_TRUE(recorder::SameSegment(recorder::lines[0], 100.25f, -200.5f, 103.25f, -204.5f));
}

TEST_F(FlightTest, TextsShowTheFloatValuesWidenedAndTheSpeedOfRoundedSquares) {
    StepInput in;
    // 0.615f is 0.61500001, so it prints as 0.62 (the double 0.615 would not).
    in.x = 0.615f;
    in.y = -123.456f;
    // Rounding each square to float gives 154320.08; a sum of squares formed
    // at double precision would give 154320.09.
    in.vx = 0x1.e24012p+16f;
    in.vy = 0x1.69b00ep+16f;
    Step(in);
    ASSERT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::texts[0].text, "(  0.62, -123.46)");
    EXPECT_EQ(recorder::texts[1].text, "(123456.07, 92592.05) 154320.08");
}

TEST_F(FlightTest, RaysOfAStepAreMarkedIntoTheGrid) {
    StepInput in;
    const WorldPoint corner = CellCorner(400, 400);
    in.x = corner.x + 0.6875f;
    in.y = corner.y + 0.6875f;
    in.sensors = {100, 100, 100, 100, 30, 100, 100, 0.5f};
    Step(in);
    const WorldPoint rightEnd = RayEnd(in.x, in.y, 4, 30.0f);
    const CellIndex right = WorldToCell(rightEnd.x, rightEnd.y);
    ASSERT_EQ(right.cy, 400);
    EXPECT_EQ(CellAt(pilot.grid, right.cx, right.cy), CELL_BLOCKED);
    for (int32_t cx = 401; cx < right.cx; ++cx)
        EXPECT_EQ(CellAt(pilot.grid, cx, 400) & UNOBSERVED_BIT, 0u) << cx;
    // Sensor 7 reads 0.5: its end stays in the lander's cell, which it blocks.
    EXPECT_EQ(CellAt(pilot.grid, 400, 400), CELL_BLOCKED);
    // Off every ray the cells stay unobserved.
    EXPECT_NE(CellAt(pilot.grid, 401, 403) & UNOBSERVED_BIT, 0u);
    EXPECT_NE(CellAt(pilot.grid, right.cx + 1, 400) & UNOBSERVED_BIT, 0u);
}

TEST_F(FlightTest, PlanningStepsAimFiveAboveTheTargetWithoutAccumulating) {
    StepInput in;
    in.targetY = 10.0f;
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        in.x = 100.0f + step;
        Step(in);
        ASSERT_EQ(pilot.flight.touchdownLatch, 0);
        // The pad is stored as given, and the aim point is derived from it
        // anew each step, never from the previous step's aim.
        EXPECT_EQ(pilot.flight.targetY, 10.0f);
        EXPECT_EQ(pilot.flight.targetX, 150.0f);
        const WorldPoint aim = AimPoint(pilot.flight);
        EXPECT_EQ(aim.x, 150.0f);
        EXPECT_EQ(aim.y, 15.0f);
        if (step > 0) continue;
        // The wave starts from the aim, not from the pad: after the first
        // step the aim's cell carries the wave's stamp, the pad's cell (about
        // 3.6 cells lower) does not yet.
        const uint32_t waveField = pilot.wave.stamp << STAMP_SHIFT;
        const CellIndex aimCell = WorldToCell(150.0f, 15.0f);
        const CellIndex padCell = WorldToCell(150.0f, 10.0f);
        ASSERT_NE(aimCell.cy, padCell.cy);
        EXPECT_EQ(CellAt(pilot.grid, aimCell.cx, aimCell.cy) & STAMP_MASK, waveField);
        EXPECT_NE(CellAt(pilot.grid, padCell.cx, padCell.cy) & STAMP_MASK, waveField);
    }
}

// The grid view comes right after the rays and before the wave moves on, so
// it shows the field as the previous step left it. Checked against the view
// drawn by hand on a second state brought to the same point.
TEST_F(FlightTest, ThePlanningStepDrawsTheGridViewBeforeTheWaveMovesOn) {
    StepInput in;
    in.x = 13.3f;
    in.y = 131.1f;
    in.sensors = {30, 30, 30, 12, 20, 30, 8, 30};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // The same state by hand: rays marked, then the view at the step's stamp.
        test_support::OwnedAutopilot byHand;
        ASSERT_EQ(InitFlight(byHand), 0);
        std::copy(pilot.grid.cells, pilot.grid.cells + GRID_CELLS * GRID_CELLS, byHand.grid.cells);
        byHand.flight.lander = {in.x, in.y, in.vx, in.vy, in.angle};
        MarkSensorRays(byHand.grid, byHand.overlay, byHand.flight.lander, in.sensors.data());
        SetOverlayCallbacks(byHand.overlay, nullptr, recorder::RecordLine);
        recorder::Clear();
        DrawGridView(byHand.grid, pilot.wave.stamp, byHand.overlay, in.x - 25.0f, in.y - 25.0f,
                     in.x + 25.0f, in.y + 25.0f);
        const std::vector<recorder::LineCall> view = recorder::lines;
        ASSERT_FALSE(view.empty());

        recorder::Clear();
        Step(in);
        ASSERT_GT(recorder::lines.size(), PREFIX_LINES + view.size());
        for (size_t i = 0; i < view.size(); ++i) {
            const recorder::LineCall& drawn = recorder::lines[PREFIX_LINES + i];
            ASSERT_TRUE(
                recorder::SameSegment(drawn, view[i].x0, view[i].y0, view[i].x1, view[i].y1))
                << i;
            ASSERT_EQ(drawn.color, view[i].color) << i;
        }
        in.x = F(in.x + 2.9);
        in.y = F(in.y - 3.7);
    }
}

struct LatchCase {
    const char* what;
    float dx;  // lander minus aim point
    float dy;
    bool latched;
};

TEST_F(FlightTest, ThePlanningStepThatEndsWithin3UnitsOfTheAimSetsTheLatch) {
    const LatchCase cases[] = {
        {"at the aim point", 0.0f, 0.0f, true},
        {"exactly 3 above", 0.0f, 3.0f, true},
        {"exactly 3 below", 0.0f, -3.0f, true},
        {"exactly 3 to the left", -3.0f, 0.0f, true},
        {"3.001 above", 0.0f, 3.001f, false},
        {"3.001 to the right", 3.001f, 0.0f, false},
        // Just outside 3 with the sum of squares formed at double precision,
        // inside with each square rounded to float first.
        {"inside only with rounded squares", 1.5f, 2.59807634f, true},
        {"outside only with rounded squares", 0x1.800036p+0f, 0x1.4c8db4p+1f, false},
        {"lander x not a number", NOT_A_NUMBER, 0.0f, false},
        {"lander y infinite", 0.0f, INF, false},
    };
    for (const LatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(InitFlight(pilot), 0);
        StepInput in;
        in.targetX = 0.0f;
        in.targetY = -5.0f;  // aim point (0, 0)
        in.x = c.dx;
        in.y = c.dy;
        ExpectOnOff(Step(in));
        EXPECT_EQ(pilot.flight.touchdownLatch, c.latched ? 1 : 0);
    }
}

TEST_F(FlightTest, OnceLatchedEveryStepIsATouchdownStepUntilInit) {
    StepInput in;
    in.targetX = 150.0f;
    in.targetY = 10.0f;
    in.x = 150.0f;
    in.y = 17.0f;  // 2 above the aim point
    ExpectOnOff(Step(in));
    ASSERT_EQ(pilot.flight.touchdownLatch, 1);

    const uint32_t stamp = pilot.wave.stamp;
    const float farAway[][2] = {
        {150.0f, 17.0f}, {400.0f, 300.0f}, {NOT_A_NUMBER, INF}, {150.5f, 16.0f}};
    for (const auto& position : farAway) {
        SCOPED_TRACE(testing::Message() << position[0] << ", " << position[1]);
        recorder::Clear();
        in.x = position[0];
        in.y = position[1];
        const StepOutput out = Step(in);
        ExpectOnOff(out);
        ExpectStepPrefix(in);
        // No aim point, no grid view, no cost field, no planner.
        EXPECT_EQ(pilot.flight.targetY, 10.0f);
        EXPECT_EQ(recorder::lines.size(), PREFIX_LINES);
        EXPECT_EQ(pilot.wave.stamp, stamp);
        EXPECT_EQ(pilot.flight.touchdownLatch, 1);
    }

    ASSERT_EQ(InitFlight(pilot), 0);
    EXPECT_EQ(pilot.flight.touchdownLatch, 0);
    in.x = 400.0f;
    in.y = 300.0f;
    Step(in);
    EXPECT_EQ(pilot.wave.stamp, UNREACHED_STAMP - 1) << "a planning step starts the first wave";
}

TEST_F(FlightTest, CallbacksReplacedBetweenStepsTakeEffectAtTheNextStep) {
    std::vector<recorder::TextCall> firstTexts;
    std::vector<recorder::LineCall> firstLines;
    StepInput in;
    Step(in);
    firstTexts.swap(recorder::texts);
    firstLines.swap(recorder::lines);
    ASSERT_EQ(firstTexts.size(), 2u);

    // Only segments now: the next step draws no text and every segment.
    SetOverlayCallbacks(pilot.overlay, nullptr, recorder::RecordLine);
    Step(in);
    EXPECT_TRUE(recorder::texts.empty());
    EXPECT_GE(recorder::lines.size(), PREFIX_LINES);

    recorder::Clear();
    SetOverlayCallbacks(pilot.overlay, nullptr, nullptr);
    in.sensors = {5, 5, 5, 5, 5, 5, 5, 5};
    ExpectOnOff(Step(in));
    EXPECT_TRUE(recorder::texts.empty());
    EXPECT_TRUE(recorder::lines.empty());
    // The rays are marked all the same.
    const WorldPoint end = RayEnd(in.x, in.y, 1, 5.0f);
    const CellIndex up = WorldToCell(end.x, end.y);
    EXPECT_EQ(CellAt(pilot.grid, up.cx, up.cy), CELL_BLOCKED);
}

TEST_F(FlightTest, BadFloatsInAnyArgumentNeverCrashAndStillDrawThePrefix) {
    const float bad[] = {NOT_A_NUMBER, INF, -INF, FLT_MAX, -FLT_MAX, 1e30f, -1e10f, -0.0f, FLT_MIN};
    for (const float value : bad) {
        for (int argument = 0; argument < 8; ++argument) {
            SCOPED_TRACE(testing::Message() << "argument " << argument << " = " << value);
            StepInput in;
            float* fields[] = {&in.x, &in.y, &in.vx, &in.vy, &in.angle, &in.targetX, &in.targetY};
            if (argument < 7) {
                *fields[argument] = value;
            } else {
                in.sensors.fill(value);
            }
            for (int step = 0; step < 3; ++step) {
                recorder::Clear();
                ExpectOnOff(Step(in));
                ExpectStepPrefix(in);
            }
        }
        ASSERT_EQ(InitFlight(pilot), 0);
    }
}

TEST_F(FlightTest, MissingReadingsOrOutputBytesDoNotCrashTheStep) {
    StepOutput out;
    RunTick(pilot, 100.0f, 200.0f, 1.0f, 1.0f, 0.0f, 150.0f, 10.0f, nullptr, &out.thrust,
            &out.increaseAngle, &out.decreaseAngle);
    ExpectOnOff(out);
    ASSERT_EQ(recorder::texts.size(), 2u);
    // Without readings no ray is marked.
    const CellWord* cells = pilot.grid.cells;
    for (int32_t i = 0; i < GRID_CELLS * GRID_CELLS; ++i)
        ASSERT_NE(cells[i] & UNOBSERVED_BIT, 0u) << i;

    const float sensors[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    uint8_t thrust = 0xAA;
    RunTick(pilot, 100.0f, 200.0f, 1.0f, 1.0f, 0.0f, 150.0f, 10.0f, sensors, &thrust, nullptr,
            nullptr);
    EXPECT_TRUE(host_test::IsOnOff(thrust));
    RunTick(pilot, 100.0f, 200.0f, 1.0f, 1.0f, 0.0f, 150.0f, 10.0f, sensors, nullptr, nullptr,
            nullptr);
}

// A host may hand one byte for all three outputs. A touchdown step writes
// all three to 0 and then only the set ones, so the byte is their OR; a
// planning step assigns thrust, increase, decrease in turn, so the byte is
// the decrease value.
TEST_F(FlightTest, OneByteForAllThreeOutputsGetsWhatTheBranchWritesLast) {
    const float sensors[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    // Planning: the same step on a second state with separate bytes tells
    // the decrease value.
    test_support::OwnedAutopilot separate;
    ASSERT_EQ(InitFlight(separate), 0);
    StepOutput out;
    RunTick(separate, 100.0f, 200.0f, 1.0f, -2.0f, 0.3f, 150.0f, 10.0f, sensors, &out.thrust,
            &out.increaseAngle, &out.decreaseAngle);
    ExpectOnOff(out);
    uint8_t b = 0xAA;
    RunTick(pilot, 100.0f, 200.0f, 1.0f, -2.0f, 0.3f, 150.0f, 10.0f, sensors, &b, &b, &b);
    ASSERT_EQ(pilot.flight.touchdownLatch, 0);
    EXPECT_EQ(b, out.decreaseAngle);

    // Touchdown: sinking faster than 1 fires the engine, and no turn is
    // under way, so only the thrust byte is set; the shared byte reads 1.
    ASSERT_EQ(InitFlight(pilot), 0);
    RunTick(pilot, 150.0f, 15.0f, 0.0f, 0.0f, 0.0f, 150.0f, 10.0f, sensors, &b, &b, &b);
    ASSERT_EQ(pilot.flight.touchdownLatch, 1);
    b = 0xAA;
    RunTick(pilot, 150.0f, 15.0f, 0.0f, -2.0f, 0.0f, 150.0f, 10.0f, sensors, &b, &b, &b);
    ASSERT_EQ(pilot.touchdown.turning, 0);
    EXPECT_EQ(b, 1);
    // Turning toward +pi/4 (the lander is right of the pad) without sinking:
    // only the increase byte is set, and the shared byte still reads 1.
    b = 0xAA;
    RunTick(pilot, 151.0f, 15.0f, 0.0f, 0.0f, 0.0f, 150.0f, 10.0f, sensors, &b, &b, &b);
    ASSERT_EQ(pilot.touchdown.turning, 1);
    b = 0xAA;
    RunTick(pilot, 151.0f, 15.0f, 0.0f, 0.0f, 0.0f, 150.0f, 10.0f, sensors, &b, &b, &b);
    EXPECT_EQ(b, 1);
}

enum class ReEntry { CLEANUP, INIT, NESTED_STEP };

struct ReEntryCase {
    const char* what;
    ReEntry action;
};

// A host callback may call back into the autopilot in the middle of a
// planning step: the grid then goes away or is replaced under the search.
// The step must still end with bytes of 0 or 1 and touch no freed memory
// (the sanitizer build checks the latter).
TEST_F(FlightTest, ACallbackThatReEntersMidStepLeavesOnOffBytes) {
    StepInput in;
    in.sensors = {30, 30, 30, 12, 20, 30, 8, 30};
    // How many segments the step draws when nobody re-enters.
    {
        test_support::OwnedAutopilot reference;
        ASSERT_EQ(InitFlight(reference), 0);
        SetOverlayCallbacks(reference.overlay, nullptr, recorder::RecordLine);
        host_test::Step(reference, in);
    }
    const size_t total = recorder::lines.size();
    ASSERT_GT(total, PREFIX_LINES + 2) << "the step draws a grid view and a search";
    const size_t atSegment[] = {
        1, PREFIX_LINES, PREFIX_LINES + 1, (PREFIX_LINES + total) / 2, total - 1, total};
    const ReEntryCase cases[] = {
        {"CleanupFlight", ReEntry::CLEANUP},
        {"InitFlight", ReEntry::INIT},
        {"a nested step", ReEntry::NESTED_STEP},
    };
    for (const ReEntryCase& c : cases) {
        for (const size_t n : atSegment) {
            SCOPED_TRACE(testing::Message() << c.what << " at segment " << n);
            ASSERT_EQ(InitFlight(pilot), 0);
            recorder::Clear();
            bool entered = false;
            recorder::onLine = [&](const recorder::LineCall&) {
                if (entered || recorder::lines.size() != n) return;
                entered = true;
                switch (c.action) {
                    case ReEntry::CLEANUP:
                        CleanupFlight(pilot);
                        break;
                    case ReEntry::INIT:
                        ASSERT_EQ(InitFlight(pilot), 0);
                        break;
                    case ReEntry::NESTED_STEP:
                        ExpectOnOff(Step(in));
                        break;
                }
            };
            ExpectOnOff(Step(in));
            EXPECT_TRUE(entered);
            recorder::onLine = nullptr;
            // The flight goes on from whatever state the re-entry left.
            ExpectOnOff(Step(in));
        }
    }
}

}  // namespace
