// The cost wavefront, call by call: seeding, costs, budget, wave ends, the
// stamp cycle, saturation, the grid view's timing and hostile inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "terrain/grid_view.h"
#include "wavefront_fixture.h"

namespace costfield_test {
namespace {

using autopilot::AdvanceWavefront;
using autopilot::FrontierNode;
using autopilot::SetCellAt;
namespace open_list = autopilot::open_list;

constexpr float NaN = test_support::NOT_A_NUMBER;
constexpr float Inf = test_support::INF;
constexpr uint32_t FIRST_STAMP = 0x3FFE;
constexpr CellWord OBSERVED_FIRST_WAVE = 0x3FFE0000u;
constexpr CellWord UNOBSERVED_FIRST_WAVE = 0xBFFE0000u;

// A lander position that is not a number makes every distance estimate the
// same (INT32_MIN as unsigned), so nodes leave by cell cost alone and the
// lander cell is never reached: the pop order can be worked out by hand.
void PlaceLanderNowhere(autopilot::LanderState& lander) {
    lander.x = NaN;
    lander.y = NaN;
}

CellWord Word(bool observed, uint32_t stamp, uint32_t cost) {
    return (observed ? 0u : autopilot::UNOBSERVED_BIT) | (stamp << 16) | cost;
}

TEST_F(WavefrontTest, FirstWaveSeedsTheAimCell) {
    struct Case {
        bool observed;
        CellWord aimWord;
    };
    for (const Case c : {Case{false, 0xBFFE0002u}, Case{true, 0x3FFE0001u}}) {
        SCOPED_TRACE(c.observed);
        SetUp();
        const CellIndex aim{300, 300};
        if (c.observed) Observe(aim);
        AimAt(aim);
        PlaceLander({500, 300});
        EXPECT_FALSE(Advance()) << "a wave cut short by the call budget goes on";
        EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP);
        EXPECT_EQ(Cell(aim), c.aimWord);
        EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - autopilot::POPS_PER_TICK);
        EXPECT_FALSE(open_list::IsEmpty(pilot.wave.open));
    }
}

// Left, right and below cost one step more than the aim; the cell above
// reaches the aim by stepping down and pays the penalty.
TEST_F(WavefrontTest, CostsAroundTheAimCell) {
    struct Case {
        bool aimObserved;
        bool neighboursObserved;
        uint32_t aim, left, right, below, above;
    };
    const Case cases[] = {
        {true, true, 1, 2, 2, 2, 6},
        {false, false, 2, 4, 4, 4, 8},
        {true, false, 1, 3, 3, 3, 7},
        {false, true, 2, 3, 3, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aimObserved << c.neighboursObserved);
        SetUp();
        const CellIndex aim{400, 200};
        if (c.neighboursObserved) ObserveSquare(aim, 1);
        SetCellAt(pilot.grid, aim.cx, aim.cy, Word(c.aimObserved, 0x3FFF, 0));
        AimAt(aim);
        PlaceLanderNowhere(pilot.flight.lander);
        Advance();
        const bool n = c.neighboursObserved;
        EXPECT_EQ(Cell(aim), Word(c.aimObserved, FIRST_STAMP, c.aim));
        EXPECT_EQ(Cell({399, 200}), Word(n, FIRST_STAMP, c.left));
        EXPECT_EQ(Cell({401, 200}), Word(n, FIRST_STAMP, c.right));
        EXPECT_EQ(Cell({400, 199}), Word(n, FIRST_STAMP, c.below));
        EXPECT_EQ(Cell({400, 201}), Word(n, FIRST_STAMP, c.above));
    }
}

// The aim cell at the left edge with only the cell above open: the nodes
// outside the grid, on blocked cells and on the settled aim cell are all
// popped, and each one counts against the wave's allowance.
TEST_F(WavefrontTest, DiscardedNodesUseUpPops) {
    const CellIndex aim{0, 100};
    const CellIndex above{0, 101};
    Observe(aim);
    Observe(above);
    for (const CellIndex wall :
         {CellIndex{1, 100}, CellIndex{0, 99}, CellIndex{1, 101}, CellIndex{0, 102}}) {
        Block(wall);
    }
    AimAt(aim);
    PlaceLanderNowhere(pilot.flight.lander);

    Advance();
    // 1 seed, 3 discards, 1 settle above, 4 discards (outside, blocked, aim, blocked).
    EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 9);
    EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
    EXPECT_EQ(Cell(aim), 0x3FFE0001u);
    EXPECT_EQ(Cell(above), 0x3FFE0006u);
    EXPECT_EQ(CountCellsWithStamp(FIRST_STAMP), 2u);
    EXPECT_EQ(Cell({1, 100}), autopilot::CELL_BLOCKED);

    // The list ran empty, so the next call starts a new wave.
    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - 1);
    EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 9);
    EXPECT_EQ(Cell(above), 0x3FFD0006u);
}

