// Grid debug view: which cells of a window are drawn, in which colour, and
// where the two diagonals of each cross lie.
#include "terrain/grid_view.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "terrain_fixture.h"

namespace {

using namespace autopilot;
using terrain_test::CellCentre;
using terrain_test::TerrainTest;

using test_support::INF;
using test_support::NOT_A_NUMBER;

// Packed as alpha, red, green, blue from the highest byte down. White marks a blocked cell, green
// one reached by the current wave, yellow one from the wave before, and blue an observed cell with
// any other stamp.
constexpr uint32_t WHITE = 0xffffffffu;
constexpr uint32_t GREEN = 0xff00ff00u;
constexpr uint32_t YELLOW = 0xffffff00u;
constexpr uint32_t BLUE = 0xff0000ffu;

// A cell expected to be drawn and its colour; its position is worked out from the indices.
struct Cross {
    int32_t cx;
    int32_t cy;
    uint32_t color;
};

/// The two segments the view draws for one cell, from its own corners.
void ExpectCross(const recorder::LineCall& first, const recorder::LineCall& second,
                 const Cross& cross) {
    SCOPED_TRACE(testing::Message() << "cell " << cross.cx << ", " << cross.cy);
    // The corners are computed here rather than taken from CellCorner, so an error there cannot
    // hide itself. They are multiples of 1/8 and exact as floats, which allows the bitwise
    // comparison.
    const float x0 = static_cast<float>(-300.0 + 1.375 * cross.cx);
    const float y0 = static_cast<float>(-300.0 + 1.375 * cross.cy);
    const float x1 = static_cast<float>(-300.0 + 1.375 * (cross.cx + 1));
    const float y1 = static_cast<float>(-300.0 + 1.375 * (cross.cy + 1));
    // The first segment rises from the lower left corner to the upper right; the second goes from
    // the lower right to the upper left.
    EXPECT_TRUE(recorder::SameSegment(first, x0, y0, x1, y1));
    EXPECT_TRUE(recorder::SameSegment(second, x1, y0, x0, y1));
    EXPECT_EQ(first.color, cross.color);
    EXPECT_EQ(second.color, cross.color);
    EXPECT_EQ(first.zero, 0);
    EXPECT_EQ(second.zero, 0);
}

void ExpectCrosses(const std::vector<Cross>& crosses) {
    // Each cell gives two consecutive lines. An ASSERT is needed because the loop indexes the
    // recorded lines by the expected count.
    ASSERT_EQ(recorder::lines.size(), 2 * crosses.size());
    for (size_t i = 0; i < crosses.size(); ++i)
        ExpectCross(recorder::lines[2 * i], recorder::lines[2 * i + 1], crosses[i]);
}

/// Draws the window from the middle of one cell to the middle of another.
void DrawCells(const AutopilotState& pilot, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    // Centres keep the window's ends clear of cell edges, where rounding could pull in a
    // neighbouring row or column.
    const WorldPoint low = CellCentre(cx0, cy0);
    const WorldPoint high = CellCentre(cx1, cy1);
    DrawGridView(pilot.grid, pilot.wave.stamp, pilot.overlay, low.x, low.y, high.x, high.y);
}

// Clears only the unobserved bit, so fresh cells become visible and keep their unreached stamp.
// With the wave stamp the fixture starts with, they are drawn green.
void ObserveEveryCell(TerrainGrid& grid) {
    CellWord* cells = grid.cells;
    for (int32_t i = 0; i < GRID_CELLS * GRID_CELLS; ++i) cells[i] &= ~UNOBSERVED_BIT;
}

TEST_F(TerrainTest, ColoursEachCellByItsProbeRowByRowFromTheLowerLeft) {
    // A word's stamp sits in its upper half, below the flag bits, and goes down by one with each
    // wave. Against 0x2000, the word 0x20000005 is current, 0x20010009 is from the wave before,
    // and 0x1FFF0001 is newer and so blue.
    pilot.wave.stamp = 0x2000;
    SetCellAt(pilot.grid, 100, 100, CELL_BLOCKED);
    SetCellAt(pilot.grid, 101, 100, CELL_FRESH);
    SetCellAt(pilot.grid, 102, 100, 0x20000005u);
    SetCellAt(pilot.grid, 103, 100, 0x20010009u);
    SetCellAt(pilot.grid, 100, 101, 0x1FFF0001u);
    SetCellAt(pilot.grid, 101, 101, 0x3FFF0000u);
    // Without its top bit this word carries stamp 0x2000 and would be green; the unobserved bit
    // hides it.
    SetCellAt(pilot.grid, 102, 101, 0xA0000007u);  // reached by the current wave, but unobserved
    SetCellAt(pilot.grid, 103, 101, 0x00000003u);
    DrawCells(pilot, 100, 100, 103, 101);
    // The list is also the drawing order, columns within a row first. Cells (101, 100) and (102,
    // 101) are absent because they are unobserved.
    ExpectCrosses({{100, 100, WHITE},
                   {102, 100, GREEN},
                   {103, 100, YELLOW},
                   {100, 101, BLUE},
                   {101, 101, BLUE},
                   {103, 101, BLUE}});
    EXPECT_TRUE(recorder::texts.empty());
}

struct ColourCase {
    const char* what;
    uint32_t waveStamp;
    CellWord word;
    // Empty when the cell must not be drawn at all.
    std::optional<uint32_t> color;
};

TEST_F(TerrainTest, ColourDependsOnTheStampRelativeToTheCurrentWave) {
    // The unreached stamp 0x3FFF has no special colour. It equals the stamp before any wave, is
    // one above 0x3FFE and so yellow, and two above 0x3FFD and so blue.
    const ColourCase cases[] = {
        {"blocked, before any wave", UNREACHED_STAMP, CELL_BLOCKED, WHITE},
        {"blocked, during a wave", 0x1234, CELL_BLOCKED, WHITE},
        {"unreached, before any wave: the current stamp", UNREACHED_STAMP, 0x3FFF0000u, GREEN},
        {"unreached, during the first wave: the wave before", 0x3FFE, 0x3FFF0000u, YELLOW},
        {"unreached, during a later wave", 0x3FFD, 0x3FFF0000u, BLUE},
        {"current wave", 0x0000, 0x0000FFFFu, GREEN},
        {"previous wave", 0x0000, 0x00010000u, YELLOW},
        {"newer than the current wave", 0x0001, 0x00000000u, BLUE},
        {"two waves ago", 0x1000, 0x10020000u, BLUE},
        {"unobserved, never reached", 0x1000, CELL_FRESH, std::nullopt},
        {"unobserved, reached by the current wave", 0x1000, 0x90000001u, std::nullopt},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder keeps adding to its lists, so lines from the previous case would break the
        // count.
        recorder::Clear();
        pilot.wave.stamp = c.waveStamp;
        SetCellAt(pilot.grid, 150, 150, c.word);
        DrawCells(pilot, 150, 150, 150, 150);
        if (c.color)
            ExpectCrosses({{150, 150, *c.color}});
        else
            EXPECT_TRUE(recorder::lines.empty());
    }
}

TEST_F(TerrainTest, OnlyThePartOfTheWindowInsideTheGridIsDrawn) {
    ObserveEveryCell(pilot.grid);
    // -310 lies about seven cells below the grid and is cut to index 0, leaving columns 0 to 2 of
    // rows 0 and 1.
    DrawGridView(pilot.grid, pilot.wave.stamp, pilot.overlay, -310.0f, -310.0f, CellCentre(2, 1).x,
                 CellCentre(2, 1).y);
    ExpectCrosses(
        {{0, 0, GREEN}, {1, 0, GREEN}, {2, 0, GREEN}, {0, 1, GREEN}, {1, 1, GREEN}, {2, 1, GREEN}});

    recorder::Clear();
    // The upper corner is past the grid on both axes and is cut to 799, leaving two columns by
    // three rows.
    DrawGridView(pilot.grid, pilot.wave.stamp, pilot.overlay, CellCentre(798, 797).x,
                 CellCentre(798, 797).y, 900.0f, 1e6f);
    ExpectCrosses({{798, 797, GREEN},
                   {799, 797, GREEN},
                   {798, 798, GREEN},
                   {799, 798, GREEN},
                   {798, 799, GREEN},
                   {799, 799, GREEN}});
}

TEST_F(TerrainTest, WindowsWhollyOutsideEmptyOrNotANumberDrawNothing) {
    // With the whole grid observed, an empty result can only come from the window and not from
    // hidden cells.
    ObserveEveryCell(pilot.grid);
    // The last two windows seem to cover the grid, but WorldToCell maps infinity and 1e30 to
    // INT32_MIN, so their upper corner ends up below it. An upper corner that is not a number goes
    // the same way.
    const float windows[][4] = {
        {-500.0f, -500.0f, -400.0f, -400.0f},
        {900.0f, 900.0f, 1000.0f, 1000.0f},
        {-500.0f, 0.0f, -400.0f, 10.0f},
        {10.0f, 10.0f, 5.0f, 20.0f},   // x0 > x1
        {10.0f, 20.0f, 20.0f, 10.0f},  // y0 > y1
        {NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER},
        {0.0f, 0.0f, NOT_A_NUMBER, 10.0f},
        {-INF, -INF, INF, INF},
        {-1e30f, -1e30f, 1e30f, 1e30f},
    };
    for (const auto& w : windows) {
        DrawGridView(pilot.grid, pilot.wave.stamp, pilot.overlay, w[0], w[1], w[2], w[3]);
        EXPECT_TRUE(recorder::lines.empty())
            << w[0] << ", " << w[1] << ", " << w[2] << ", " << w[3];
    }
}

TEST_F(TerrainTest, AWindowLargerThanTheGridProbesEveryCellOnce) {
    // The untouched cells stay unobserved and draw nothing, so three crosses are enough to show
    // that the scan reaches both ends of the grid. The 1e6 bound still fits a 32-bit index, about
    // 727490, and is therefore cut to the edge.
    SetCellAt(pilot.grid, 0, 0, 0x3FFF0000u);
    SetCellAt(pilot.grid, 400, 300, CELL_BLOCKED);
    SetCellAt(pilot.grid, 799, 799, 0x3FFF0000u);
    // The lower corner not a number: the window starts at the grid's edge.
    DrawGridView(pilot.grid, pilot.wave.stamp, pilot.overlay, NOT_A_NUMBER, -1e6f, 1e6f, 1e6f);
    ExpectCrosses({{0, 0, GREEN}, {400, 300, WHITE}, {799, 799, GREEN}});
}

// The view looks a cell up by its lower corner. Corner 53 lies at -227.125, which maps to cell 52,
// so the cross stands at 53 but takes its colour from 52.
TEST_F(TerrainTest, ACornerThatRoundsIntoTheNeighbourShowsTheNeighboursState) {
    struct Case {
        const char* what;
        CellWord neighbour;  // column 52 (or row 52)
        CellWord cell;       // column 53 (or row 53)
        std::optional<uint32_t> color;
    };
    const Case cases[] = {
        {"blocked neighbour", CELL_BLOCKED, 0x3FFF0000u, WHITE},
        {"unobserved neighbour hides an observed cell", CELL_FRESH, 0x3FFF0000u, std::nullopt},
        {"observed neighbour shows an unobserved cell", 0x3FFF0000u, CELL_FRESH, GREEN},
        {"neighbour of the previous wave", 0x3FFF0000u, CELL_BLOCKED, YELLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool alongRows : {false, true}) {
            // A new grid removes the words written for the previous case or direction, which could
            // otherwise be read in place of fresh cells.
            ASSERT_TRUE(AllocateGrid(pilot.grid));
            recorder::Clear();
            // The neighbour's stamp is 0x3FFF. It belongs to the previous wave only when the
            // current one is 0x3FFE; for the other cases it must be the current stamp.
            pilot.wave.stamp = c.color == YELLOW ? 0x3FFE : UNREACHED_STAMP;
            // Index 150 does not round down, as the colour cases above show, so only the axis
            // under test shifts.
            const int32_t other = 150;
            if (alongRows) {
                SetCellAt(pilot.grid, other, 52, c.neighbour);
                SetCellAt(pilot.grid, other, 53, c.cell);
                DrawCells(pilot, other, 53, other, 53);
            } else {
                SetCellAt(pilot.grid, 52, other, c.neighbour);
                SetCellAt(pilot.grid, 53, other, c.cell);
                DrawCells(pilot, 53, other, 53, other);
            }
            if (c.color)
                ExpectCrosses({{alongRows ? other : 53, alongRows ? 53 : other, *c.color}});
            else
                EXPECT_TRUE(recorder::lines.empty());
        }
    }
}

TEST_F(TerrainTest, TheViewChangesNothingAndDrawsNothingWithoutALineCallback) {
    ObserveEveryCell(pilot.grid);
    SetCellAt(pilot.grid, 200, 200, CELL_BLOCKED);
    pilot.wave.stamp = 0x1234;
    // A copy of the whole grid, since a probe that wrote anything could touch cells outside the
    // window.
    const std::vector<CellWord> before(pilot.grid.cells,
                                       pilot.grid.cells + GRID_CELLS * GRID_CELLS);
    SetOverlayCallbacks(pilot.overlay, recorder::RecordText, nullptr);
    DrawCells(pilot, 180, 180, 220, 220);
    EXPECT_TRUE(recorder::lines.empty());
    // Drawing the same window with the callback restored proves that the empty result above came
    // from the missing callback.
    SetOverlayCallbacks(pilot.overlay, recorder::RecordText, recorder::RecordLine);
    DrawCells(pilot, 180, 180, 220, 220);
    // Both ends are included: 180 to 220 is 41 cells each way, with two lines per cell, 3362 in
    // all.
    EXPECT_EQ(recorder::lines.size(), 2u * 41 * 41);
    EXPECT_EQ(std::vector<CellWord>(pilot.grid.cells, pilot.grid.cells + GRID_CELLS * GRID_CELLS),
              before);
    EXPECT_EQ(pilot.wave.stamp, 0x1234u);
}

// The window spans the full grid, so only the missing storage can keep it empty.
TEST_F(TerrainTest, WithoutAGridNothingIsDrawn) {
    ReleaseGrid(pilot.grid);
    DrawCells(pilot, 0, 0, 799, 799);
    EXPECT_TRUE(recorder::lines.empty());
}

}  // namespace
