// What the plug-in drew and decided, step by step: the overlay callbacks of
// chosen steps, and one trace row per step for comparing and replaying.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ai_interface.h"

namespace sim {

struct TextCall {
    float x, y, size;
    int32_t zero;
    uint32_t color;  ///< 0xAARRGGBB
    std::string text;
};

struct LineCall {
    float x0, y0, x1, y1;
    int32_t zero;
    uint32_t color;  ///< 0xAARRGGBB
};

/// The callbacks of one step, in call order within each kind: the first
/// MAX_KEPT_TEXTS texts (each cut to MAX_KEPT_TEXT_BYTES) and the first
/// MAX_KEPT_LINES segments, which is more than any output draws, so a
/// plug-in that draws without end cannot exhaust the host's memory. The
/// counts say how many it drew.
struct StepOverlay {
    static constexpr size_t MAX_KEPT_TEXTS = 16;
    static constexpr size_t MAX_KEPT_TEXT_BYTES = 200;
    static constexpr size_t MAX_KEPT_LINES = size_t{1} << 18;

    int step = -1;  ///< -1: no step recorded
    double time = 0;
    std::vector<TextCall> texts;
    std::vector<LineCall> lines;
    size_t textCount = 0;  ///< texts drawn, kept or not
    size_t lineCount = 0;  ///< segments drawn, kept or not

    size_t TextsDrawn() const { return std::max(textCount, texts.size()); }
    size_t LinesDrawn() const { return std::max(lineCount, lines.size()); }
};

/// Collects the callbacks of the running step. It keeps three steps: the
/// latest, the latest in which the plug-in drew a plan, and one requested by
/// number.
class OverlayRecorder {
public:
    /// Every step draws nine segments (velocity and eight sensor rays); a step
    /// with more has drawn its plan as well.
    static constexpr size_t BASE_LINES = 9;

    /// `keepCalls`: store the callbacks for a picture; `hash`: hash them for
    /// the trace. Without either only the counts are kept, which is all a
    /// batch flight needs.
    explicit OverlayRecorder(int requestedStep = -1, bool keepCalls = true, bool hash = true)
        : requestedStep_(requestedStep), keepCalls_(keepCalls), hashCalls_(hash) {}

    void BeginStep(int step, double time);
    void EndStep();

    void OnText(float x, float y, float size, int32_t zero, uint32_t color, const char* text);
    void OnLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color);

    /// Called at the end of every step with all its callbacks (when they are
    /// kept): the replay page takes what it needs from each step.
    void SetStepObserver(std::function<void(const StepOverlay&)> observer) {
        observer_ = std::move(observer);
    }

    /// Counts and a hash of the callbacks of the step that ended last.
    size_t LastTextCount() const { return lastTexts_; }
    size_t LastLineCount() const { return lastLines_; }
    uint64_t LastHash() const { return hash_; }

    /// The requested step if it was flown, else the last plan step, else the
    /// last step.
    const StepOverlay& Chosen() const;
    const StepOverlay& LastPlanStep() const { return lastPlan_; }

private:
    void Mix(const uint32_t* words, size_t count);

    int requestedStep_;
    bool keepCalls_, hashCalls_;
    size_t texts_ = 0, lines_ = 0;
    bool inStep_ = false;
    uint64_t hash_ = 0;
    size_t lastTexts_ = 0, lastLines_ = 0;
    StepOverlay current_;
    StepOverlay lastPlan_;
    StepOverlay requested_;
    std::function<void(const StepOverlay&)> observer_;
};

/// Points the plug-in's two callbacks at `recorder` (null: drop everything)
/// and returns the C functions to hand to Set_Callback_Functions.
void SetActiveRecorder(OverlayRecorder* recorder);
AiTextCallback RecorderTextCallback();
AiLineCallback RecorderLineCallback();

/// One Tick: exactly what went in and what came out.
struct TraceRow {
    int step = 0;
    double time = 0;
    float inputs[15] = {};    ///< x, y, vx, vy, angle, target x, target y, sensors 0..7
    uint8_t outputs[3] = {};  ///< thrust, increase angle, decrease angle as written
    uint32_t texts = 0, lines = 0;
    uint64_t overlayHash = 0;
};

/// Writes the trace: a header, then one line per step with every float in
/// decimal for reading and plotting, and again as its bit pattern in hex, so
/// two traces compare exactly whatever the C library prints.
void WriteTrace(std::ostream& out, const std::string& scenario, const std::string& aiName,
                const std::vector<TraceRow>& rows);

}  // namespace sim
