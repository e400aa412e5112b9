#include "terrain/sensor_rays.h"

#include "common/rounding.h"
#include "common/rules.h"

namespace autopilot {
namespace {

constexpr float HALF_SQRT2 = 0.70710677f;  // the float nearest sqrt(2), halved

int32_t StepToward(int32_t from, int32_t to) { return (to > from) - (to < from); }

int32_t SignOf(float v) { return (v > 0.0f) - (v < 0.0f); }

// What a ray clears in the cells it passes: the unobserved bit, and with the
// ray shadow the shadow bit too.
constexpr CellWord SEEN_CLEARS = rules::RAY_SHADOW ? (UNOBSERVED_BIT | SHADOW_BIT) : UNOBSERVED_BIT;

// Marks the unobserved cells behind an obstacle the ray of `direction` met
// in cell `end`: up to SHADOW_LENGTH steps on in the ray's own direction,
// passing over blocked cells, up to the grid's edge or the first observed
// cell.
void MarkShadow(TerrainGrid& grid, CellIndex end, SensorDirection direction) {
    const int32_t sx = SignOf(direction.x);
    const int32_t sy = SignOf(direction.y);
    int32_t cx = end.cx;
    int32_t cy = end.cy;
    for (int step = 0; step < SHADOW_LENGTH; ++step) {
        cx += sx;
        cy += sy;
        if (cx < 0 || cy < 0 || cx >= GRID_CELLS || cy >= GRID_CELLS) return;
        const CellWord word = CellAt(grid, cx, cy);
        if (word == CELL_BLOCKED) continue;
        if ((word & UNOBSERVED_BIT) == 0) return;
        SetCellAt(grid, cx, cy, word | SHADOW_BIT);
    }
}

}  // namespace

const SensorDirection SensorDirections[SENSOR_COUNT] = {
    {-HALF_SQRT2, HALF_SQRT2},
    {0.0f, 1.0f},
    {HALF_SQRT2, HALF_SQRT2},
    {-1.0f, 0.0f},
    {1.0f, 0.0f},
    {-HALF_SQRT2, -HALF_SQRT2},
    {0.0f, -1.0f},
    {HALF_SQRT2, -HALF_SQRT2},
};

void MarkSensorRays(TerrainGrid& grid, const Overlay& overlay, const LanderState& lander,
                    const float readings[SENSOR_COUNT]) {
    const float x = lander.x;
    const float y = lander.y;
    for (int i = 0; i < SENSOR_COUNT; ++i) {
        const float reading = readings[i];
        const float ex = ToFloat(x + static_cast<double>(SensorDirections[i].x) * reading);
        const float ey = ToFloat(y + static_cast<double>(SensorDirections[i].y) * reading);
        const uint8_t hit = reading < SENSOR_HIT_RANGE ? 1 : 0;
        MarkRay(grid, lander, ex, ey, hit);
        if (rules::RAY_SHADOW && hit != 0 && GridExists(grid)) {
            const CellIndex end = WorldToCell(ex, ey);
            if (end.cx >= 0 && end.cy >= 0 && end.cx < GRID_CELLS && end.cy < GRID_CELLS)
                MarkShadow(grid, end, SensorDirections[i]);
        }
        OverlayLine(overlay, x, y, ex, ey, SENSOR_RAY_COLOR);
    }
}

void MarkRay(TerrainGrid& grid, const LanderState& lander, float ex, float ey, uint8_t hit) {
    if (!GridExists(grid)) return;
    const CellIndex end = WorldToCell(ex, ey);
    const CellIndex start = WorldToCell(lander.x, lander.y);
    const int32_t stepX = StepToward(start.cx, end.cx);
    const int32_t stepY = StepToward(start.cy, end.cy);
    // Every index stays between start and end, and the walk stops at the first
    // cell outside the grid (it reads as blocked), so no index can overflow.
    int32_t cx = start.cx;
    int32_t cy = start.cy;
    while (cx != end.cx || cy != end.cy) {
        const CellWord word = CellAt(grid, cx, cy);
        if (word == CELL_BLOCKED) break;
        SetCellAt(grid, cx, cy, word & ~SEEN_CLEARS);
        if (cx != end.cx) cx += stepX;
        if (cy != end.cy) cy += stepY;
    }
    if (hit != 0) SetCellAt(grid, end.cx, end.cy, CELL_BLOCKED);
}

}  // namespace autopilot
