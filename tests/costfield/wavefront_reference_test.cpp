// Whole scenarios against a plain re-implementation of the wave, written
// without the plug-in's code: after every call, and then after every single
// pop, the grid, the stamp, the pop allowance and the frontier array must be
// identical, which pins down the settle order bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "reference_heap.h"
#include "wavefront_fixture.h"

namespace costfield_test {
namespace {

using autopilot::FrontierNode;
namespace open_list = autopilot::open_list;

// Side length of the square grid in cells. It has to equal the plug-in's grid size, because the
// terrain copy and the byte comparison both span N * N words.
constexpr int32_t N = 800;

// Each word holds an unobserved flag in bit 31, a 14-bit wave stamp from bit 16 and the cost in
// the low 16 bits; all ones means blocked. The masks are spelled out as literals, so a change to
// the plug-in's layout shows up as a mismatch.
class ReferenceWave {
public:
    std::vector<uint32_t> grid;
    // No wave runs under 0x3FFF: the first Advance finds the heap empty and counts down to 0x3FFE.
    uint32_t stamp = 0x3FFF;
    uint32_t popsLeft = 0xFFFF;
    ReferenceHeap heap;
    uint32_t wavesStarted = 0;
    uint32_t stampResets = 0;
    uint32_t landerEnds = 0;
    std::vector<CellIndex> settled;

    // Cells outside the grid read as blocked, so callers can pass any neighbour coordinates
    // without checking them.
    uint32_t At(int32_t cx, int32_t cy) const {
        if (cx < 0 || cy < 0 || cx >= N || cy >= N) return 0xFFFFFFFFu;
        return grid[static_cast<size_t>(cy) * N + cx];
    }

    void Advance(float landerX, float landerY, float aimX, float aimY) {
        const CellIndex aim = autopilot::WorldToCell(aimX, aimY);
        const CellIndex lander = autopilot::WorldToCell(landerX, landerY);
        bool keepGoing = false;
        if (!heap.Empty()) {
            const uint32_t landerWord = At(lander.cx, lander.cy);
            // A blocked or outside lander cell counts as unreached. A running wave's stamp is at
            // most 0x3FFE, so such a lander cannot end the wave.
            const uint32_t landerStamp =
                landerWord == 0xFFFFFFFFu ? 0x3FFFu : (landerWord >> 16) & 0x3FFFu;
            keepGoing = landerStamp != stamp && popsLeft != 0;
        }
        if (!keepGoing) {
            ++wavesStarted;
            // Stamps count down, so after 0 the cycle restarts. OR-ing the stamp bits marks all
            // cells unreached, keeps their flag and cost, and leaves blocked words unchanged.
            if (stamp == 0) {
                ++stampResets;
                for (uint32_t& word : grid) word |= 0x3FFF0000u;
                stamp = 0x3FFE;
            } else {
                --stamp;
            }
            heap.Clear();
            heap.Push(FrontierNode{aim.cx, aim.cy, 0});
            popsLeft = 0xFFFF;
        }
        static const int32_t offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        const uint32_t field = stamp << 16;
        // Discarded nodes use up both the call budget and the wave's allowance, since both
        // counters move before the node is examined.
        for (int budget = 50; budget > 0 && popsLeft > 0 && !heap.Empty(); --budget) {
            --popsLeft;
            const FrontierNode node = heap.PopTop();
            const uint32_t word = At(node.x, node.y);
            // Neighbours are pushed without a check, so a cell can be in the heap several times;
            // the first pop that settles it wins and later copies end here.
            if (word == 0xFFFFFFFFu || (word & 0x3FFF0000u) == field) continue;
            uint32_t best = 0xFFFF;
            for (int k = 0; k < 4; ++k) {
                const uint32_t next = At(node.x + offsets[k][0], node.y + offsets[k][1]);
                if (next == 0xFFFFFFFFu || (next & 0x3FFF0000u) != field) continue;
                // k == 2 is the cell below, so stepping down towards the aim costs 4 extra. With a
                // cost of 1 below, an observed cell gets 1 + 4 + 1 = 6.
                const uint32_t via = (next & 0xFFFFu) + (k == 2 ? 4u : 0u);
                if (via < best) best = via;
            }
            const bool isAim = node.x == aim.cx && node.y == aim.cy;
            // 0xFFFF doubles as "no usable neighbour", so a neighbour already at the limit cannot
            // settle this cell. Only the aim may start from nothing, at cost 0.
            if (best == 0xFFFF && !isAim) continue;
            if (best == 0xFFFF) best = 0;
            uint32_t cost = best + ((word & 0x80000000u) != 0 ? 2u : 1u);
            // Without the cap, 0xFFFE + 2 = 0x10000 would carry into the stamp bits.
            if (cost > 0xFFFF) cost = 0xFFFF;
            grid[static_cast<size_t>(node.y) * N + node.x] = (word & 0x80000000u) | field | cost;
            settled.push_back({node.x, node.y});
            if (node.x == lander.cx && node.y == lander.cy) {
                ++landerEnds;
                // The emptied heap is what makes the next call start a new wave.
                heap.Clear();
                return;
            }
            // The push order decides how equal keys are arranged in the heap, so it must stay
            // left, right, below, above.
            for (int k = 0; k < 4; ++k) {
                const int32_t nx = node.x + offsets[k][0];
                const int32_t ny = node.y + offsets[k][1];
                heap.Push(FrontierNode{nx, ny, cost + Estimate(nx, ny, landerX, landerY)});
            }
        }
    }

private:
    // The narrowing to float after each step is deliberate: another rounding could change the
    // truncated distance, and with it the key and the pop order.
    static uint32_t Estimate(int32_t cx, int32_t cy, float landerX, float landerY) {
        const autopilot::WorldPoint corner = autopilot::CellCorner(cx, cy);
        const float dx = static_cast<float>(static_cast<double>(corner.x) - landerX);
        const float dy = static_cast<float>(static_cast<double>(corner.y) - landerY);
        const float squares =
            static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const float root = static_cast<float>(std::sqrt(static_cast<double>(squares)));
        // Converting NaN or a value of 2^31 or more to int32_t is undefined, so those cases get a
        // fixed key part. Adding a cost of at most 0xFFFF to it cannot wrap.
        if (std::isnan(root) || root >= 2147483648.0f) return 0x80000000u;
        return static_cast<uint32_t>(static_cast<int32_t>(root));
    }
};

class WavefrontReferenceTest : public WavefrontTest {
protected:
    // Its grid is empty until BuildTerrain copies the terrain in, so that must run before
    // SetCellBoth or AdvanceBoth.
    ReferenceWave reference;

