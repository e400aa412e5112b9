#include "costfield/wavefront.h"

#include "common/rounding.h"
#include "common/rules.h"
#include "lander_assert.h"

namespace autopilot {

namespace {

struct NeighbourOffset {
    int32_t dx;
    int32_t dy;
};

// Left, right, below, above: this order fixes the push order and with it the
// settle order of cells of equal key.
constexpr NeighbourOffset NEIGHBOURS[4] = {{-1, 0}, {+1, 0}, {0, -1}, {0, +1}};
constexpr int BELOW = 2;

constexpr uint32_t COST_LIMIT = 0xFFFFu;
constexpr int32_t CELL_COUNT = GRID_CELLS * GRID_CELLS;

bool InGrid(int32_t cx, int32_t cy) {
    return cx >= 0 && cy >= 0 && cx < GRID_CELLS && cy < GRID_CELLS;
}

bool SameCell(int32_t cx, int32_t cy, CellIndex cell) { return cx == cell.cx && cy == cell.cy; }

// Marks every cell unreached again once the stamps have run out; costs,
// the unobserved bit and blocked cells are kept as they are.
void ResetStamps(TerrainGrid& grid) {
    CellWord* cells = grid.cells;
    if (cells == nullptr) return;
    for (int32_t i = 0; i < CELL_COUNT; ++i) cells[i] |= STAMP_MASK;
}

// Each wave takes the next lower stamp, so the grid view can tell the
// current wave (stamp) from the previous one (stamp + 1); the first wave of a
// flight takes 0x3FFE, one below the unreached stamp.
void StartWave(WaveState& wave, TerrainGrid& grid, CellIndex aim, float distance) {
    if (wave.stamp > 0) {
        --wave.stamp;
    } else {
        ResetStamps(grid);
        wave.stamp = UNREACHED_STAMP - 1;
    }
    open_list::Clear(wave.open);
    open_list::Push(wave.open, FrontierNode{aim.cx, aim.cy, 0});
    wave.popsLeft = WAVE_POP_LIMIT;
    wave.extended = false;
    wave.startDistance = distance;
}

// Whole cells from the cell's lower-left corner to the lander: orders the
// expansion toward the lander without affecting the stored costs.
uint32_t DistanceToLander(const LanderState& lander, int32_t cx, int32_t cy) {
    const WorldPoint corner = CellCorner(cx, cy);
    const float dx = ToFloat(static_cast<double>(corner.x) - lander.x);
    const float dy = ToFloat(static_cast<double>(corner.y) - lander.y);
    return static_cast<uint32_t>(TruncateToInt32(Length(dx, dy)));
}

// Least cost over the neighbours settled by this wave, the one below paying
// the downward penalty; COST_LIMIT when none gives less.
uint32_t BestNeighbourCost(const TerrainGrid& grid, int32_t cx, int32_t cy, CellWord waveField) {
    uint32_t best = COST_LIMIT;
    for (int i = 0; i < 4; ++i) {
        const CellWord word = CellAt(grid, cx + NEIGHBOURS[i].dx, cy + NEIGHBOURS[i].dy);
        // Blocked and outside cells read 0xFFFFFFFF, whose stamp never
        // equals a wave's; the explicit test keeps that true whatever the
        // stamp is.
        if (word == CELL_BLOCKED || (word & STAMP_MASK) != waveField) continue;
        uint32_t candidate = word & COST_MASK;
        if (i == BELOW) candidate += DOWNWARD_PENALTY;
        if (candidate < best) best = candidate;
    }
    return best;
}

// The row below which the wave floor skips unobserved cells: more than
// WAVE_FLOOR_ROWS below both the aim and the lander. In 64 bits, so that a
// NaN position (row INT32_MIN) puts it out of reach instead of overflowing.
int64_t FloorRow(CellIndex aim, CellIndex landerCell) {
    const int32_t lower = aim.cy < landerCell.cy ? aim.cy : landerCell.cy;
    return static_cast<int64_t>(lower) - WAVE_FLOOR_ROWS;
}

// Cells the opt-in rules keep the wave out of, as if blocked: shadowed
// cells, and unobserved cells under the floor.
bool KeptOut(CellWord word, int32_t cy, int64_t floorRow) {
    if (rules::RAY_SHADOW && (word & SHADOW_BIT) != 0) return true;
    return rules::WAVE_FLOOR && (word & UNOBSERVED_BIT) != 0 && static_cast<int64_t>(cy) < floorRow;
}

// Pops and settles nodes until the budget, the wave's allowance or the list
// runs out, or the lander cell is settled. True when the wave ended: the
// lander cell settled, the list ran dry or the allowance is spent.
bool Expand(WaveState& wave, TerrainGrid& grid, const LanderState& lander, CellIndex aim,
            CellIndex landerCell, uint32_t budget) {
    // A wave in progress has a stamp of its own, below the unreached one.
    LANDER_ASSERT(wave.stamp < UNREACHED_STAMP);
    const CellWord waveField = (wave.stamp << STAMP_SHIFT) & STAMP_MASK;
    const int64_t floorRow = FloorRow(aim, landerCell);
    while (!open_list::IsEmpty(wave.open)) {
        if (wave.popsLeft == 0) return true;
        if (budget == 0) return false;
        --wave.popsLeft;
        --budget;
        const FrontierNode node = open_list::Top(wave.open);
        open_list::Pop(wave.open);
        const int32_t cx = node.x;
        const int32_t cy = node.y;
        if (!InGrid(cx, cy)) continue;
        const CellWord word = CellAt(grid, cx, cy);
        if (word == CELL_BLOCKED || (word & STAMP_MASK) == waveField) continue;
        if (KeptOut(word, cy, floorRow)) continue;

        const uint32_t stepCost = (word & UNOBSERVED_BIT) != 0 ? 2 : 1;
        uint32_t best = BestNeighbourCost(grid, cx, cy, waveField);
        if (best == COST_LIMIT) {
            // Not reachable yet; a later pop may find a settled neighbour.
            if (!SameCell(cx, cy, aim)) continue;
            best = 0;
        }
        uint32_t cost = stepCost + best;
        if (cost > COST_LIMIT) cost = COST_LIMIT;
        SetCellAt(grid, cx, cy, (word & UNOBSERVED_BIT) | waveField | cost);

        if (SameCell(cx, cy, landerCell)) {
            open_list::Clear(wave.open);
            return true;
        }
        for (int i = 0; i < 4; ++i) {
            const int32_t nx = cx + NEIGHBOURS[i].dx;
            const int32_t ny = cy + NEIGHBOURS[i].dy;
            open_list::Push(wave.open,
                            FrontierNode{nx, ny, cost + DistanceToLander(lander, nx, ny)});
        }
    }
    return true;
}

}  // namespace

void ResetWavefront(WaveState& wave) {
    wave.stamp = UNREACHED_STAMP;
    open_list::Clear(wave.open);
    wave.popsLeft = WAVE_POP_LIMIT;
    wave.extended = false;
    wave.startDistance = 0.0f;
}

namespace {

// The lander's distance to the aim, as the rollouts measure a speed.
float DistanceToAim(const LanderState& lander, WorldPoint aim) {
    return Length(ToFloat(static_cast<double>(lander.x) - aim.x),
                  ToFloat(static_cast<double>(lander.y) - aim.y));
}

// A wave that spent its allowance without reaching the lander, while the
// lander came no WAVE_PROGRESS closer to the aim, goes on once with a
// larger one (a NaN distance never extends it).
void ExtendIfStuck(WaveState& wave, float distance) {
    if (wave.popsLeft != 0 || wave.extended) return;
    const float progressMark = ToFloat(static_cast<double>(wave.startDistance) - WAVE_PROGRESS);
    if (!(distance > progressMark)) return;
    wave.popsLeft = WAVE_EXTENSION_POPS;
    wave.extended = true;
}

}  // namespace

bool AdvanceWavefront(WaveState& wave, TerrainGrid& grid, const LanderState& lander, WorldPoint aim,
                      uint32_t budget) {
    if (!GridExists(grid)) return false;
    const CellIndex aimCell = WorldToCell(aim.x, aim.y);
    const CellIndex landerCell = WorldToCell(lander.x, lander.y);

    const float distance = rules::STUCK_WAVE_GOES_ON ? DistanceToAim(lander, aim) : 0.0f;

    bool continueWave = false;
    if (!open_list::IsEmpty(wave.open)) {
        const ProbeCost probe = LookupCost(grid, aim, lander.x, lander.y);
        const bool landerSettled = ((probe & STAMP_MASK) >> STAMP_SHIFT) == wave.stamp;
        if (rules::STUCK_WAVE_GOES_ON && !landerSettled) ExtendIfStuck(wave, distance);
        continueWave = !landerSettled && wave.popsLeft != 0;
    }
    if (!continueWave) StartWave(wave, grid, aimCell, distance);
    if (rules::STUCK_WAVE_GOES_ON && wave.extended) budget = EXTENDED_POPS_PER_TICK;
    return Expand(wave, grid, lander, aimCell, landerCell, budget);
}

}  // namespace autopilot