// A one-cell corridor going up from the aim: every settled cell is followed
// by three discarded nodes, so 50 pops settle exactly 13 cells, and the next
// call picks up where the budget ran out.
TEST_F(WavefrontTest, DiscardedNodesUseUpTheCallBudget) {
    const CellIndex aim{0, 100};
    Block({0, 99});
    for (int32_t row = 100; row < 140; ++row) {
        Observe({0, row});
        Block({1, row});
    }
    AimAt(aim);
    PlaceLanderNowhere(pilot.flight.lander);

    Advance();
    EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 50);
    for (int32_t k = 0; k <= 12; ++k) {
        EXPECT_EQ(Cell({0, 100 + k}), Word(true, FIRST_STAMP, 1 + 5 * k)) << "row " << 100 + k;
    }
    EXPECT_FALSE(SettledByCurrentWave({0, 113}));

    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP);
    EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 100);
    EXPECT_EQ(Cell({0, 124}), Word(true, FIRST_STAMP, 1 + 5 * 24));
    EXPECT_FALSE(SettledByCurrentWave({0, 125}));
}

TEST_F(WavefrontTest, SettlingTheLanderCellEndsTheWave) {
    const CellIndex aim{300, 300};
    const CellIndex lander{303, 300};
    ObserveSquare(aim, 8);
    AimAt(aim);
    PlaceLander(lander);

    EXPECT_TRUE(Advance()) << "the call that settles the lander cell ends the wave";
    EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
    EXPECT_TRUE(SettledByCurrentWave(lander));
    EXPECT_GT(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - autopilot::POPS_PER_TICK);
    const uint32_t firstWaveCells = CountCellsWithStamp(FIRST_STAMP);

    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - 1);
    EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
    EXPECT_TRUE(SettledByCurrentWave(lander));
    // Same field, same lander: the new wave settles the same cells again.
    EXPECT_EQ(CountCellsWithStamp(FIRST_STAMP - 1), firstWaveCells);
    EXPECT_EQ(CountCellsWithStamp(FIRST_STAMP), 0u);
}

TEST_F(WavefrontTest, LanderInsideTheAimCellSettlesOnlyThatCell) {
    const CellIndex aim{250, 420};
    ObserveSquare(aim, 3);
    AimAt(aim);
    PlaceLander(aim);
    for (uint32_t call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        Advance();
        EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - call);
        EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 1);
        EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
        EXPECT_EQ(Cell(aim), Word(true, pilot.wave.stamp, 1));
        EXPECT_EQ(CountCellsWithStamp(pilot.wave.stamp), 1u);
    }
}

// Where the lander cell cannot be settled, or has not been yet, the wave goes
// on with the nodes left in the list and no new seed.
TEST_F(WavefrontTest, WaveContinuesOverSeveralCalls) {
    struct Case {
        const char* name;
        float x, y;
        bool blockLanderCell;
    };
    const Case cases[] = {
        {"lander far inside the grid", 400.5f, 300.5f, false},
        {"lander outside the grid", 2000.0f, 300.0f, false},
        {"lander on a blocked cell", 400.5f, 300.5f, true},
        {"lander position not a number", NaN, NaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const CellIndex aim{300, 300};
        ObserveSquare(aim, 20);
        AimAt(aim);
        pilot.flight.lander.x = c.x;
        pilot.flight.lander.y = c.y;
        if (c.blockLanderCell) Block(autopilot::WorldToCell(c.x, c.y));
        uint32_t settled = 0;
        for (uint32_t call = 1; call <= 3; ++call) {
            Advance();
            EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP);
            EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 50 * call);
            const uint32_t now = CountCellsWithStamp(FIRST_STAMP);
            EXPECT_GT(now, settled);
            settled = now;
        }
        EXPECT_EQ(Cell(aim), 0x3FFE0001u);
    }
}

