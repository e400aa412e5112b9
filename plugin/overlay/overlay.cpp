#include "overlay/overlay.h"

#include <cstdarg>
#include <cstdio>

namespace autopilot {
namespace {

TextCallback textSlot = nullptr;
LineCallback lineSlot = nullptr;
char textBuffer[TEXT_BUFFER_SIZE];

}  // namespace

void SetOverlayCallbacks(TextCallback text, LineCallback line) {
    textSlot = text;
    lineSlot = line;
}

void OverlayText(float x, float y, float size, ColorWord color, const char* format, ...) {
    const TextCallback callback = textSlot;
    if (callback == nullptr) return;
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the bound and always terminates the text;
    // a text that does not fit is cut short.
    std::vsnprintf(textBuffer, sizeof textBuffer, format, args);
    va_end(args);
    callback(x, y, size, 0, color, textBuffer);
}

void OverlayLine(float x0, float y0, float x1, float y1, ColorWord color) {
    const LineCallback callback = lineSlot;
    if (callback != nullptr) callback(x0, y0, x1, y1, 0, color);
}

const char* OverlayTextBuffer() { return textBuffer; }

}  // namespace autopilot
