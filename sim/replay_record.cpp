/*
 * Collects each step's overlay in compact form while the flight runs, then hands it out as JSON.
 * OnStep encodes segments against one shared colour table and appends one entry to every per-step
 * list, so those lists share an index. Planning steps also get an ordinal, and two separate grids
 * of ordinals decide which keep their highlight and which are kept whole; a grid is coarsened when
 * its bytes pass its budget. KeepWhole adds a step outside the grid, and must run before ToJson
 * for that step to be included.
 */
#include "replay_record.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

nlohmann::json Rounded(double v, double quantum) {
    if (!std::isfinite(v)) return nullptr;
    return std::round(v / quantum) * quantum;
}

nlohmann::json TextsJson(const std::vector<TextCall>& texts, ColorTable& colors) {
    nlohmann::json out = nlohmann::json::array();
    for (size_t i = 0; i < texts.size() && i < ReplayRecorder::MAX_TEXTS; ++i) {
        const TextCall& t = texts[i];
        // A cut through a multi-byte character becomes U+FFFD when the page
        // is written (JsonForScript).
        out.push_back({Rounded(t.x, CHAIN_QUANTUM), Rounded(t.y, CHAIN_QUANTUM),
                       Rounded(t.size, 0.001), colors.Index(t.color),
                       t.text.substr(0, ReplayRecorder::MAX_TEXT_BYTES)});
    }
    return out;
}

}  // namespace

void ReplayRecorder::OnStep(const StepOverlay& step) {
    const std::vector<LineCall>& lines = step.lines;
    const size_t baseCount = std::min(lines.size(), OverlayRecorder::BASE_LINES);
    base_.push_back(EncodeChains(ChainSegments(lines.data(), baseCount), colors_));
    texts_.push_back(TextsJson(step.texts, colors_));
    lineCounts_.push_back(static_cast<uint32_t>(lines.size()));
    if (lines.size() <= OverlayRecorder::BASE_LINES) {
        // Empty entries keep these lists in line with base_; such a step is already complete
        // there.
        highlight_.emplace_back();
        planOrdinal_.push_back(-1);
        return;
    }
    const int ordinal = planSteps_++;
    lastPlanStep_ = step.step;
    planOrdinal_.push_back(ordinal);
    highlight_.emplace_back();
    if (ordinal % highlightEvery_ == 0) {
        // The highlight: the trailing run in the colour of the last segment.
        size_t first = lines.size();
        while (first > baseCount && lines[first - 1].color == lines.back().color) --first;
        // With colours A, A, B, B, B after the base segments, only the three B segments are taken;
        // base segments never join the run.
        std::vector<Chain> chains = ChainSegments(lines.data() + first, lines.size() - first);
        for (Chain& c : chains) SimplifyChain(c, HIGHLIGHT_TOLERANCE);
        highlight_.back() = EncodeChains(chains, colors_);
        highlightBytes_ += highlight_.back().size();
        while (highlightBytes_ > highlightBudget_ && highlightEvery_ < (1 << 30)) ThinHighlights();
    }

    if (ordinal % every_ != 0) return;
    whole_.push_back(
        {step.step, ordinal, EncodeChains(ChainSegments(lines.data(), lines.size()), colors_)});
    fullBytes_ += whole_.back().code.size();
    while (fullBytes_ > budget_ && whole_.size() > 1) Thin();
}

// Doubles N and lets go of the steps that are no longer on its grid.
void ReplayRecorder::Thin() {
    // Doubling means that each new grid is part of the old one, so no step it calls for was
    // dropped earlier: ordinals 0, 1, 2, 3 leave 0 and 2.
    every_ *= 2;
    std::vector<WholeStep> kept;
    fullBytes_ = 0;
    for (WholeStep& w : whole_) {
        // A negative ordinal marks a step from KeepWhole, which thinning must not drop.
        if (w.ordinal >= 0 && w.ordinal % every_ != 0) continue;
        fullBytes_ += w.code.size();
        kept.push_back(std::move(w));
    }
    whole_ = std::move(kept);
}

void ReplayRecorder::ThinHighlights() {
    highlightEvery_ *= 2;
    highlightBytes_ = 0;
    for (size_t k = 0; k < highlight_.size(); ++k) {
        if (planOrdinal_[k] >= 0 && planOrdinal_[k] % highlightEvery_ != 0) {
            // Swapping with an empty string releases the memory, while the entry itself stays so
            // that later indices do not shift.
            std::string().swap(highlight_[k]);
        }
        highlightBytes_ += highlight_[k].size();
    }
}

void ReplayRecorder::KeepWhole(const StepOverlay& step) {
    if (step.step < 0 || step.lines.size() <= OverlayRecorder::BASE_LINES) return;
    // A step that is already on the grid is not stored twice.
    for (const WholeStep& w : whole_)
        if (w.step == step.step) return;
    whole_.push_back({step.step, -1,
                      EncodeChains(ChainSegments(step.lines.data(), step.lines.size()), colors_)});
    fullBytes_ += whole_.back().code.size();
    // The added step may lie before others already kept, so the order by step is restored.
    std::sort(whole_.begin(), whole_.end(),
              [](const WholeStep& a, const WholeStep& b) { return a.step < b.step; });
}

nlohmann::json ReplayRecorder::ToJson() const {
    nlohmann::json j;
    nlohmann::json colors = nlohmann::json::array();
    for (uint32_t c : colors_.Colors()) colors.push_back(c);
    j["colors"] = colors;
    j["quantum"] = CHAIN_QUANTUM;
    j["base_lines"] = OverlayRecorder::BASE_LINES;
    j["full_every"] = every_;
    j["highlight_every"] = highlightEvery_;
    j["plan_steps"] = planSteps_;
    j["highlight_tolerance"] = HIGHLIGHT_TOLERANCE;
    j["lines"] = lineCounts_;
    j["base"] = base_;
    j["highlight"] = highlight_;
    j["texts"] = texts_;
    nlohmann::json whole = nlohmann::json::array();
    for (const WholeStep& w : whole_) whole.push_back({w.step, w.code});
    j["whole"] = whole;
    return j;
}

}  // namespace sim
