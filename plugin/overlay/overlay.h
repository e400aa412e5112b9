// Debug overlay: the only way the autopilot draws, through two host callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/types.h"
#include "host/ai_interface.h"

namespace autopilot {

using TextCallback = AiTextCallback;
using LineCallback = AiLineCallback;

constexpr size_t TEXT_BUFFER_SIZE = 512;

/// Replaces both callback slots; either may be null (nothing is drawn through it).
void SetOverlayCallbacks(TextCallback text, LineCallback line);

/// Formats printf-style into the shared 512-byte text buffer (bounded, never
/// overrun) and hands it to the text callback. Without a text callback
/// nothing is formatted.
void OverlayText(float x, float y, float size, ColorWord color, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

/// Hands one segment to the line callback, read anew for every segment.
void OverlayLine(float x0, float y0, float x1, float y1, ColorWord color);

/// The shared text buffer every text is formatted into.
const char* OverlayTextBuffer();

}  // namespace autopilot
