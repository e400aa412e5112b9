#include "overlay/overlay.h"

#include <cstdarg>
#include <cstdio>

namespace autopilot {

void SetOverlayCallbacks(Overlay& overlay, TextCallback text, LineCallback line) {
    overlay.text = text;
    overlay.line = line;
}

void OverlayText(Overlay& overlay, float x, float y, float size, ColorWord color,
                 const char* format, ...) {
    const TextCallback callback = overlay.text;
    if (callback == nullptr) return;
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the bound and always terminates the text;
    // a text that does not fit is cut short.
    std::vsnprintf(overlay.textBuffer, sizeof overlay.textBuffer, format, args);
    va_end(args);
    callback(x, y, size, 0, color, overlay.textBuffer);
}

void OverlayLine(const Overlay& overlay, float x0, float y0, float x1, float y1, ColorWord color) {
    const LineCallback callback = overlay.line;
    if (callback != nullptr) callback(x0, y0, x1, y1, 0, color);
}

}  // namespace autopilot
