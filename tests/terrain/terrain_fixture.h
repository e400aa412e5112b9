// A fresh grid per test, with the flight state and wave stamp at their
// starting values and every drawing recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

#include "callback_recorder.h"
#include "host/flight_state.h"
#include "overlay/overlay.h"
#include "terrain/grid.h"

namespace terrain_test {

using Cell = std::pair<int32_t, int32_t>;
/// Every cell whose word differs from CELL_FRESH, keyed by (column, row).
using ChangedCells = std::map<Cell, autopilot::CellWord>;

inline ChangedCells CellsChanged() {
    ChangedCells changed;
    const autopilot::CellWord* cells = autopilot::GridCells();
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
        ASSERT_TRUE(autopilot::AllocateGrid());
        autopilot::WaveStamp = autopilot::UNREACHED_STAMP;
        autopilot::Flight = {};
        recorder::Clear();
        autopilot::SetOverlayCallbacks(recorder::RecordText, recorder::RecordLine);
    }
    void TearDown() override {
        autopilot::SetOverlayCallbacks(nullptr, nullptr);
        recorder::Clear();
        autopilot::ReleaseGrid();
        autopilot::WaveStamp = autopilot::UNREACHED_STAMP;
    }

    static void PlaceLander(autopilot::WorldPoint at) {
        autopilot::Flight.lander.x = at.x;
        autopilot::Flight.lander.y = at.y;
    }
};

}  // namespace terrain_test
