/*
 * Pins two text filters by exact output: one replaces malformed UTF-8, the other spells out
 * control characters as visible escapes.
 */
#include "base/text_safety.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(TextSafety, InvalidUtf8BecomesReplacementCharacters) {
    // U+FFFD in UTF-8. The malformed cases expect one per rejected byte, not per sequence: the cut
    // E2 82 gives two.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"plain ASCII", "vestrolank", "vestrolank"},
        {"valid two-, three- and four-byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a" + R + "b"},
        {"an overlong slash", "\xC0\xAF", R + R},
        {"an encoded surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"a sequence cut by the end", "ok\xE2\x82", "ok" + R + R},
        {"a NUL is valid UTF-8", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.what;
}

TEST(TextSafety, ControlCharactersAreShownNotObeyed) {
    // The backslash is doubled too, so an escaped newline stays distinct from a typed backslash
    // and n.
    EXPECT_EQ(EscapeControls("a\nb\r\t\\"), "a\\nb\\r\\t\\\\");
    EXPECT_EQ(EscapeControls("\x1b[31mred"), "\\x1b[31mred");
    // The explicit length keeps the leading NUL, which would otherwise end the string.
    EXPECT_EQ(EscapeControls(std::string("\0\x7f", 2)), "\\x00\\x7f");
    // The literal is split because \x9B would take the 2 as another hex digit. C2 9B is shown as
    // its code point, 9b.
    EXPECT_EQ(EscapeControls("\xC2\x9B"
                             "2J"),
              "\\x9b2J");                               // C1 CSI
    EXPECT_EQ(EscapeControls("\xC2\xA0"), "\xC2\xA0");  // no-break space stays
    EXPECT_EQ(EscapeControls("\xFF"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sim
