#include "costfield/wavefront.h"

#include "common/rounding.h"
#include "costfield/open_list.h"
#include "host/flight_state.h"
#include "terrain/grid.h"
#include "terrain/grid_view.h"

namespace autopilot {

uint32_t WavePopsLeft = WAVE_POP_LIMIT;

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
void ResetStamps() {
    CellWord* cells = GridCells();
    if (cells == nullptr) return;
    for (int32_t i = 0; i < CELL_COUNT; ++i) cells[i] |= STAMP_MASK;
}

void StartWave(CellIndex aim) {
    if (WaveStamp > 0) {
        --WaveStamp;
    } else {
        ResetStamps();
        WaveStamp = UNREACHED_STAMP - 1;
    }
    open_list::Clear();
    open_list::Push(FrontierNode{aim.cx, aim.cy, 0});
    WavePopsLeft = WAVE_POP_LIMIT;
}

// Whole cells from the cell's lower-left corner to the lander: orders the
// expansion toward the lander without affecting the stored costs.
uint32_t DistanceToLander(int32_t cx, int32_t cy) {
    const WorldPoint corner = CellCorner(cx, cy);
    const float dx = ToFloat(static_cast<double>(corner.x) - Flight.lander.x);
    const float dy = ToFloat(static_cast<double>(corner.y) - Flight.lander.y);
    return static_cast<uint32_t>(TruncateToInt32(Length(dx, dy)));
}

// Least cost over the neighbours settled by this wave, the one below paying
// the downward penalty; COST_LIMIT when none gives less.
uint32_t BestNeighbourCost(int32_t cx, int32_t cy, CellWord waveField) {
    uint32_t best = COST_LIMIT;
    for (int i = 0; i < 4; ++i) {
        const CellWord word = CellAt(cx + NEIGHBOURS[i].dx, cy + NEIGHBOURS[i].dy);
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

// Pops and settles nodes until the budget, the wave's allowance or the list
// runs out, or the lander cell is settled.
void Expand(CellIndex aim, CellIndex landerCell) {
    const CellWord waveField = (WaveStamp << STAMP_SHIFT) & STAMP_MASK;
    uint32_t budget = POPS_PER_TICK;
    while (!open_list::IsEmpty()) {
        if (budget == 0 || WavePopsLeft == 0) return;
        --WavePopsLeft;
        --budget;
        const FrontierNode node = open_list::Top();
        open_list::Pop();
        const int32_t cx = node.x;
        const int32_t cy = node.y;
        if (!InGrid(cx, cy)) continue;
        const CellWord word = CellAt(cx, cy);
        if (word == CELL_BLOCKED || (word & STAMP_MASK) == waveField) continue;

        const uint32_t stepCost = (word & UNOBSERVED_BIT) != 0 ? 2 : 1;
        uint32_t best = BestNeighbourCost(cx, cy, waveField);
        if (best == COST_LIMIT) {
            // Not reachable yet; a later pop may find a settled neighbour.
            if (!SameCell(cx, cy, aim)) continue;
            best = 0;
        }
        uint32_t cost = stepCost + best;
        if (cost > COST_LIMIT) cost = COST_LIMIT;
        SetCellAt(cx, cy, (word & UNOBSERVED_BIT) | waveField | cost);

        if (SameCell(cx, cy, landerCell)) {
            open_list::Clear();
            return;
        }
        for (int i = 0; i < 4; ++i) {
            const int32_t nx = cx + NEIGHBOURS[i].dx;
            const int32_t ny = cy + NEIGHBOURS[i].dy;
            open_list::Push(FrontierNode{nx, ny, cost + DistanceToLander(nx, ny)});
        }
    }
}

}  // namespace

void ResetWavefront() {
    WaveStamp = UNREACHED_STAMP;
    open_list::Clear();
    WavePopsLeft = WAVE_POP_LIMIT;
}

void AdvanceWavefront() {
    // Without a grid there is neither a field to show nor one to grow.
    if (!GridExists()) return;
    const float landerX = Flight.lander.x;
    const float landerY = Flight.lander.y;
    // Drawn first, so the view shows the field as the previous step left it.
    DrawGridView(ToFloat(static_cast<double>(landerX) - GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(landerY) - GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(landerX) + GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(landerY) + GRID_VIEW_HALF_WIDTH));

    const CellIndex aim = WorldToCell(Flight.targetX, Flight.targetY);
    const CellIndex landerCell = WorldToCell(landerX, landerY);

    bool continueWave = false;
    if (!open_list::IsEmpty()) {
        const ProbeCost probe = LookupCost(landerX, landerY);
        const bool landerSettled = ((probe & STAMP_MASK) >> STAMP_SHIFT) == WaveStamp;
        continueWave = !landerSettled && WavePopsLeft != 0;
    }
    if (!continueWave) StartWave(aim);
    Expand(aim, landerCell);
}

}  // namespace autopilot
