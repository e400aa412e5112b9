// The wavefront's frontier: a binary min-heap of FrontierNodes in a growable
// array that keeps its storage when emptied. The exact sift procedures fix
// the order in which nodes of equal cost leave.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace autopilot {

/// Zero-initialised it is the empty list with no storage; the storage grows
/// on demand and is kept until Release.
struct OpenList {
    FrontierNode* nodes = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
    /// For tests: makes the next growth fail as if memory had run out.
    bool failNextGrowth = false;
};

namespace open_list {

/// Inserts a node; it never rises above an ancestor of equal cost. If the
/// array cannot grow, the node is dropped.
void Push(OpenList& list, FrontierNode node);
/// Removes the top node; the hole travels down to a leaf before the last
/// node is sifted up. Does nothing on an empty list.
void Pop(OpenList& list);
/// The node of least cost; only asked of a non-empty list (an empty list
/// answers {0, 0, 0} rather than reading past its storage).
FrontierNode Top(const OpenList& list);
inline bool IsEmpty(const OpenList& list) { return list.size == 0; }
/// Removes every node, keeping the storage.
inline void Clear(OpenList& list) { list.size = 0; }
/// Frees the storage; the list is empty and can grow again.
void Release(OpenList& list);

}  // namespace open_list
}  // namespace autopilot
