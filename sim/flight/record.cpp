/*
 * Gathers what the plug-in draws during a step and writes the finished trace rows as text. The
 * plug-in calls two plain C functions, which forward to the active recorder; that recorder counts,
 * hashes and stores the calls between BeginStep and EndStep, and ignores them outside. EndStep
 * publishes the counts and hands the step to the observer, the requested copy and the kept plan.
 * The hash works on bit patterns, as does the last column of the trace.
 */
#include "flight/record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/text_safety.h"

namespace sim {

namespace {

// The C callbacks carry no context argument, so the target recorder has to be a global: one is
// active at a time, and the pointer is not owned. It must be cleared or replaced before that
// recorder is destroyed.
OverlayRecorder* g_recorder = nullptr;

void AI_CDECL TextThunk(float x, float y, float size, int32_t zero, uint32_t color,
                        const char* text) {
    if (g_recorder) g_recorder->OnText(x, y, size, zero, color, text);
}

void AI_CDECL LineThunk(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    if (g_recorder) g_recorder->OnLine(x0, y0, x1, y1, zero, color);
}

// Copying the bytes keeps differences that a float comparison hides, such as 0 against -0.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

}  // namespace

void SetActiveRecorder(OverlayRecorder* recorder) { g_recorder = recorder; }
AiTextCallback RecorderTextCallback() { return &TextThunk; }
AiLineCallback RecorderLineCallback() { return &LineThunk; }

void OverlayRecorder::BeginStep(int step, double time) {
    current_.texts.clear();  // keeps the capacity for the next step
    current_.lines.clear();
    current_.step = step;
    current_.time = time;
    current_.textCount = current_.lineCount = 0;
    texts_ = lines_ = 0;
    // The hash is reset here and not in EndStep, because LastHash reads this same field after the
    // step has ended.
    hash_ = FNV_OFFSET;
    inStep_ = true;
}

void OverlayRecorder::EndStep() {
    inStep_ = false;
    lastTexts_ = texts_;
    lastLines_ = lines_;
    current_.textCount = texts_;
    current_.lineCount = lines_;
    // The copy and the observer must come before the swap below, which leaves an older plan step
    // in current_.
    if (current_.step == requestedStep_) requested_ = current_;
    if (observer_ && keepCalls_) observer_(current_);
    // A plan step replaces the kept one; swapping spares copying thousands
    // of segments every step.
    if (keepCalls_ && lines_ > BASE_LINES) std::swap(lastPlan_, current_);
}

// FNV-1a over 32-bit words rather than bytes: a step can draw tens of
// thousands of segments, and this runs for every one.
void OverlayRecorder::Mix(const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) hash_ = (hash_ ^ words[i]) * FNV_PRIME;
}

void OverlayRecorder::OnText(float x, float y, float size, int32_t zero, uint32_t color,
                             const char* text) {
    if (!inStep_) return;
    // Counting comes before the storage limits, so the count stays true when a text is not kept.
    ++texts_;
    if (!keepCalls_ && !hashCalls_) return;
    if (text == nullptr) text = "";
    if (hashCalls_) {
        // The leading 1 marks a text and the 2 in OnLine marks a segment, so the two kinds feed
        // different words to the hash.
        const uint32_t words[6] = {1u,   Bits(x), Bits(y), Bits(size), static_cast<uint32_t>(zero),
                                   color};
        Mix(words, 6);
        for (const char* c = text; *c; ++c) {
            const uint32_t w = static_cast<unsigned char>(*c);
            Mix(&w, 1);
        }
        const uint32_t end = 0;  // the terminator, so "ab","c" differs from "a","bc"
        Mix(&end, 1);
    }
    // The hash above covers the whole string; the stored copy ends after 200 bytes, and strnlen
    // reads no further than that.
    if (keepCalls_ && current_.texts.size() < StepOverlay::MAX_KEPT_TEXTS)
        current_.texts.push_back(
            {x, y, size, zero, color,
             std::string(text, strnlen(text, StepOverlay::MAX_KEPT_TEXT_BYTES))});
}

void OverlayRecorder::OnLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    if (!inStep_) return;
    ++lines_;
    if (hashCalls_) {
        const uint32_t words[7] = {
            2u, Bits(x0), Bits(y0), Bits(x1), Bits(y1), static_cast<uint32_t>(zero), color};
        Mix(words, 7);
    }
    if (keepCalls_ && current_.lines.size() < StepOverlay::MAX_KEPT_LINES)
        current_.lines.push_back({x0, y0, x1, y1, zero, color});
}

// A step number of -1 marks a slot that was never filled. The reference points into the recorder,
// so later steps can change what it shows.
const StepOverlay& OverlayRecorder::Chosen() const {
    if (requested_.step >= 0) return requested_;
    if (lastPlan_.step >= 0) return lastPlan_;
    return current_;  // no step drew a plan: the last step
}

void WriteTrace(std::ostream& out, const std::string& scenario, const std::string& aiName,
                const std::vector<TraceRow>& rows) {
    out << "# lander-sim trace 2\n"
        << "# scenario: " << EscapeControls(scenario) << "\n"
        << "# plug-in: " << EscapeControls(aiName) << "\n"
        << "# floats in decimal (9 significant digits: exact for a float); 'bits' repeats the "
           "15 inputs as IEEE-754 single bit patterns, 8 hex digits each\n"
        << "step time x y vx vy angle target_x target_y s0 s1 s2 s3 s4 s5 s6 s7 "
           "thrust inc dec texts lines overlay_hash bits\n";
    char buf[512];
    for (const TraceRow& r : rows) {
        int n = std::snprintf(buf, sizeof buf, "%d %.6f", r.step, r.time);
        out.write(buf, n);
        // Nine significant digits bring a float back exactly; the cast only spells out the
        // promotion that a variadic call makes anyway.
        for (float f : r.inputs) {
            n = std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(f));
            out.write(buf, n);
        }
        n = std::snprintf(buf, sizeof buf, " %u %u %u %" PRIu32 " %" PRIu32 " %016" PRIx64 " ",
                          r.outputs[0], r.outputs[1], r.outputs[2], r.texts, r.lines,
                          r.overlayHash);
        out.write(buf, n);
        // The bit patterns run together without separators, 15 times 8 or 120 digits a row; 1.0
        // appears as 3f800000.
        for (float f : r.inputs) {
            n = std::snprintf(buf, sizeof buf, "%08" PRIx32, Bits(f));
            out.write(buf, n);
        }
        out.put('\n');
    }
}

}  // namespace sim