    void SetCellBoth(int32_t cx, int32_t cy, CellWord word) {
        autopilot::SetCellAt(pilot.grid, cx, cy, word);
        reference.grid[static_cast<size_t>(cy) * N + cx] = word;
    }

    // Terrain with open ground, scattered rocks, a shelf to climb around and
    // a patch that no ray has seen.
    void BuildTerrain(uint32_t seed) {
        std::mt19937 random(seed);
        for (int32_t cy = 150; cy < 350; ++cy) {
            for (int32_t cx = 150; cx < 350; ++cx) Observe({cx, cy});
        }
        // Order matters here: the patch is hidden again after the observing pass, and rocks come
        // last because clearing the unobserved bit of a blocked word would unblock it.
        for (int32_t cy = 260; cy < 280; ++cy) {
            for (int32_t cx = 200; cx < 225; ++cx) {
                autopilot::SetCellAt(pilot.grid, cx, cy,
                                     Cell({cx, cy}) | autopilot::UNOBSERVED_BIT);
            }
        }
        for (int32_t cx = 240; cx < 262; ++cx) Block({cx, 285});
        for (int32_t cy = 170; cy < 330; ++cy) {
            for (int32_t cx = 170; cx < 330; ++cx) {
                if (random() % 100 < 12) Block({cx, cy});
            }
        }
        const CellWord* cells = pilot.grid.cells;
        reference.grid.assign(cells, cells + N * N);
    }

