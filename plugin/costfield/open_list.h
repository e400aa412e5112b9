// The wavefront's frontier: one process-wide binary min-heap of FrontierNodes
// in a growable array that keeps its storage when emptied. The exact sift
// procedures fix the order in which nodes of equal cost leave.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace autopilot {
namespace open_list {

/// Inserts a node; it never rises above an ancestor of equal cost. If the
/// array cannot grow, the node is dropped.
void Push(FrontierNode node);
/// Removes the top node; the hole travels down to a leaf before the last
/// node is sifted up. Does nothing on an empty list.
void Pop();
/// The node of least cost; only asked of a non-empty list (an empty list
/// answers {0, 0, 0} rather than reading past its storage).
FrontierNode Top();
bool IsEmpty();
/// Removes every node, keeping the storage.
void Clear();

/// For tests and benchmarks: the heap array and its size.
uint32_t Size();
const FrontierNode* Nodes();
/// Allocated capacity in nodes, to check that storage is kept.
uint32_t Capacity();
/// For tests: makes the next growth of the array fail as if memory had run out.
void FailNextGrowthForTesting();

}  // namespace open_list
}  // namespace autopilot
