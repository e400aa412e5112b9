/*
 * Records what the plug-in drew in each step of a flight and turns it into JSON, holding the
 * encoded drawings within byte budgets. OnStep feeds four series (whole steps, highlights, base
 * segments, texts), and each has its own budget and its own stride `every`, so one that overflows
 * does not push out another. When a series runs over, its Fit method doubles the stride, lets go
 * of entries off the new grid, and then drops from the newest back if that was not enough. The
 * per-step vectors gain one entry per OnStep call, kept or not, so the same index means the same
 * step in all of them.
 */
#include "render/replay_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sim {

namespace {

// Largest power of two an int holds. The Fit loops double a stride only while it is below this, so
// the doubling cannot overflow.
constexpr int MAX_EVERY = 1 << 30;

// JSON has no NaN or infinity, so those become null. With a quantum of 0.001, 1.2346 becomes
// round(1234.6) * 0.001, about 1.235.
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

// The bytes `j` takes on the page (bytes that are not UTF-8 count as the
// U+FFFD they become).
size_t JsonBytes(const nlohmann::json& j) {
    // The replace handler matters here: by default dump() throws on invalid UTF-8, which the byte
    // cut in TextsJson can produce.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
}

}  // namespace

ReplayRecorder::ReplayRecorder(size_t fullBudgetBytes, size_t highlightBudgetBytes,
                               size_t baseBudgetBytes, size_t textBudgetBytes) {
    whole_.budget = fullBudgetBytes;
    highlight_.budget = highlightBudgetBytes;
    base_.budget = baseBudgetBytes;
    texts_.budget = textBudgetBytes;
}

ReplayRecorder ReplayRecorder::ForOverlayBudget(size_t overlayBytes) {
    const double total = static_cast<double>(DEFAULT_FULL_BUDGET + DEFAULT_HIGHLIGHT_BUDGET +
                                             DEFAULT_BASE_BUDGET + DEFAULT_TEXT_BUDGET);
    // Splits in the proportions of the default budgets: a part that is a quarter of the default
    // total gets 250 of 1000 bytes. The division is done in double because an integer part / total
    // would be 0.
    auto share = [&](size_t part) {
        return static_cast<size_t>(static_cast<double>(overlayBytes) *
                                   (static_cast<double>(part) / total));
    };
    return ReplayRecorder(share(DEFAULT_FULL_BUDGET), share(DEFAULT_HIGHLIGHT_BUDGET),
                          share(DEFAULT_BASE_BUDGET), share(DEFAULT_TEXT_BUDGET));
}

void ReplayRecorder::OnStep(const StepOverlay& step) {
    const std::vector<LineCall>& lines = step.lines;
    const size_t k = baseCode_.size();
    const size_t baseCount = std::min(lines.size(), OverlayRecorder::BASE_LINES);
    baseCode_.emplace_back();
    // Steps off the current grid keep the empty string added above.
    if (k % static_cast<size_t>(base_.every) == 0) {
        baseCode_.back() = EncodeChains(ChainSegments(lines.data(), baseCount), colors_);
        base_.bytes += baseCode_.back().size();
        FitPerStep(base_, baseCode_);
    }
    textJson_.emplace_back(nlohmann::json::array());
    // An empty array is written as "[]", 2 bytes. The text budget counts only what goes beyond
    // that, so an entry of 52 bytes adds 50.
    textBytes_.push_back(2);
    if (k % static_cast<size_t>(texts_.every) == 0 && !step.texts.empty()) {
        textJson_.back() = TextsJson(step.texts, colors_);
        textBytes_.back() = JsonBytes(textJson_.back());
        texts_.bytes += textBytes_.back() - 2;
        FitTexts();
    }
    // Saturates instead of wrapping when the count does not fit 32 bits.
    lineCounts_.push_back(static_cast<uint32_t>(std::min<size_t>(step.LinesDrawn(), UINT32_MAX)));
    textCounts_.push_back(static_cast<uint32_t>(std::min<size_t>(step.TextsDrawn(), UINT32_MAX)));
    highlightCode_.emplace_back();
    // A step that drew nothing beyond the base lines is no planning step and gets ordinal -1. The
    // return is possible only here, after every per-step vector has its entry.
    if (step.LinesDrawn() <= OverlayRecorder::BASE_LINES) {
        planOrdinal_.push_back(-1);
        return;
    }
    // Ordinals number the planning steps alone, so the strides of highlights and whole steps thin
    // evenly over planning steps however many other steps lie between them.
    const int ordinal = planSteps_++;
    lastPlanStep_ = step.step;
    planOrdinal_.push_back(ordinal);
    if (ordinal % highlight_.every == 0) {
        // The highlight: the trailing run in the colour of the last segment.
        size_t first = lines.size();
        while (first > baseCount && lines[first - 1].color == lines.back().color) --first;
        // For segments after the base coloured A, A, B, B, `first` stops at the first B and only
        // the last two are encoded. The run never reaches into the base segments, and with no
        // lines the loop ends before lines.back() is read.
        std::vector<Chain> chains = ChainSegments(lines.data() + first, lines.size() - first);
        for (Chain& c : chains) SimplifyChain(c, HIGHLIGHT_TOLERANCE);
        highlightCode_.back() = EncodeChains(chains, colors_);
        highlight_.bytes += highlightCode_.back().size();
        FitHighlights();
    }

    if (ordinal % whole_.every != 0) return;
    std::string code = EncodeChains(ChainSegments(lines.data(), lines.size()), colors_);
    // Refused before it is added, since FitWhole would otherwise thin out the other steps to make
    // room for something that cannot fit.
    if (code.size() > whole_.budget) {
        ++whole_.dropped;  // one step larger than the whole budget
        return;
    }
    whole_.bytes += code.size();
    wholeSteps_.push_back({step.step, ordinal, std::move(code)});
    FitWhole();
}

