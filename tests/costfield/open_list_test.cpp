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
namespace open_list = autopilot::open_list;
using costfield_test::ReferenceHeap;

class OpenListTest : public ::testing::Test {
protected:
    void SetUp() override { open_list::Clear(); }
    void TearDown() override { open_list::Clear(); }

    // Pushes one node per cost, named 'A', 'B', ... through its x field.
    static void PushNamed(const std::vector<uint32_t>& costs) {
        for (size_t i = 0; i < costs.size(); ++i) {
            open_list::Push(FrontierNode{static_cast<int32_t>('A' + i), 0, costs[i]});
        }
    }

    static std::string ArrayNames() {
        std::string names;
        for (uint32_t i = 0; i < open_list::Size(); ++i) {
            names += static_cast<char>(open_list::Nodes()[i].x);
        }
        return names;
    }

    static std::string PopAllNames() {
        std::string names;
        while (!open_list::IsEmpty()) {
            names += static_cast<char>(open_list::Top().x);
            open_list::Pop();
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

TEST_F(OpenListTest, NodesLeaveInTheFixedTieOrder) {
    const TieOrderCase cases[] = {
        {"four equal", {7, 7, 7, 7}, "ABCD", "ACBD"},
        {"eight equal", {7, 7, 7, 7, 7, 7, 7, 7}, "ABCDEFGH", "ACGFHEBD"},
        {"mixed 3 1 3 1 2", {3, 1, 3, 1, 2}, "BDCAE", "BDEAC"},
    };
    for (const TieOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        open_list::Clear();
        PushNamed(c.costs);
        EXPECT_EQ(ArrayNames(), c.arrayAfterPushes);
        EXPECT_EQ(PopAllNames(), c.popOrder);
    }
}

TEST_F(OpenListTest, CostsCompareAsUnsigned) {
    PushNamed({0x80000000u, 0xFFFFFFFFu, 5, 0x7FFFFFFFu});
    EXPECT_EQ(PopAllNames(), "CDAB");
}

TEST_F(OpenListTest, EmptyAndSingleNodeEdges) {
    open_list::Pop();
    open_list::Clear();
    EXPECT_TRUE(open_list::IsEmpty());
    EXPECT_EQ(open_list::Size(), 0u);
    // An empty list answers a neutral node instead of reading its storage.
    const FrontierNode none = open_list::Top();
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(none.cost, 0u);

    open_list::Push(FrontierNode{-1, 800, 42});
    EXPECT_FALSE(open_list::IsEmpty());
    EXPECT_EQ(open_list::Top().x, -1);
    EXPECT_EQ(open_list::Top().y, 800);
    EXPECT_EQ(open_list::Top().cost, 42u);
    open_list::Pop();
    EXPECT_TRUE(open_list::IsEmpty());
}

// Random mixes of pushes and pops, with few distinct costs so that ties are
// common, must leave the array exactly as the reference procedure does.
TEST_F(OpenListTest, MatchesReferenceForRandomPushesAndPops) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const uint32_t costRange = 1 + seed % 6;
        const uint32_t pushPercent = 40 + seed % 35;
        ReferenceHeap reference;
        open_list::Clear();
        for (int op = 0; op < 3000; ++op) {
            if (random() % 100 < pushPercent) {
                const FrontierNode node{op, static_cast<int32_t>(seed),
                                        static_cast<uint32_t>(random() % costRange)};
                open_list::Push(node);
                reference.Push(node);
            } else if (!reference.Empty()) {
                const FrontierNode expected = reference.PopTop();
                const FrontierNode top = open_list::Top();
                ASSERT_EQ(top.x, expected.x) << "op " << op;
                ASSERT_EQ(top.cost, expected.cost) << "op " << op;
                open_list::Pop();
            } else {
                open_list::Pop();
                ASSERT_TRUE(open_list::IsEmpty());
            }
            ASSERT_EQ(open_list::Size(), reference.Size()) << "op " << op;
            for (uint32_t i = 0; i < open_list::Size(); ++i) {
                ASSERT_EQ(open_list::Nodes()[i].x, reference.Nodes()[i].x)
                    << "op " << op << " slot " << i;
            }
        }
    }
}

TEST_F(OpenListTest, PopsInCostOrderAndKeepsTheHeapInvariant) {
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        open_list::Push(FrontierNode{i, 0, static_cast<uint32_t>(random())});
        if (i % 3 == 0) open_list::Pop();
    }
    for (uint32_t i = 1; i < open_list::Size(); ++i) {
        ASSERT_LE(open_list::Nodes()[(i - 1) / 2].cost, open_list::Nodes()[i].cost) << "slot " << i;
    }
    uint32_t previous = 0;
    while (!open_list::IsEmpty()) {
        const uint32_t cost = open_list::Top().cost;
        ASSERT_GE(cost, previous);
        previous = cost;
        open_list::Pop();
    }
}

TEST_F(OpenListTest, ClearKeepsStorageForTheNextWave) {
    for (int i = 0; i < 1000; ++i)
        open_list::Push(FrontierNode{i, 0, static_cast<uint32_t>(i % 17)});
    const uint32_t capacity = open_list::Capacity();
    const FrontierNode* storage = open_list::Nodes();
    ASSERT_GE(capacity, 1000u);

    open_list::Clear();
    EXPECT_TRUE(open_list::IsEmpty());
    EXPECT_EQ(open_list::Capacity(), capacity);

    // Refilling to the same size reuses the same block.
    for (int i = 0; i < 1000; ++i) open_list::Push(FrontierNode{i, 0, 3});
    EXPECT_EQ(open_list::Capacity(), capacity);
    EXPECT_EQ(open_list::Nodes(), storage);
    while (!open_list::IsEmpty()) open_list::Pop();
    EXPECT_EQ(open_list::Capacity(), capacity);
}

TEST_F(OpenListTest, FailedGrowthDropsTheNodeAndKeepsTheHeap) {
    uint32_t pushed = 0;
    while (open_list::Size() < open_list::Capacity() || open_list::Size() == 0) {
        open_list::Push(FrontierNode{static_cast<int32_t>(pushed), 0, 10 + pushed % 5});
        ++pushed;
    }
    const uint32_t full = open_list::Size();
    open_list::FailNextGrowthForTesting();
    open_list::Push(FrontierNode{-5, 0, 0});
    EXPECT_EQ(open_list::Size(), full);
    EXPECT_NE(open_list::Top().x, -5);

    // The next growth succeeds again.
    open_list::Push(FrontierNode{-6, 0, 0});
    EXPECT_EQ(open_list::Size(), full + 1);
    EXPECT_EQ(open_list::Top().x, -6);
    uint32_t previous = 0;
    while (!open_list::IsEmpty()) {
        ASSERT_GE(open_list::Top().cost, previous);
        previous = open_list::Top().cost;
        open_list::Pop();
    }
}

}  // namespace
