// Text from outside made safe for the page and the picture: UTF-8 cleaned,
// JSON that cannot close its script element, markup escaped.
#include "render/web_text.h"

#include <gtest/gtest.h>

#include <string>

namespace sim {
namespace {

// Pushes hostile or broken text through the three output helpers and compares what comes back.
// Malformed UTF-8 costs one U+FFFD per bad byte, so a three-byte surrogate yields three of them.
// The script JSON is checked twice, byte by byte for what must not appear and by parsing for what
// must survive. The tests share no state.
TEST(WebText, CleanUtf8KeepsWellFormedTextAndReplacesTheRest) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ascii and tab", "a\tb", "a\tb"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80"},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"cut short at the end", "ok\xE2\x82", "ok" + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
        {"control characters", std::string("a\x01\nb\x7F", 5), "a  b "},
    };
    // Newline, 0x01 and 0x7F turn into one space each while tab stays, so the five-byte control
    // row keeps its length.
    for (const Case& c : cases) EXPECT_EQ(CleanUtf8(c.in), c.out) << c.what;
}

TEST(WebText, JsonForScriptCannotCloseTheScriptElement) {
    const nlohmann::json value = {
        {"name", "</script><script>alert(1)</script><!-- & \xE2\x80\xA8 \xE2\x80\xA9 \xFF"},
        {"n", 1.5}};
    const std::string out = JsonForScript(value);
    for (char c : out) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << out;
        EXPECT_TRUE(c != '<' && c != '>' && c != '&') << out;
    }
    EXPECT_NE(out.find("\\u2028"), std::string::npos);
    EXPECT_NE(out.find("\\u2029"), std::string::npos);
    // Escaping must be lossless to a JSON reader: the name comes back as given, except that the
    // stray 0xFF is now U+FFFD.
    const nlohmann::json back = nlohmann::json::parse(out);
    EXPECT_EQ(back["name"],
              "</script><script>alert(1)</script><!-- & \xE2\x80\xA8 \xE2\x80\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(back["n"], 1.5);
}

TEST(WebText, XmlEscapeEscapesMarkupAndQuotes) {
    EXPECT_EQ(XmlEscape("<a href=\"x\">'&</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&lt;/a&gt;");
}

}  // namespace
}  // namespace sim