// A lander that moves into ground the running wave has covered ends it: the
// next call starts afresh even though the list still holds nodes.
TEST_F(WavefrontTest, LanderEnteringCoveredGroundStartsANewWave) {
    const CellIndex aim{300, 300};
    ObserveSquare(aim, 20);
    AimAt(aim);
    PlaceLander({300, 330});
    Advance();
    ASSERT_FALSE(open_list::IsEmpty(pilot.wave.open));
    ASSERT_TRUE(SettledByCurrentWave({301, 300}));

    PlaceLander({301, 300});
    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - 1);
    EXPECT_TRUE(SettledByCurrentWave({301, 300}));
    EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
}

TEST_F(WavefrontTest, WaveEndsWhenItsPopAllowanceRunsOut) {
    const CellIndex aim{300, 300};
    ObserveSquare(aim, 20);
    AimAt(aim);
    PlaceLander({300, 360});
    Advance();
    const uint32_t settled = CountCellsWithStamp(FIRST_STAMP);

    pilot.wave.popsLeft = 3;
    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP);
    EXPECT_EQ(pilot.wave.popsLeft, 0u);
    EXPECT_FALSE(open_list::IsEmpty(pilot.wave.open));
    EXPECT_LE(CountCellsWithStamp(FIRST_STAMP), settled + 3);

    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - 1);
    EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 50);
}

// After the wave with stamp 0 every stamp is reset in one pass; the new wave
// takes 0x3FFE, so cells still holding 0x3FFE from long ago count as unsettled.
TEST_F(WavefrontTest, StampResetAfterStampZero) {
    const CellIndex aim{300, 300};
    ObserveSquare(aim, 3);
    SetCellAt(pilot.grid, 301, 300, Word(true, FIRST_STAMP, 0x100));
    SetCellAt(pilot.grid, 100, 100, Word(false, 5, 7));
    SetCellAt(pilot.grid, 102, 100, Word(true, 0, 9));
    Block({101, 100});
    Block({299, 301});
    AimAt(aim);
    PlaceLanderNowhere(pilot.flight.lander);
    const std::vector<CellWord> before(
        pilot.grid.cells, pilot.grid.cells + autopilot::GRID_CELLS * autopilot::GRID_CELLS);

    pilot.wave.stamp = 0;
    Advance();
    EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP);
    EXPECT_EQ(Cell(aim), 0x3FFE0001u);
    EXPECT_EQ(Cell({301, 300}), 0x3FFE0002u);
    EXPECT_EQ(Cell({100, 100}), Word(false, 0x3FFF, 7));
    EXPECT_EQ(Cell({102, 100}), Word(true, 0x3FFF, 9));
    EXPECT_EQ(Cell({101, 100}), autopilot::CELL_BLOCKED);
    EXPECT_EQ(Cell({299, 301}), autopilot::CELL_BLOCKED);

    const CellWord* after = pilot.grid.cells;
    uint32_t inNewWave = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == autopilot::CELL_BLOCKED) {
            ASSERT_EQ(after[i], autopilot::CELL_BLOCKED) << "cell " << i;
        } else if (StampOf(after[i]) == FIRST_STAMP) {
            ++inNewWave;
        } else {
            ASSERT_EQ(after[i], before[i] | autopilot::STAMP_MASK) << "cell " << i;
        }
    }
    EXPECT_GT(inNewWave, 1u);
}

