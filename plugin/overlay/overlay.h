// Debug overlay: the only way the autopilot draws, through two host callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai_interface.h"
#include "common/types.h"

namespace autopilot {

using TextCallback = AiTextCallback;
using LineCallback = AiLineCallback;

constexpr size_t TEXT_BUFFER_SIZE = 512;

/// The host's two callback slots and the one buffer every text is formatted
/// into (the host may read the text only until its callback returns).
struct Overlay {
    TextCallback text = nullptr;
    LineCallback line = nullptr;
    char textBuffer[TEXT_BUFFER_SIZE] = {};
};

/// Replaces both callback slots; either may be null (nothing is drawn through it).
void SetOverlayCallbacks(Overlay& overlay, TextCallback text, LineCallback line);

/// Formats printf-style into the overlay's 512-byte text buffer (bounded,
/// never overrun) and hands it to the text callback. Without a text callback
/// nothing is formatted.
void OverlayText(Overlay& overlay, float x, float y, float size, ColorWord color,
                 const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;

/// Hands one segment to the line callback, read anew for every segment.
// Inline: the planner draws every trajectory sample through it, and a call
// per segment into another file would cost more than the drawing itself.
inline void OverlayLine(const Overlay& overlay, float x0, float y0, float x1, float y1,
                        ColorWord color) {
    const LineCallback callback = overlay.line;
    if (callback != nullptr) callback(x0, y0, x1, y1, 0, color);
}

}  // namespace autopilot
