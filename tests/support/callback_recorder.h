// Records every text and segment the autopilot hands to the host, so tests
// can compare the exact calls, arguments and order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai_interface.h"
#include "test_support.h"

namespace recorder {

struct TextCall {
    float x;
    float y;
    float size;
    int32_t zero;
    uint32_t color;
    const char* pointer;  // where the text lived during the call
    std::string text;     // its contents at the time of the call
};

struct LineCall {
    float x0;
    float y0;
    float x1;
    float y1;
    int32_t zero;
    uint32_t color;
};

inline std::vector<TextCall> texts;
inline std::vector<LineCall> lines;
/// Runs inside every line call, after it is recorded (for tests that look at
/// the autopilot's state at the moment of drawing).
inline std::function<void(const LineCall&)> onLine;

inline void Clear() {
    texts.clear();
    lines.clear();
    onLine = nullptr;
}

inline void RecordText(float x, float y, float size, int32_t zero, uint32_t color,
                       const char* text) {
    texts.push_back({x, y, size, zero, color, text, text});
}

inline void RecordLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    lines.push_back({x0, y0, x1, y1, zero, color});
    if (onLine) onLine(lines.back());
}

using test_support::SameFloat;

inline bool SameSegment(const LineCall& line, float x0, float y0, float x1, float y1) {
    return SameFloat(line.x0, x0) && SameFloat(line.y0, y0) && SameFloat(line.x1, x1) &&
           SameFloat(line.y1, y1);
}

}  // namespace recorder
