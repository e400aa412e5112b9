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
using host_test::Step;
using host_test::StepInput;

bool EveryCellFresh() {
    const CellWord* cells = GridCells();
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
    ASSERT_EQ(Flight.touchdownLatch, 1);
    WaveStamp = 0x1234;
    TouchdownPhase = TOUCHDOWN_LEAN_NEGATIVE;
    TurningFlag = 1;
    const LanderState lander = Flight.lander;

    EXPECT_EQ(InitFlight(), 0);
    EXPECT_TRUE(EveryCellFresh()) << "cells blocked in the earlier flight are gone";
    EXPECT_EQ(Flight.touchdownLatch, 0);
    EXPECT_EQ(WaveStamp, UNREACHED_STAMP);
    EXPECT_EQ(TouchdownPhase, TOUCHDOWN_UNDECIDED);
    EXPECT_EQ(TurningFlag, 0);
    // Lander state, target and callbacks stay as they were.
    EXPECT_EQ(Flight.lander.x, lander.x);
    EXPECT_EQ(Flight.lander.y, lander.y);
    EXPECT_EQ(Flight.targetX, 150.0f);
    recorder::Clear();
    Step(StepInput{});
    EXPECT_EQ(recorder::texts.size(), 2u);
}

TEST_F(FlightTest, InitAgainWithoutCleanupReplacesTheGrid) {
    // The replaced grid is released: the leak checker of the sanitizer build
    // reports it otherwise.
    for (int flight = 0; flight < 3; ++flight) {
        SetCellAt(10, 10, CELL_BLOCKED);
        ASSERT_EQ(InitFlight(), 0);
        EXPECT_TRUE(EveryCellFresh());
    }
}

TEST_F(FlightTest, CleanupTwiceOrWithoutInitDoesNothing) {
    CleanupFlight();
    EXPECT_FALSE(GridExists());
    CleanupFlight();
    EXPECT_FALSE(GridExists());
    ASSERT_EQ(InitFlight(), 0);
    EXPECT_TRUE(EveryCellFresh());
}

/// Without a grid a planning step draws the opening texts and segments only,
/// raises the aim point, writes 0 into all three bytes and never latches.
void ExpectPlanningStepWithoutGrid() {
    recorder::Clear();
    StepInput in = AtTheAimPoint();
    const host_test::StepOutput out = Step(in);
    ExpectAllOff(out);
    EXPECT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::lines.size(), PREFIX_LINES);
    EXPECT_EQ(Flight.targetY, 15.0f);
    EXPECT_EQ(Flight.lander.x, 150.0f);
    EXPECT_EQ(Flight.touchdownLatch, 0);
    EXPECT_FALSE(GridExists()) << "a step never creates a grid";
}

TEST_F(FlightTest, StepsAfterCleanupRunWithoutAMap) {
    CleanupFlight();
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ExpectPlanningStepWithoutGrid();
    }
}

TEST_F(FlightTest, AFailedAllocationLeavesAFlightWithoutAMap) {
    FailNextGridAllocationForTesting();
    EXPECT_EQ(InitFlight(), 0);
    EXPECT_FALSE(GridExists());
    ExpectPlanningStepWithoutGrid();
    ExpectPlanningStepWithoutGrid();
    // The next flight gets its grid again.
    ASSERT_EQ(InitFlight(), 0);
    EXPECT_TRUE(EveryCellFresh());
}

TEST_F(FlightTest, ALatchedFlightKeepsRunningTouchdownStepsWithoutAGrid) {
    Step(AtTheAimPoint());
    ASSERT_EQ(Flight.touchdownLatch, 1);
    CleanupFlight();
    recorder::Clear();
    StepInput in = AtTheAimPoint();
    in.y = 20.0f;
    ExpectOnOff(Step(in));
    EXPECT_EQ(Flight.targetY, 10.0f);
    EXPECT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::lines.size(), PREFIX_LINES);
    EXPECT_EQ(Flight.touchdownLatch, 1);
}

}  // namespace
