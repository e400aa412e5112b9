// Text from outside (a plug-in's name, a scenario's name, a file path) made
// safe for where it goes: valid UTF-8 for JSON, and one line without control
// characters for the terminal and the trace header, whatever bytes it holds.
// (The picture and the pages escape their text with web_text.h.)
#pragma once

#include <cstddef>
#include <string>

namespace sim {

/// The text with every byte that is not part of a well-formed UTF-8
/// sequence (stray continuation bytes, overlong forms, surrogates, values
/// above U+10FFFF, cut sequences) replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

/// ValidUtf8, then every control character (C0, DEL, C1) shown as an escape:
/// \n, \r, \t, \\ for a backslash, \xNN for the others. One line, inert on
/// a terminal.
std::string EscapeControls(const std::string& text);

/// The first bytes of `text`, at most `maxBytes`, not ending inside a
/// well-formed UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t maxBytes);

/// A number for a summary line: `decimals` places while it is of a sane
/// size, a short exponent form beyond 1e9 or below -1e9, "-" when not
/// finite. Never longer than 16 characters.
std::string BoundedNumber(double v, int decimals);

}  // namespace sim