    void ExpectSameState(int call) {
        ASSERT_EQ(pilot.wave.stamp, reference.stamp) << "call " << call;
        ASSERT_EQ(pilot.wave.popsLeft, reference.popsLeft) << "call " << call;
        ASSERT_EQ(pilot.wave.open.size, reference.heap.Size()) << "call " << call;
        // Slots are compared one by one, not as a set, so ties must have been arranged alike. The
        // size check above keeps the reference index in range.
        for (uint32_t i = 0; i < pilot.wave.open.size; ++i) {
            const FrontierNode a = pilot.wave.open.nodes[i];
            const FrontierNode b = reference.heap.Nodes()[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.cost == b.cost)
                << "call " << call << " slot " << i;
        }
        ASSERT_EQ(std::memcmp(pilot.grid.cells, reference.grid.data(), sizeof(CellWord) * N * N), 0)
            << "call " << call;
    }

    void AdvanceBoth() {
        Advance();
        reference.Advance(pilot.flight.lander.x, pilot.flight.lander.y, aim.x, aim.y);
    }
};

TEST_F(WavefrontReferenceTest, SettleOrderMatchesCallByCallAndPopByPop) {
    BuildTerrain(12345);
    std::mt19937 random(99);
    AimAt({250, 300});
    bool resetDone = false;

    for (int call = 0; call < 700; ++call) {
        // The lander circles below the aim, around the shelf; for a while it
        // leaves the grid, so that a wave runs on unbounded by it.
        pilot.flight.lander.x = static_cast<float>(43.75 + 15.0 * std::sin(call * 0.02));
        pilot.flight.lander.y = static_cast<float>(71.25 + 8.0 * std::cos(call * 0.013));
        if (call >= 420 && call < 440) pilot.flight.lander.x = -400.0f;
        if (call == 250) AimAt({230, 320});
        if (call % 37 == 0) {
            // What the sensor rays would do between steps: new rocks appear,
            // and unseen cells become observed.
            for (int i = 0; i < 20; ++i) {
                const int32_t cx = 160 + static_cast<int32_t>(random() % 180);
                const int32_t cy = 160 + static_cast<int32_t>(random() % 180);
                SetCellBoth(cx, cy, autopilot::CELL_BLOCKED);
                const int32_t ox = 200 + static_cast<int32_t>(random() % 25);
                const int32_t oy = 260 + static_cast<int32_t>(random() % 20);
                // A rock may have landed in the patch, and clearing its top bit would turn it into
                // an open cell.
                if (Cell({ox, oy}) != autopilot::CELL_BLOCKED) {
                    SetCellBoth(ox, oy, Cell({ox, oy}) & ~autopilot::UNOBSERVED_BIT);
                }
            }
        }
        // Waiting for an empty list means the next call must start a wave, and so takes the reset
        // branch instead of changing the stamp of a running wave.
        if (!resetDone && call >= 300 && open_list::IsEmpty(pilot.wave.open)) {
            // Run out the stamps without 16,383 waves.
            pilot.wave.stamp = 0;
            reference.stamp = 0;
            resetDone = true;
        }

        // Requiring more than one pop leaves at least 1 after the restore, so stepping itself
        // never ends a wave.
        const bool stepping =
            call >= 500 && !open_list::IsEmpty(pilot.wave.open) && pilot.wave.popsLeft > 1;
        const uint32_t popsLeft = pilot.wave.popsLeft;
        const uint32_t stamp = pilot.wave.stamp;
        if (stepping) {
            // One pop per call, with the wave's own allowance put back after.
            pilot.wave.popsLeft = 1;
            reference.popsLeft = 1;
        }
        AdvanceBoth();
        // A changed stamp means the call started a new wave with its own allowance, which must not
        // be overwritten. Otherwise 1000 left becomes 999.
        if (stepping && pilot.wave.stamp == stamp) {
            pilot.wave.popsLeft = popsLeft - 1;
            reference.popsLeft = popsLeft - 1;
        }
        ExpectSameState(call);
        // A failed ASSERT returns only from ExpectSameState, so the loop has to stop itself at the
        // first mismatch.
        if (HasFatalFailure()) return;
    }
    // The scenario must have gone through the paths it is meant to cover.
    EXPECT_TRUE(resetDone);
    // A call starts at most one wave, so 700 calls cannot use up the stamps a second time.
    EXPECT_EQ(reference.stampResets, 1u);
    EXPECT_GT(reference.landerEnds, 5u);
    EXPECT_GT(reference.wavesStarted, 10u);
    EXPECT_GT(reference.settled.size(), 5000u);
}

}  // namespace
}  // namespace costfield_test
