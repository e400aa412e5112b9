/*
 * Makes arbitrary bytes presentable: well-formed, escaped onto one line or cut to a length, and
 * formats numbers for summaries. ValidUtf8 and CutUtf8 step through the text by SequenceLength,
 * which decides where a character ends. EscapeControls runs ValidUtf8 first, so its own loop meets
 * whole sequences only. No state is kept between calls.
 */
#include "base/text_safety.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sim {

namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0 if none starts
// there (the ranges of RFC 3629, table 3-7 of Unicode).
size_t SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) -> unsigned {
        // Past the end the answer is 0x100, which lies above every range tested below, so a
        // sequence cut short by the end of the text fails like a malformed one.
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100u;
    };
    const unsigned b0 = byte(0);
    auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        const unsigned b = byte(k);
        return b >= lo && b <= hi;
    };
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    // The narrower second byte after E0 and F0 rules out overlong forms, and after F4 values above
    // U+10FFFF. C0, C1 and F5 upwards match no branch and reach the final 0.
    if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;  // no surrogates
    if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

void AppendHexEscape(std::string& out, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", value & 0xFFu);
    out += buf;
}

}  // namespace

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        if (n == 0) {
            out += REPLACEMENT;
            // Only one byte is given up, so a good character right behind a bad lead byte
            // survives: E2 41 becomes U+FFFD and "A".
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string EscapeControls(const std::string& text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubled, so that a backslash and an "n" in the text stay distinct from an escaped
            // newline.
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, c);
        } else if (c == 0xC2 && i + 1 < valid.size() &&
                   static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            // U+0080..U+009F, the C1 controls: a terminal acts on them too.
            AppendHexEscape(out, static_cast<unsigned char>(valid[i + 1]));
            // The sequence is spent as a whole: C2 85 comes out as \x85. From C2 A0 on, both bytes
            // are copied as they are.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    size_t at = 0;
    while (at < text.size()) {
        // A malformed byte counts as one, since a step of 0 would never end the loop.
        const size_t n = std::max<size_t>(1, SequenceLength(text, at));
        // With maxBytes 4, "abc" followed by a two-byte letter stops at 3, because 3 + 2 exceeds
        // 4.
        if (at + n > maxBytes) break;
        at += n;
    }
    return text.substr(0, at);
}

std::string BoundedNumber(double v, int decimals) {
    if (!std::isfinite(v)) return "-";
    char buf[48];
    if (std::fabs(v) < 1e9)
        std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals > 6 ? 6 : decimals, v);
    else
        std::snprintf(buf, sizeof buf, "%.3e", v);
    return buf;
}

}  // namespace sim
