// A plain std::vector rendering of the open list's heap procedure, written
// independently of the plug-in's code so that the tests can compare them.
#pragma once

#include <cstddef>
#include <vector>

#include "common/types.h"

namespace costfield_test {

using autopilot::FrontierNode;

class ReferenceHeap {
public:
    bool Empty() const { return nodes_.empty(); }
    size_t Size() const { return nodes_.size(); }
    const std::vector<FrontierNode>& Nodes() const { return nodes_; }
    void Clear() { nodes_.clear(); }

    void Push(FrontierNode node) {
        nodes_.push_back(node);
        PlaceRising(nodes_.size() - 1, node);
    }

    // Removes and returns the top: the last node is taken out, the hole at
    // the top sinks to a leaf (right child unless the left is strictly
    // cheaper), then the last node rises from there.
    FrontierNode PopTop() {
        const FrontierNode top = nodes_.front();
        const FrontierNode last = nodes_.back();
        nodes_.pop_back();
        if (nodes_.empty()) return top;
        const size_t n = nodes_.size();
        size_t hole = 0;
        for (;;) {
            const size_t left = 2 * hole + 1;
            const size_t right = left + 1;
            size_t pick;
            if (right < n) {
                pick = nodes_[left].cost < nodes_[right].cost ? left : right;
            } else if (left < n) {
                pick = left;
            } else {
                break;
            }
            nodes_[hole] = nodes_[pick];
            hole = pick;
        }
        PlaceRising(hole, last);
        return top;
    }

private:
    void PlaceRising(size_t hole, FrontierNode node) {
        while (hole > 0 && nodes_[(hole - 1) / 2].cost > node.cost) {
            nodes_[hole] = nodes_[(hole - 1) / 2];
            hole = (hole - 1) / 2;
        }
        nodes_[hole] = node;
    }

    std::vector<FrontierNode> nodes_;
};

}  // namespace costfield_test
