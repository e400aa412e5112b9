// A fresh grid per test, with the lander, aim point and wave stamp at
// their starting values and every drawing recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

#include "callback_recorder.h"
#include "overlay/overlay.h"
#include "terrain/grid.h"
#include "test_support.h"

namespace terrain_test {

using Cell = std::pair<int32_t, int32_t>;
/// Every cell whose word differs from CELL_FRESH, keyed by (column, row).
using ChangedCells = std::map<Cell, autopilot::CellWord>;

inline ChangedCells CellsChanged(const autopilot::TerrainGrid& grid) {
    ChangedCells changed;
    const autopilot::CellWord* cells = grid.cells;
    for (int32_t cy = 0; cy < autopilot::GRID_CELLS; ++cy)
        for (int32_t cx = 0; cx < autopilot::GRID_CELLS; ++cx) {
            const autopilot::CellWord word = cells[cy * autopilot::GRID_CELLS + cx];
            if (word != autopilot::CELL_FRESH) changed[{cx, cy}] = word;
        }
    return changed;
}

/// The middle of a cell: safely inside it, away from the rounding at its edges.
inline autopilot::WorldPoint CellCentre(int32_t cx, int32_t cy) {
    const autopilot::WorldPoint corner = autopilot::CellCorner(cx, cy);
    return {corner.x + 0.6875f, corner.y + 0.6875f};
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(autopilot::AllocateGrid(pilot.grid));
        recorder::Clear();
        autopilot::SetOverlayCallbacks(pilot.overlay, recorder::RecordText, recorder::RecordLine);
    }
    void TearDown() override { recorder::Clear(); }

    void PlaceLander(autopilot::WorldPoint at) {
        pilot.flight.lander.x = at.x;
        pilot.flight.lander.y = at.y;
    }

    ChangedCells CellsChanged() const { return terrain_test::CellsChanged(pilot.grid); }

    /// The grid, the lander (pilot.flight.lander), the overlay and the wave
    /// stamp the view compares against, all this test's own.
    test_support::OwnedAutopilot pilot;
    /// The aim point of the cost lookups.
    autopilot::WorldPoint aim = {0.0f, 0.0f};
};

}  // namespace terrain_test
