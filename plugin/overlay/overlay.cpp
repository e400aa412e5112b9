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

}  // namespace autopilot