// A cell whose usable neighbour costs are at the limit is not settled;
// otherwise the cost stops at 0xFFFF.
TEST_F(WavefrontTest, CostsSaturate) {
    struct Case {
        const char* name;
        int32_t dx, dy;
        uint32_t neighbourCost;
        bool observed;
        bool settles;
        CellWord expected;
    };
    const Case cases[] = {
        {"left at the limit", -1, 0, 0xFFFF, true, false, 0},
        {"left one below the limit", -1, 0, 0xFFFE, true, true, 0x3FFEFFFFu},
        {"unobserved over the limit", -1, 0, 0xFFFE, false, true, 0xBFFEFFFFu},
        {"unobserved at the limit", 1, 0, 0xFFFD, false, true, 0xBFFEFFFFu},
        {"below reaching the limit with the penalty", 0, -1, 0xFFFB, true, false, 0},
        {"below just under it", 0, -1, 0xFFFA, true, true, 0x3FFEFFFFu},
        {"below, unobserved, over the limit", 0, -1, 0xFFFA, false, true, 0xBFFEFFFFu},
        {"above pays no penalty", 0, 1, 0xFFFE, true, true, 0x3FFEFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AimAt({600, 600});
        PlaceLanderNowhere(pilot.flight.lander);
        Advance();  // starts the wave with stamp 0x3FFE
        const CellIndex cell{100, 100};
        SetCellAt(pilot.grid, cell.cx, cell.cy, Word(c.observed, 0x3FFF, 0));
        SetCellAt(pilot.grid, cell.cx + c.dx, cell.cy + c.dy,
                  Word(true, FIRST_STAMP, c.neighbourCost));
        const CellWord untouched = Cell(cell);
        open_list::Clear(pilot.wave.open);
        open_list::Push(pilot.wave.open, FrontierNode{cell.cx, cell.cy, 0});
        Advance();
        EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP);
        EXPECT_EQ(Cell(cell), c.settles ? c.expected : untouched);
    }
}

// The key of a pushed node is the expanded cell's cost plus the distance from
// the pushed cell's lower-left corner to the lander: the two differences
// rounded to float, their squares summed at double precision and rounded
// once to float, the root rounded to float, then truncated.
TEST_F(WavefrontTest, PushedKeysAddTheDistanceFromTheCellCornerToTheLander) {
    struct Case {
        const char* name;
        float landerX, landerY;
        uint32_t distance;  // from the corner of cell (200, 300), (-25, 112.5)
    };
    const Case cases[] = {
        {"3-4-5 from the corner, 4 from the centre", -22.0f, 116.5f, 5},
        // dx = -(300 + 2^-15), dy = 400 - 2^-15: the sum 250000 - 0.0061
        // rounds to the float 250000 before the root; the root of the double
        // sum, or of the squares each rounded to float, would truncate to 499.
        {"sum of squares rounds up to 500 squared", 275.0f + 0x1p-15f, -287.5f + 0x1p-15f, 500},
    };
    const CellIndex aim{201, 300};
    const CellIndex pushed{200, 300};  // the aim's left neighbour
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AimAt(aim);
        pilot.flight.lander.x = c.landerX;
        pilot.flight.lander.y = c.landerY;
        // A running wave allowed one more pop: it settles the unobserved
        // seed with cost 2 and leaves the four pushed nodes in the list.
        pilot.wave.stamp = FIRST_STAMP;
        open_list::Push(pilot.wave.open, FrontierNode{aim.cx, aim.cy, 0});
        pilot.wave.popsLeft = 1;
        Advance();
        ASSERT_EQ(pilot.wave.stamp, FIRST_STAMP);
        ASSERT_EQ(Cell(aim), UNOBSERVED_FIRST_WAVE | 2u);
        bool found = false;
        for (uint32_t i = 0; i < pilot.wave.open.size; ++i) {
            const FrontierNode node = pilot.wave.open.nodes[i];
            if (node.x != pushed.cx || node.y != pushed.cy) continue;
            found = true;
            EXPECT_EQ(node.cost, 2u + c.distance);
        }
        EXPECT_TRUE(found);
    }
}

// A seed that cannot be settled is discarded at once: every call starts
// another wave, one stamp each, until the aim cell becomes usable.
TEST_F(WavefrontTest, UnusableAimCellStartsAWaveEveryCall) {
    struct Case {
        const char* name;
        float x, y;
        bool block;
    };
    const Case cases[] = {
        {"aim left of the grid", -400.0f, 100.0f, false},
        {"aim above the grid", 100.0f, 800.0f, false},
        {"aim not a number", NaN, NaN, false},
        {"aim infinite", Inf, -Inf, false},
        {"aim on a blocked cell", 100.5f, 100.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ObserveSquare({290, 290}, 30);
        aim.x = c.x;
        aim.y = c.y;
        if (c.block) Block(autopilot::WorldToCell(c.x, c.y));
        PlaceLander({300, 300});
        for (uint32_t call = 0; call < 3; ++call) {
            Advance();
            EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - call);
            EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT - 1);
            EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
            EXPECT_EQ(CountCellsWithStamp(pilot.wave.stamp), 0u);
        }
        AimAt({280, 280});
        Advance();
        EXPECT_EQ(pilot.wave.stamp, FIRST_STAMP - 3);
        EXPECT_EQ(Cell({280, 280}), Word(true, FIRST_STAMP - 3, 1));
    }
}