// Doubles N until the whole steps fit, letting go of the steps that are no
// longer on its grid; what still does not fit (steps kept regardless, or
// the first planning step alone) goes from the newest back.
void ReplayRecorder::FitWhole() {
    // Doubling helps only while a step with a positive ordinal is left: 0 is on every grid and
    // negative ordinals are exempt. Without this test the stride would run up to MAX_EVERY and
    // shut out later steps.
    auto thinnable = [this]() {
        for (const WholeStep& w : wholeSteps_)
            if (w.ordinal > 0) return true;
        return false;
    };
    while (whole_.bytes > whole_.budget && whole_.every < MAX_EVERY && thinnable()) {
        // Going from 2 to 4 keeps ordinals 0 and 4 out of 0, 2, 4, 6. Each new grid is a subset of
        // the old one, so thinning never needs a step already let go.
        whole_.every *= 2;
        std::vector<WholeStep> kept;
        whole_.bytes = 0;
        for (WholeStep& w : wholeSteps_) {
            if (w.ordinal >= 0 && w.ordinal % whole_.every != 0) continue;
            whole_.bytes += w.code.size();
            kept.push_back(std::move(w));
        }
        wholeSteps_ = std::move(kept);
    }
    // Steps with a negative ordinal are spared by the thinning above, but not by this loop.
    while (whole_.bytes > whole_.budget && !wholeSteps_.empty()) {
        whole_.bytes -= wholeSteps_.back().code.size();
        wholeSteps_.pop_back();
        ++whole_.dropped;
    }
}

// Entries are emptied in place, never erased, because the index ties them to planOrdinal_.
// Swapping with a temporary string also frees the memory, which clear() need not do.
void ReplayRecorder::FitHighlights() {
    while (highlight_.bytes > highlight_.budget && highlight_.every < MAX_EVERY) {
        highlight_.every *= 2;
        highlight_.bytes = 0;
        for (size_t k = 0; k < highlightCode_.size(); ++k) {
            if (planOrdinal_[k] >= 0 && planOrdinal_[k] % highlight_.every != 0)
                std::string().swap(highlightCode_[k]);
            highlight_.bytes += highlightCode_[k].size();
        }
        // With 8 planning steps the ordinals end at 7, so at a stride of 8 only ordinal 0 remains
        // and further doubling would gain nothing.
        if (highlight_.bytes <= highlight_.budget) return;
        // Only the first planning step is left, alone over the budget.
        if (planSteps_ <= highlight_.every) break;
    }
    for (size_t k = highlightCode_.size(); k-- > 0 && highlight_.bytes > highlight_.budget;) {
        if (highlightCode_[k].empty()) continue;
        highlight_.bytes -= highlightCode_[k].size();
        std::string().swap(highlightCode_[k]);
        ++highlight_.dropped;
    }
}

// Base segments: kept at every Mth step.
void ReplayRecorder::FitPerStep(Series& series, std::vector<std::string>& entries) {
    // The grid here is the entry index itself. Once the stride reaches the number of entries, only
    // entry 0 is on it, and the loop below has to decide.
    while (series.bytes > series.budget && series.every < MAX_EVERY &&
           static_cast<size_t>(series.every) < entries.size()) {
        series.every *= 2;
        series.bytes = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (k % static_cast<size_t>(series.every) != 0) std::string().swap(entries[k]);
            series.bytes += entries[k].size();
        }
    }
    for (size_t k = entries.size(); k-- > 0 && series.bytes > series.budget;) {
        if (entries[k].empty()) continue;
        series.bytes -= entries[k].size();
        std::string().swap(entries[k]);
        ++series.dropped;
    }
}

