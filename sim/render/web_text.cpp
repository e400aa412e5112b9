#include "render/web_text.h"

#include "base/text_safety.h"

namespace sim {

std::string CleanUtf8(const std::string& text) {
    // In valid UTF-8 every byte below 0x80 is a character of its own, so the
    // controls can be found byte by byte once the text is valid.
    std::string out = ValidUtf8(text);
    for (char& c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) c = ' ';
    }
    return out;
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : CleanUtf8(text)) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string JsonForScript(const nlohmann::json& value) {
    // ensure_ascii writes every non-ASCII character (U+2028 and U+2029
    // among them) as \u escapes; the replace handler turns bytes that are
    // not UTF-8 into U+FFFD instead of throwing.
    const std::string ascii = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(ascii.size() + ascii.size() / 64);
    // In JSON these characters can only occur inside strings, where the
    // \u form means the same.
    for (char c : ascii) {
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else {
            out += c;
        }
    }
    return out;
}

bool FillPlaceholder(std::string& page, const std::string& placeholder,
                     const std::string& content) {
    const size_t at = page.find(placeholder);
    if (at == std::string::npos) return false;
    page.replace(at, placeholder.size(), content);
    return true;
}

}  // namespace sim
