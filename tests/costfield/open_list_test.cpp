// The frontier heap: the order in which nodes of equal cost leave is part of
// the wavefront's contract, so the procedure is checked node for node.
#include "costfield/open_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reference_heap.h"

namespace {

using autopilot::FrontierNode;
using autopilot::OpenList;
namespace open_list = autopilot::open_list;
using costfield_test::ReferenceHeap;

// Gives the tests one list to work on. GoogleTest builds a new fixture for each test, so nothing
// carries over between tests, only between loops inside one.
class OpenListTest : public ::testing::Test {
protected:
    void TearDown() override { open_list::Release(list); }

    OpenList list;

    // Pushes one node per cost, named 'A', 'B', ... through its x field.
    void PushNamed(const std::vector<uint32_t>& costs) {
        for (size_t i = 0; i < costs.size(); ++i) {
            open_list::Push(list, FrontierNode{static_cast<int32_t>('A' + i), 0, costs[i]});
        }
    }

    // Reads the array in storage order, not pop order, and leaves the list unchanged.
    std::string ArrayNames() {
        std::string names;
        for (uint32_t i = 0; i < list.size; ++i) {
            names += static_cast<char>(list.nodes[i].x);
        }
        return names;
    }

    // Empties the list as it goes, so checks on the array have to come first.
    std::string PopAllNames() {
        std::string names;
        while (!open_list::IsEmpty(list)) {
            names += static_cast<char>(open_list::Top(list).x);
            open_list::Pop(list);
        }
        return names;
    }
};

struct TieOrderCase {
    const char* name;
    std::vector<uint32_t> costs;
    const char* arrayAfterPushes;
    const char* popOrder;
};

// Expected orders can be traced by hand. With four equal costs, popping A moves D to the root; D
// sinks below its right child C although the costs are equal, so C leaves before B.
TEST_F(OpenListTest, NodesLeaveInTheFixedTieOrder) {
    const TieOrderCase cases[] = {
        {"four equal", {7, 7, 7, 7}, "ABCD", "ACBD"},
        {"eight equal", {7, 7, 7, 7, 7, 7, 7, 7}, "ABCDEFGH", "ACGFHEBD"},
        {"mixed 3 1 3 1 2", {3, 1, 3, 1, 2}, "BDCAE", "BDEAC"},
    };
    for (const TieOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's list, so it is emptied before each one.
        open_list::Clear(list);
        PushNamed(c.costs);
        EXPECT_EQ(ArrayNames(), c.arrayAfterPushes);
        EXPECT_EQ(PopAllNames(), c.popOrder);
    }
}

TEST_F(OpenListTest, CostsCompareAsUnsigned) {
    // Read as signed numbers, the first two costs would be negative and the order would come out
    // as ABCD.
    PushNamed({0x80000000u, 0xFFFFFFFFu, 5, 0x7FFFFFFFu});
    EXPECT_EQ(PopAllNames(), "CDAB");
}

TEST_F(OpenListTest, EmptyAndSingleNodeEdges) {
    // Popping a list that never held a node must leave size at 0; being unsigned, it would
    // otherwise wrap to a huge value.
    open_list::Pop(list);
    open_list::Clear(list);
    EXPECT_TRUE(open_list::IsEmpty(list));
    EXPECT_EQ(list.size, 0u);
    // An empty list answers a neutral node instead of reading its storage.
    const FrontierNode none = open_list::Top(list);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(none.cost, 0u);

    // The negative x shows that coordinates come back with their sign.
    open_list::Push(list, FrontierNode{-1, 800, 42});
    EXPECT_FALSE(open_list::IsEmpty(list));
    EXPECT_EQ(open_list::Top(list).x, -1);
    EXPECT_EQ(open_list::Top(list).y, 800);
    EXPECT_EQ(open_list::Top(list).cost, 42u);
    open_list::Pop(list);
    EXPECT_TRUE(open_list::IsEmpty(list));
}

// Random mixes of pushes and pops, with few distinct costs so that ties are
// common, must leave the array exactly as the reference procedure does.
TEST_F(OpenListTest, MatchesReferenceForRandomPushesAndPops) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives 1 to 6 distinct costs; seeds divisible by 6 have a single one, so there the order
        // rests on ties alone.
        const uint32_t costRange = 1 + seed % 6;
        // Ranges from 40 to 74. Below 50 the list keeps running empty, which exercises the last
        // branch; above it the heap grows deep.
        const uint32_t pushPercent = 40 + seed % 35;
        ReferenceHeap reference;
        open_list::Clear(list);
        for (int op = 0; op < 3000; ++op) {
            if (random() % 100 < pushPercent) {
                // x holds the operation number, unique within a seed, so comparing x tells apart
                // nodes of equal cost.
                const FrontierNode node{op, static_cast<int32_t>(seed),
                                        static_cast<uint32_t>(random() % costRange)};
                open_list::Push(list, node);
                reference.Push(node);
            } else if (!reference.Empty()) {
                const FrontierNode expected = reference.PopTop();
                const FrontierNode top = open_list::Top(list);
                ASSERT_EQ(top.x, expected.x) << "op " << op;
                ASSERT_EQ(top.cost, expected.cost) << "op " << op;
                open_list::Pop(list);
            } else {
                // The sizes matched after the previous operation, so the list is empty too and
                // this Pop must do nothing.
                open_list::Pop(list);
                ASSERT_TRUE(open_list::IsEmpty(list));
            }
            ASSERT_EQ(list.size, reference.Size()) << "op " << op;
            // Comparing all slots after each operation shows a misplaced node at the step that
            // caused it, not many pops later. The size check above keeps the reference index in
            // range.
            for (uint32_t i = 0; i < list.size; ++i) {
                ASSERT_EQ(list.nodes[i].x, reference.Nodes()[i].x) << "op " << op << " slot " << i;
            }
        }
    }
}