std::vector<uint32_t> lineColors;

void RecordLine(float, float, float, float, int32_t, uint32_t color) {
    lineColors.push_back(color);
}

// The grid view belongs to the tick, which draws it before the wave moves
// on; the wave itself draws nothing, however much of it runs.
TEST_F(WavefrontTest, TheWaveDrawsNothing) {
    AimAt({300, 300});
    ObserveSquare({300, 300}, 30);
    PlaceLander({320, 310});
    lineColors.clear();
    autopilot::SetOverlayCallbacks(pilot.overlay, nullptr, RecordLine);
    for (int call = 0; call < 20; ++call) Advance();
    EXPECT_TRUE(lineColors.empty());
}

TEST_F(WavefrontTest, WithoutAGridNothingHappens) {
    AimAt({300, 300});
    PlaceLander({320, 300});
    autopilot::ReleaseGrid(pilot.grid);
    autopilot::SetOverlayCallbacks(pilot.overlay, nullptr, RecordLine);
    lineColors.clear();
    open_list::Push(pilot.wave.open, FrontierNode{300, 300, 0});
    Advance();
    EXPECT_TRUE(lineColors.empty());
    EXPECT_EQ(pilot.wave.stamp, autopilot::UNREACHED_STAMP);
    EXPECT_EQ(pilot.wave.open.size, 1u);
}

// Whatever the floats, the wave stays inside the grid and the list bounded.
TEST_F(WavefrontTest, HostileCoordinatesAreHarmless) {
    const float values[] = {NaN, Inf, -Inf, 1e30f, -1e30f, 3.4e38f, -301.0f, 799.999f, 0.0f};
    autopilot::SetOverlayCallbacks(pilot.overlay, nullptr, RecordLine);
    for (const float lander : values) {
        for (const float target : values) {
            SetUp();
            autopilot::SetOverlayCallbacks(pilot.overlay, nullptr, RecordLine);
            ObserveSquare({218, 218}, 10);
            pilot.flight.lander.x = lander;
            pilot.flight.lander.y = -lander;
            aim.x = target;
            aim.y = target;
            for (int call = 0; call < 3; ++call) {
                lineColors.clear();
                Advance();
                ASSERT_LE(pilot.wave.open.size, 1u + 3u * 50u * 3u);
            }
        }
    }
}

TEST_F(WavefrontTest, ResetWavefrontRestoresTheStartState) {
    AimAt({300, 300});
    PlaceLander({300, 340});
    Advance();
    Advance();
    ASSERT_FALSE(open_list::IsEmpty(pilot.wave.open));
    const uint32_t capacity = pilot.wave.open.capacity;

    autopilot::ResetWavefront(pilot.wave);
    EXPECT_EQ(pilot.wave.stamp, autopilot::UNREACHED_STAMP);
    EXPECT_EQ(pilot.wave.popsLeft, autopilot::WAVE_POP_LIMIT);
    EXPECT_TRUE(open_list::IsEmpty(pilot.wave.open));
    EXPECT_EQ(pilot.wave.open.capacity, capacity);
}

// Two full waves of 0xFFFF pops: once the list has grown during the first,
// the second runs in the same storage.
TEST_F(WavefrontTest, LaterWavesReuseTheListStorage) {
    AimAt({400, 400});
    pilot.flight.lander.x = 2000.0f;  // never reached, so each wave uses its whole allowance
    pilot.flight.lander.y = 2000.0f;
    auto runWholeWave = [this] {
        const uint32_t stamp = pilot.wave.stamp;
        bool ended = false;
        do {
            ended = Advance();
        } while (pilot.wave.popsLeft != 0);
        EXPECT_TRUE(ended) << "the call that spends the allowance ends the wave";
        EXPECT_NE(pilot.wave.stamp, stamp);
    };
    runWholeWave();
    const uint32_t capacity = pilot.wave.open.capacity;
    const FrontierNode* storage = pilot.wave.open.nodes;
    EXPECT_LE(pilot.wave.open.size, 1u + 3u * autopilot::WAVE_POP_LIMIT);
    runWholeWave();
    EXPECT_EQ(pilot.wave.open.capacity, capacity);
    EXPECT_EQ(pilot.wave.open.nodes, storage);
}

}  // namespace
}  // namespace costfield_test
