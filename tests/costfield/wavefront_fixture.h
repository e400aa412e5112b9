// Shared setup for the wavefront tests: a fresh grid and wave state, and
// helpers that place the lander and the aim point inside chosen cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "costfield/open_list.h"
#include "costfield/wavefront.h"
#include "terrain/grid.h"
#include "test_support.h"

namespace costfield_test {

using autopilot::CellIndex;
using autopilot::CellWord;

class WavefrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(autopilot::AllocateGrid(pilot.grid));
        autopilot::ResetWavefront(pilot.wave);
    }

    /// One planning step's worth of the wave: POPS_PER_TICK pops at most.
    bool Advance() {
        return autopilot::AdvanceWavefront(pilot.wave, pilot.grid, pilot.flight.lander, aim,
                                           autopilot::POPS_PER_TICK);
    }

    /// This test's grid, wave and lander (pilot.flight.lander).
    test_support::OwnedAutopilot pilot;
    /// The aim point the wave starts from.
    autopilot::WorldPoint aim = {0.0f, 0.0f};

    // A point well inside the cell, away from the edges where rounding could
    // move it to a neighbour.
    void CellCentre(CellIndex cell, float& x, float& y) {
        const autopilot::WorldPoint corner = autopilot::CellCorner(cell.cx, cell.cy);
        x = corner.x + 0.6875f;
        y = corner.y + 0.6875f;
        const CellIndex back = autopilot::WorldToCell(x, y);
        ASSERT_EQ(back.cx, cell.cx);
        ASSERT_EQ(back.cy, cell.cy);
    }

    void PlaceLander(CellIndex cell) {
        CellCentre(cell, pilot.flight.lander.x, pilot.flight.lander.y);
    }

    void AimAt(CellIndex cell) { CellCentre(cell, aim.x, aim.y); }

    CellWord Cell(CellIndex cell) const { return autopilot::CellAt(pilot.grid, cell.cx, cell.cy); }

    void Observe(CellIndex cell) {
        autopilot::SetCellAt(pilot.grid, cell.cx, cell.cy, Cell(cell) & ~autopilot::UNOBSERVED_BIT);
    }

    void ObserveSquare(CellIndex centre, int32_t radius) {
        for (int32_t dy = -radius; dy <= radius; ++dy) {
            for (int32_t dx = -radius; dx <= radius; ++dx)
                Observe({centre.cx + dx, centre.cy + dy});
        }
    }

    void Block(CellIndex cell) {
        autopilot::SetCellAt(pilot.grid, cell.cx, cell.cy, autopilot::CELL_BLOCKED);
    }

    uint32_t StampOf(CellWord word) {
        return (word & autopilot::STAMP_MASK) >> autopilot::STAMP_SHIFT;
    }

    bool SettledByCurrentWave(CellIndex cell) {
        const CellWord word = Cell(cell);
        return word != autopilot::CELL_BLOCKED && StampOf(word) == pilot.wave.stamp;
    }

    uint32_t CountCellsWithStamp(uint32_t stamp) {
        const CellWord* cells = pilot.grid.cells;
        uint32_t count = 0;
        for (int32_t i = 0; i < autopilot::GRID_CELLS * autopilot::GRID_CELLS; ++i) {
            if (cells[i] != autopilot::CELL_BLOCKED && StampOf(cells[i]) == stamp) ++count;
        }
        return count;
    }
};

}  // namespace costfield_test
