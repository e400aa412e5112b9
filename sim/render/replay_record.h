// What the replay page keeps of the plug-in's overlay. A long flight draws
// tens of millions of segments, far too many for one page, so it keeps
//  - at every step: the first MAX_TEXTS texts (each cut to MAX_TEXT_BYTES),
//    the first OverlayRecorder::BASE_LINES segments
//    (for the bundled plug-in the velocity line and the eight sensor rays) and
//    the trailing segments in the colour of the step's last segment (the
//    chosen trajectory, drawn last in its highlight colour), those thinned
//    to within HIGHLIGHT_TOLERANCE of the drawn line;
//  - every segment of every Nth planning step and of one asked for
//    (KeepWhole).
// Each of the four (whole steps, chosen paths, base segments, texts) has a
// byte budget of its own, a share of one overall budget; one that passes its
// budget is kept only at every Mth step (planning step, for the first two),
// M the smallest power of two that fits, and a single step larger than the
// budget is dropped. So the page and the memory that holds it stay bounded
// whatever a plug-in draws; the page says what was thinned or dropped.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flight/record.h"
#include "render/overlay_chains.h"

namespace sim {

class ReplayRecorder {
public:
    /// A few hundred planning steps' worth for a typical flight.
    static constexpr size_t DEFAULT_FULL_BUDGET = 2000000;
    /// Every step of a flight of a minute or so.
    static constexpr size_t DEFAULT_HIGHLIGHT_BUDGET = 2000000;
    /// The base segments and the texts of every step of a flight of 18,000
    /// steps (the default time limit).
    static constexpr size_t DEFAULT_BASE_BUDGET = 1600000;
    static constexpr size_t DEFAULT_TEXT_BUDGET = 1800000;
    static constexpr double HIGHLIGHT_TOLERANCE = 0.02;
    /// The bundled plug-in draws two texts a step of at most 134 characters;
    /// the caps bound what any other plug-in can make the page carry.
    static constexpr size_t MAX_TEXTS = StepOverlay::MAX_KEPT_TEXTS;
    static constexpr size_t MAX_TEXT_BYTES = StepOverlay::MAX_KEPT_TEXT_BYTES;

    explicit ReplayRecorder(size_t fullBudgetBytes = DEFAULT_FULL_BUDGET,
                            size_t highlightBudgetBytes = DEFAULT_HIGHLIGHT_BUDGET,
                            size_t baseBudgetBytes = DEFAULT_BASE_BUDGET,
                            size_t textBudgetBytes = DEFAULT_TEXT_BUDGET);
    /// The four budgets as shares of `overlayBytes`, in the proportions of
    /// the defaults.
    static ReplayRecorder ForOverlayBudget(size_t overlayBytes);

    /// Every step in order, as OverlayRecorder hands it over.
    void OnStep(const StepOverlay& step);
    /// Keeps `step` whole whatever N is (the step the picture shows), if it
    /// fits the budget at all.
    void KeepWhole(const StepOverlay& step);
    /// Cuts every budget by a quarter and thins what is kept to fit: for a page that
    /// came out larger than its overall budget. False once nothing is left
    /// to drop.
    bool Shrink();

    /// Steps seen; planning steps (more than the base segments) among them.
    int Steps() const { return static_cast<int>(baseCode_.size()); }
    int PlanSteps() const { return planSteps_; }
    int LastPlanStep() const { return lastPlanStep_; }
    int FullEvery() const { return whole_.every; }
    size_t FullBytes() const { return whole_.bytes; }
    int HighlightEvery() const { return highlight_.every; }
    size_t HighlightBytes() const { return highlight_.bytes; }
    int BaseEvery() const { return base_.every; }
    int TextEvery() const { return texts_.every; }
    /// Bytes of everything kept, as the page will carry it (near enough).
    size_t KeptBytes() const;

    /// The kept overlay as the page's script reads it.
    nlohmann::json ToJson() const;

private:
    /// Entries kept at every `every`th key (a step or a planning step's
    /// ordinal; -1: kept regardless) within `budget` bytes.
    struct Series {
        size_t budget = 0;
        size_t bytes = 0;
        int every = 1;
        size_t dropped = 0;  ///< entries dropped for being larger than the whole budget
    };
    struct WholeStep {
        int step;
        int ordinal;  ///< among planning steps, from 0; -1: kept regardless
        std::string code;
    };
    void FitWhole();
    void FitHighlights();
    void FitPerStep(Series& series, std::vector<std::string>& entries);
    void FitTexts();

    Series whole_, highlight_, base_, texts_;
    int planSteps_ = 0;
    int lastPlanStep_ = -1;
    ColorTable colors_;
    std::vector<std::string> baseCode_;       ///< per step
    std::vector<std::string> highlightCode_;  ///< per step
    std::vector<int> planOrdinal_;            ///< per step: among planning steps, or -1
    std::vector<nlohmann::json> textJson_;    ///< per step
    std::vector<size_t> textBytes_;           ///< per step: textJson_ as text
    std::vector<uint32_t> lineCounts_;        ///< per step: segments drawn
    std::vector<uint32_t> textCounts_;        ///< per step: texts drawn
    std::vector<WholeStep> wholeSteps_;       ///< planning steps kept whole, by step
};

}  // namespace sim