void ReplayRecorder::FitTexts() {
    // Resetting textBytes_ to 2 along with the array keeps the total right: clearing the same
    // entry again would subtract 0.
    auto clear = [this](size_t k) {
        texts_.bytes -= textBytes_[k] - 2;
        textJson_[k] = nlohmann::json::array();
        textBytes_[k] = 2;
    };
    while (texts_.bytes > texts_.budget && texts_.every < MAX_EVERY &&
           static_cast<size_t>(texts_.every) < textJson_.size()) {
        texts_.every *= 2;
        for (size_t k = 0; k < textJson_.size(); ++k)
            if (k % static_cast<size_t>(texts_.every) != 0 && textBytes_[k] > 2) clear(k);
    }
    for (size_t k = textJson_.size(); k-- > 0 && texts_.bytes > texts_.budget;) {
        if (textBytes_[k] <= 2) continue;
        clear(k);
        ++texts_.dropped;
    }
}

// Keeps a given planning step whatever the stride, unless it is already held or is larger than the
// budget by itself.
void ReplayRecorder::KeepWhole(const StepOverlay& step) {
    if (step.step < 0 || step.LinesDrawn() <= OverlayRecorder::BASE_LINES) return;
    for (const WholeStep& w : wholeSteps_)
        if (w.step == step.step) return;
    std::string code = EncodeChains(ChainSegments(step.lines.data(), step.lines.size()), colors_);
    if (code.size() > whole_.budget) {
        ++whole_.dropped;
        return;
    }
    whole_.bytes += code.size();
    // The ordinal -1 exempts the step from the thinning in FitWhole.
    wholeSteps_.push_back({step.step, -1, std::move(code)});
    // The others make room for it first: it goes to the front, out of the
    // way of the drop from the back.
    std::stable_sort(
        wholeSteps_.begin(), wholeSteps_.end(),
        [](const WholeStep& a, const WholeStep& b) { return (a.ordinal < 0) > (b.ordinal < 0); });
    FitWhole();
    // Back to step order, which the sort above gave up for the drop.
    std::sort(wholeSteps_.begin(), wholeSteps_.end(),
              [](const WholeStep& a, const WholeStep& b) { return a.step < b.step; });
}

// Takes a quarter off each budget, rounded down (1000, 750, 563), and refits. False means nothing
// is left to drop; true does not promise fewer bytes, since a series may still be under its
// lowered budget.
bool ReplayRecorder::Shrink() {
    if (KeptBytes() == 0) return false;
    for (Series* s : {&whole_, &highlight_, &base_, &texts_}) s->budget -= s->budget / 4;
    FitWhole();
    FitHighlights();
    FitPerStep(base_, baseCode_);
    FitTexts();
    return true;
}

// Counts encoded content only; the counts, colours and punctuation that ToJson writes come on top.
size_t ReplayRecorder::KeptBytes() const {
    return whole_.bytes + highlight_.bytes + base_.bytes + texts_.bytes;
}

nlohmann::json ReplayRecorder::ToJson() const {
    nlohmann::json j;
    nlohmann::json colors = nlohmann::json::array();
    for (uint32_t c : colors_.Colors()) colors.push_back(c);
    j["colors"] = colors;
    j["quantum"] = CHAIN_QUANTUM;
    j["base_lines"] = OverlayRecorder::BASE_LINES;
    j["full_every"] = whole_.every;
    j["highlight_every"] = highlight_.every;
    j["base_every"] = base_.every;
    j["text_every"] = texts_.every;
    j["plan_steps"] = planSteps_;
    j["highlight_tolerance"] = HIGHLIGHT_TOLERANCE;
    // These counts cover every step, including those whose drawing was thinned away or dropped.
    j["lines"] = lineCounts_;
    j["text_counts"] = textCounts_;
    j["base"] = baseCode_;
    j["highlight"] = highlightCode_;
    j["texts"] = textJson_;
    j["max_texts"] = MAX_TEXTS;
    j["max_lines"] = StepOverlay::MAX_KEPT_LINES;
    j["max_text_bytes"] = MAX_TEXT_BYTES;
    // Pairs that all start with a string make nlohmann::json build an object here, while {w.step,
    // w.code} below starts with a number and becomes an array.
    j["dropped"] = {{"whole", whole_.dropped},
                    {"highlight", highlight_.dropped},
                    {"base", base_.dropped},
                    {"texts", texts_.dropped}};
    nlohmann::json whole = nlohmann::json::array();
    for (const WholeStep& w : wholeSteps_) whole.push_back({w.step, w.code});
    j["whole"] = whole;
    return j;
}

}  // namespace sim