TEST_F(OpenListTest, PopsInCostOrderAndKeepsTheHeapInvariant) {
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        open_list::Push(list, FrontierNode{i, 0, static_cast<uint32_t>(random())});
        // One pop after every third push, 1667 in all, leaves 3333 nodes for the checks below.
        if (i % 3 == 0) open_list::Pop(list);
    }
    // The parent of slot i is (i - 1) / 2, so slots 5 and 6 are both compared with slot 2. Slot 0
    // has no parent.
    for (uint32_t i = 1; i < list.size; ++i) {
        ASSERT_LE(list.nodes[(i - 1) / 2].cost, list.nodes[i].cost) << "slot " << i;
    }
    uint32_t previous = 0;
    while (!open_list::IsEmpty(list)) {
        const uint32_t cost = open_list::Top(list).cost;
        ASSERT_GE(cost, previous);
        previous = cost;
        open_list::Pop(list);
    }
}

TEST_F(OpenListTest, ClearKeepsStorageForTheNextWave) {
    for (int i = 0; i < 1000; ++i)
        open_list::Push(list, FrontierNode{i, 0, static_cast<uint32_t>(i % 17)});
    // Taken before Clear, to be compared after the refill.
    const uint32_t capacity = list.capacity;
    const FrontierNode* storage = list.nodes;
    ASSERT_GE(capacity, 1000u);

    open_list::Clear(list);
    EXPECT_TRUE(open_list::IsEmpty(list));
    EXPECT_EQ(list.capacity, capacity);

    // Refilling to the same size reuses the same block.
    for (int i = 0; i < 1000; ++i) open_list::Push(list, FrontierNode{i, 0, 3});
    EXPECT_EQ(list.capacity, capacity);
    // An equal capacity alone could hide a new block of the same size; the pointer rules that out.
    EXPECT_EQ(list.nodes, storage);
    while (!open_list::IsEmpty(list)) open_list::Pop(list);
    // Popping down to empty must not shrink the storage either.
    EXPECT_EQ(list.capacity, capacity);
}

TEST_F(OpenListTest, FailedGrowthDropsTheNodeAndKeepsTheHeap) {
    uint32_t pushed = 0;
    // Fills up to the point where the next push has to grow. The size == 0 part gets the loop
    // going on a new list, where size and capacity may both be 0.
    while (list.size < list.capacity || list.size == 0) {
        // Costs run from 10 to 14, so a later node of cost 0 would have to come out on top.
        open_list::Push(list, FrontierNode{static_cast<int32_t>(pushed), 0, 10 + pushed % 5});
        ++pushed;
    }
    const uint32_t full = list.size;
    list.failNextGrowth = true;
    open_list::Push(list, FrontierNode{-5, 0, 0});
    // The unchanged size and the top together show that the node was dropped and not stored in
    // part.
    EXPECT_EQ(list.size, full);
    EXPECT_NE(open_list::Top(list).x, -5);

    // The next growth succeeds again.
    open_list::Push(list, FrontierNode{-6, 0, 0});
    // The flag is not reset by the test, so this also checks that it covers one growth only.
    EXPECT_EQ(list.size, full + 1);
    EXPECT_EQ(open_list::Top(list).x, -6);
    // Draining in order shows that the failed growth and the later move left the old nodes a
    // proper heap.
    uint32_t previous = 0;
    while (!open_list::IsEmpty(list)) {
        ASSERT_GE(open_list::Top(list).cost, previous);
        previous = open_list::Top(list).cost;
        open_list::Pop(list);
    }
}

}  // namespace
