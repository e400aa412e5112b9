// What the replay page keeps of the plug-in's overlay. A long flight draws
// tens of millions of segments, far too many for one page, so it keeps
//  - at every step: the first MAX_TEXTS texts (each cut to MAX_TEXT_BYTES),
//    the first OverlayRecorder::BASE_LINES segments
//    (for the bundled plug-in the velocity line and the eight sensor rays) and
//    the trailing segments in the colour of the step's last segment (the
//    chosen trajectory, drawn last in its highlight colour), those thinned
//    to within HIGHLIGHT_TOLERANCE of the drawn line; should those pass a
//    budget of their own (a flight of many thousand steps), only at every
//    Mth planning step, M again the smallest power of two that fits;
//  - every segment of every step that drew no more than the base segments,
//    of every Nth planning step and of one asked for (KeepWhole), with N the
//    smallest power of two that keeps those whole steps within a byte budget.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "overlay_chains.h"
#include "record.h"

namespace sim {

class ReplayRecorder {
public:
    /// A few hundred planning steps' worth for a typical flight.
    static constexpr size_t DEFAULT_FULL_BUDGET = 2000000;
    /// Every step of a flight of a minute or so.
    static constexpr size_t DEFAULT_HIGHLIGHT_BUDGET = 2000000;
    static constexpr double HIGHLIGHT_TOLERANCE = 0.02;
    /// The bundled plug-in draws two texts a step of at most 134 characters;
    /// the caps bound what any other plug-in can make the page carry.
    static constexpr size_t MAX_TEXTS = 16;
    static constexpr size_t MAX_TEXT_BYTES = 200;

    explicit ReplayRecorder(size_t fullBudgetBytes = DEFAULT_FULL_BUDGET,
                            size_t highlightBudgetBytes = DEFAULT_HIGHLIGHT_BUDGET)
        : budget_(fullBudgetBytes), highlightBudget_(highlightBudgetBytes) {}

    /// Every step in order, as OverlayRecorder hands it over.
    void OnStep(const StepOverlay& step);
    /// Keeps `step` whole whatever N is (the step the picture shows).
    void KeepWhole(const StepOverlay& step);

    /// Steps seen; planning steps (more than the base segments) among them.
    int Steps() const { return static_cast<int>(base_.size()); }
    int PlanSteps() const { return planSteps_; }
    int LastPlanStep() const { return lastPlanStep_; }
    int FullEvery() const { return every_; }
    size_t FullBytes() const { return fullBytes_; }
    int HighlightEvery() const { return highlightEvery_; }
    size_t HighlightBytes() const { return highlightBytes_; }

    /// The kept overlay as the page's script reads it.
    nlohmann::json ToJson() const;

private:
    struct WholeStep {
        int step;
        int ordinal;  ///< among planning steps, from 0; -1: kept regardless
        std::string code;
    };
    void Thin();
    void ThinHighlights();

    size_t budget_, highlightBudget_;
    int highlightEvery_ = 1;
    size_t highlightBytes_ = 0;
    int every_ = 1;
    int planSteps_ = 0;
    int lastPlanStep_ = -1;
    size_t fullBytes_ = 0;
    ColorTable colors_;
    std::vector<std::string> base_;       ///< per step
    std::vector<std::string> highlight_;  ///< per step
    std::vector<int> planOrdinal_;        ///< per step: among planning steps, or -1
    std::vector<nlohmann::json> texts_;   ///< per step
    std::vector<uint32_t> lineCounts_;    ///< per step: segments drawn
    std::vector<WholeStep> whole_;        ///< planning steps kept whole, by step
};

}  // namespace sim
