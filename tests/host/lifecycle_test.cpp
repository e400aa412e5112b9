// Init and Cleanup across flights, and the steps that run without a grid
// (before Init, after Cleanup, after a failed allocation).
#include <gtest/gtest.h>

#include "costfield/wavefront.h"
#include "host_fixture.h"
#include "touchdown/touchdown.h"

namespace {

using namespace autopilot;
using host_test::ExpectAllOff;
using host_test::ExpectOnOff;
using host_test::FlightTest;
using host_test::PREFIX_LINES;
using host_test::StepInput;

bool EveryCellFresh(const TerrainGrid& grid) {
    const CellWord* cells = grid.cells;
    if (cells == nullptr) return false;
    for (int32_t i = 0; i < GRID_CELLS * GRID_CELLS; ++i)
        if (cells[i] != CELL_FRESH) return false;
    return true;
}

/// A step at the aim point (target (150, 10), lander at (150, 15)).
StepInput AtTheAimPoint() {
    StepInput in;
    in.targetX = 150.0f;
    in.targetY = 10.0f;
    in.x = 150.0f;
    in.y = 15.0f;
    in.sensors = {40, 40, 40, 40, 40, 40, 40, 40};
    return in;
}

TEST_F(FlightTest, InitStartsAFreshFlightAndKeepsStateAndCallbacks) {
    Step(AtTheAimPoint());
    ASSERT_EQ(pilot.flight.touchdownLatch, 1);
    pilot.wave.stamp = 0x1234;
    pilot.touchdown.phase = TOUCHDOWN_LEAN_NEGATIVE;
    pilot.touchdown.turning = 1;
    const LanderState lander = pilot.flight.lander;

    EXPECT_EQ(InitFlight(pilot), 0);
    EXPECT_TRUE(EveryCellFresh(pilot.grid)) << "cells blocked in the earlier flight are gone";
    EXPECT_EQ(pilot.flight.touchdownLatch, 0);
    EXPECT_EQ(pilot.wave.stamp, UNREACHED_STAMP);
    EXPECT_EQ(pilot.touchdown.phase, TOUCHDOWN_UNDECIDED);
    EXPECT_EQ(pilot.touchdown.turning, 0);
    // Lander state, target and callbacks stay as they were.
    EXPECT_EQ(pilot.flight.lander.x, lander.x);
    EXPECT_EQ(pilot.flight.lander.y, lander.y);
    EXPECT_EQ(pilot.flight.targetX, 150.0f);
    recorder::Clear();
    Step(StepInput{});
    EXPECT_EQ(recorder::texts.size(), 2u);
}

TEST_F(FlightTest, InitAgainWithoutCleanupReplacesTheGrid) {
    // The replaced grid is released: the leak checker of the sanitizer build
    // reports it otherwise.
    for (int flight = 0; flight < 3; ++flight) {
        SetCellAt(pilot.grid, 10, 10, CELL_BLOCKED);
        ASSERT_EQ(InitFlight(pilot), 0);
        EXPECT_TRUE(EveryCellFresh(pilot.grid));
    }
}

TEST_F(FlightTest, CleanupTwiceOrWithoutInitDoesNothing) {
    CleanupFlight(pilot);
    EXPECT_FALSE(GridExists(pilot.grid));
    CleanupFlight(pilot);
    EXPECT_FALSE(GridExists(pilot.grid));
    ASSERT_EQ(InitFlight(pilot), 0);
    EXPECT_TRUE(EveryCellFresh(pilot.grid));
}

/// Without a grid a planning step draws the opening texts and segments only,
/// keeps the pad as given, writes 0 into all three bytes and never latches.
void ExpectPlanningStepWithoutGrid(AutopilotState& pilot) {
    recorder::Clear();
    StepInput in = AtTheAimPoint();
    const host_test::StepOutput out = host_test::Step(pilot, in);
    ExpectAllOff(out);
    EXPECT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::lines.size(), PREFIX_LINES);
    EXPECT_EQ(pilot.flight.targetY, 10.0f) << "the pad is kept as the host gave it";
    EXPECT_EQ(pilot.flight.lander.x, 150.0f);
    EXPECT_EQ(pilot.flight.touchdownLatch, 0);
    EXPECT_FALSE(GridExists(pilot.grid)) << "a step never creates a grid";
}

TEST_F(FlightTest, StepsAfterCleanupRunWithoutAMap) {
    CleanupFlight(pilot);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ExpectPlanningStepWithoutGrid(pilot);
    }
}

TEST_F(FlightTest, AFailedAllocationLeavesAFlightWithoutAMap) {
    pilot.grid.failNextAllocation = true;
    EXPECT_EQ(InitFlight(pilot), 0);
    EXPECT_FALSE(GridExists(pilot.grid));
    ExpectPlanningStepWithoutGrid(pilot);
    ExpectPlanningStepWithoutGrid(pilot);
    // The next flight gets its grid again.
    ASSERT_EQ(InitFlight(pilot), 0);
    EXPECT_TRUE(EveryCellFresh(pilot.grid));
}

TEST_F(FlightTest, ALatchedFlightKeepsRunningTouchdownStepsWithoutAGrid) {
    Step(AtTheAimPoint());
    ASSERT_EQ(pilot.flight.touchdownLatch, 1);
    CleanupFlight(pilot);
    recorder::Clear();
    StepInput in = AtTheAimPoint();
    in.y = 20.0f;
    ExpectOnOff(Step(in));
    EXPECT_EQ(pilot.flight.targetY, 10.0f);
    EXPECT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::lines.size(), PREFIX_LINES);
    EXPECT_EQ(pilot.flight.touchdownLatch, 1);
}

}  // namespace
