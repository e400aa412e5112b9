#include "costfield/open_list.h"

namespace autopilot {
namespace open_list {

void Push(FrontierNode) {}
void Pop() {}
FrontierNode Top() { return {0, 0, 0}; }
bool IsEmpty() { return true; }
void Clear() {}
uint32_t Size() { return 0; }
const FrontierNode* Nodes() { return nullptr; }
uint32_t Capacity() { return 0; }

}  // namespace open_list
}  // namespace autopilot
