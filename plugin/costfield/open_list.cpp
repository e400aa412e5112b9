#include "costfield/open_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/rules.h"
#include "lander_assert.h"

namespace autopilot {
namespace open_list {
namespace {

constexpr uint32_t FIRST_CAPACITY = 256;
// Keeps every byte count within size_t on 32-bit targets and every child
// index (2 * i + 2) within uint32_t.
// The opt-in build holds at most OPT_IN_CAPACITY nodes: its extended waves
// could otherwise grow the list to millions.
constexpr uint32_t UNBOUNDED_CAPACITY = static_cast<uint32_t>(
    (SIZE_MAX / sizeof(FrontierNode) < 0x20000000u) ? SIZE_MAX / sizeof(FrontierNode)
                                                    : 0x20000000u);
constexpr uint32_t OPT_IN_CAPACITY = 1u << 20;
constexpr uint32_t MAX_CAPACITY = rules::BOUNDED_OPEN_LIST && OPT_IN_CAPACITY < UNBOUNDED_CAPACITY
                                      ? OPT_IN_CAPACITY
                                      : UNBOUNDED_CAPACITY;

// Makes room for one more node; false when the memory cannot be had.
bool Grow(OpenList& heap) {
    if (heap.size < heap.capacity) return true;
    if (heap.failNextGrowth) {
        heap.failNextGrowth = false;
        return false;
    }
    if (heap.capacity >= MAX_CAPACITY) return false;
    uint32_t next = heap.capacity == 0 ? FIRST_CAPACITY : heap.capacity * 2;
    if (next > MAX_CAPACITY || next < heap.capacity) next = MAX_CAPACITY;
    void* grown = std::realloc(heap.nodes, sizeof(FrontierNode) * next);
    if (grown == nullptr) return false;
    heap.nodes = static_cast<FrontierNode*>(grown);
    heap.capacity = next;
    return true;
}

// Moves node up from the hole past every ancestor of strictly greater cost,
// then stores it there.
void SiftUp(OpenList& heap, uint32_t hole, FrontierNode node) {
    FrontierNode* nodes = heap.nodes;
    while (hole > 0) {
        const uint32_t parent = (hole - 1) / 2;
        if (!(nodes[parent].cost > node.cost)) break;
        nodes[hole] = nodes[parent];
        hole = parent;
    }
    nodes[hole] = node;
}

}  // namespace

void Push(OpenList& heap, FrontierNode node) {
    // Dropping the node keeps the heap valid; the wavefront only loses one
    // candidate expansion.
    if (!Grow(heap)) return;
    LANDER_ASSERT(heap.size < heap.capacity);
    const uint32_t hole = heap.size;
    ++heap.size;
    SiftUp(heap, hole, node);
}

void Pop(OpenList& heap) {
    const uint32_t n = heap.size;
    LANDER_ASSERT(n <= heap.capacity);
    if (n == 0) return;
    if (n == 1) {
        heap.size = 0;
        return;
    }
    FrontierNode* nodes = heap.nodes;
    const FrontierNode last = nodes[n - 1];
    nodes[n - 1] = nodes[0];

    // The hole left at the top always travels down to a leaf, taking the
    // right child unless the left one is strictly cheaper.
    const uint32_t bottom = n - 1;
    uint32_t hole = 0;
    uint32_t child = 2;
    while (child < bottom) {
        if (nodes[child].cost > nodes[child - 1].cost) --child;
        nodes[hole] = nodes[child];
        hole = child;
        child = 2 * child + 2;
    }
    if (child == bottom) {
        nodes[hole] = nodes[bottom - 1];
        hole = bottom - 1;
    }
    SiftUp(heap, hole, last);
    heap.size = n - 1;
}

FrontierNode Top(const OpenList& heap) {
    if (heap.size == 0) return FrontierNode{0, 0, 0};
    return heap.nodes[0];
}

void Release(OpenList& heap) {
    std::free(heap.nodes);
    heap.nodes = nullptr;
    heap.size = 0;
    heap.capacity = 0;
}

}  // namespace open_list
}  // namespace autopilot
