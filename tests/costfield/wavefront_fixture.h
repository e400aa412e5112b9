// Shared setup for the wavefront tests: a fresh grid and wave state, and
// helpers that place the lander and the aim point inside chosen cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "costfield/open_list.h"
#include "costfield/wavefront.h"
#include "host/flight_state.h"
#include "overlay/overlay.h"
#include "terrain/grid.h"

namespace costfield_test {

using autopilot::CellIndex;
using autopilot::CellWord;

class WavefrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        autopilot::SetOverlayCallbacks(nullptr, nullptr);
        ASSERT_TRUE(autopilot::AllocateGrid());
        autopilot::ResetWavefront();
        autopilot::Flight = autopilot::FlightState{};
    }

    void TearDown() override {
        autopilot::SetOverlayCallbacks(nullptr, nullptr);
        autopilot::ReleaseGrid();
        autopilot::ResetWavefront();
    }

    // A point well inside the cell, away from the edges where rounding could
    // move it to a neighbour.
    static void CellCentre(CellIndex cell, float& x, float& y) {
        const autopilot::WorldPoint corner = autopilot::CellCorner(cell.cx, cell.cy);
        x = corner.x + 0.6875f;
        y = corner.y + 0.6875f;
        const CellIndex back = autopilot::WorldToCell(x, y);
        ASSERT_EQ(back.cx, cell.cx);
        ASSERT_EQ(back.cy, cell.cy);
    }

    static void PlaceLander(CellIndex cell) {
        CellCentre(cell, autopilot::Flight.lander.x, autopilot::Flight.lander.y);
    }

    static void AimAt(CellIndex cell) {
        CellCentre(cell, autopilot::Flight.targetX, autopilot::Flight.targetY);
    }

    static CellWord Cell(CellIndex cell) { return autopilot::CellAt(cell.cx, cell.cy); }

    static void Observe(CellIndex cell) {
        autopilot::SetCellAt(cell.cx, cell.cy, Cell(cell) & ~autopilot::UNOBSERVED_BIT);
    }

    static void ObserveSquare(CellIndex centre, int32_t radius) {
        for (int32_t dy = -radius; dy <= radius; ++dy) {
            for (int32_t dx = -radius; dx <= radius; ++dx)
                Observe({centre.cx + dx, centre.cy + dy});
        }
    }

    static void Block(CellIndex cell) {
        autopilot::SetCellAt(cell.cx, cell.cy, autopilot::CELL_BLOCKED);
    }

    static uint32_t StampOf(CellWord word) {
        return (word & autopilot::STAMP_MASK) >> autopilot::STAMP_SHIFT;
    }

    static bool SettledByCurrentWave(CellIndex cell) {
        const CellWord word = Cell(cell);
        return word != autopilot::CELL_BLOCKED && StampOf(word) == autopilot::WaveStamp;
    }

    static uint32_t CountCellsWithStamp(uint32_t stamp) {
        const CellWord* cells = autopilot::GridCells();
        uint32_t count = 0;
        for (int32_t i = 0; i < autopilot::GRID_CELLS * autopilot::GRID_CELLS; ++i) {
            if (cells[i] != autopilot::CELL_BLOCKED && StampOf(cells[i]) == stamp) ++count;
        }
        return count;
    }
};

}  // namespace costfield_test
