// A small well-formedness check of XML 1.0 as the picture uses it:
// elements that nest and close, quoted attributes, entity references only
// of the predefined five or numeric, no control characters, valid UTF-8.
// Enough to catch a cut header, an unescaped '<' or '&', or raw bytes.
#pragma once

#include <string>
#include <vector>

#include "base/text_safety.h"

namespace sim::test {

/// "" when `xml` is well-formed, else what is wrong and where.
inline std::string XmlProblem(const std::string& xml) {
    // The text passes only if ValidUtf8 gives it back unchanged. The scans below can then go byte
    // by byte, because the ASCII marks they look for cannot occur inside a multi-byte UTF-8
    // character.
    if (ValidUtf8(xml) != xml) return "not valid UTF-8";
    for (size_t i = 0; i < xml.size(); ++i) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative
        // and report them as control characters.
        const unsigned char c = static_cast<unsigned char>(xml[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return "control character at byte " + std::to_string(i);
    }
    // Takes the index of an '&'. The ';' must come within 10 bytes, so a bare '&' is not paired
    // with a semicolon far along in the text.
    auto entityOk = [&](size_t at) {
        const size_t end = xml.find(';', at);
        if (end == std::string::npos || end - at > 10) return false;
        const std::string name = xml.substr(at + 1, end - at - 1);
        if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos")
            return true;
        return name.size() > 1 && name[0] == '#';
    };
    // Names of the elements still open, innermost last.
    std::vector<std::string> open;
    size_t i = 0;
    bool root = false;
    while (i < xml.size()) {
        const char c = xml[i];
        if (c == '&') {
            if (!entityOk(i)) return "bad entity at byte " + std::to_string(i);
            ++i;
            continue;
        }
        if (c != '<') {
            if (c == '>') return "stray '>' at byte " + std::to_string(i);
            ++i;
            continue;
        }
        // Comments and declarations must be handled before tags, since neither '!' nor '?' can
        // start a name below. Their contents are skipped whole, so a '<' or '&' in them is
        // accepted.
        if (xml.compare(i, 4, "<!--") == 0) {
            const size_t end = xml.find("-->", i);
            if (end == std::string::npos) return "unclosed comment";
            i = end + 3;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0) {
            const size_t end = xml.find("?>", i);
            if (end == std::string::npos) return "unclosed declaration";
            i = end + 2;
            continue;
        }
        const bool closing = xml.compare(i, 2, "</") == 0;
        // k reads ahead through the tag while i stays on its '<', which keeps the reported
        // position at the tag's start.
        size_t k = i + (closing ? 2 : 1);
        const size_t nameStart = k;
        while (k < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[k])) ||
                                  xml[k] == ':' || xml[k] == '-' || xml[k] == '_'))
            ++k;
        const std::string name = xml.substr(nameStart, k - nameStart);
        if (name.empty()) return "a '<' that opens no tag at byte " + std::to_string(i);
        // Attributes: name="value" or name='value'.
        bool selfClosing = false;
        for (;;) {
            while (k < xml.size() && std::isspace(static_cast<unsigned char>(xml[k]))) ++k;
            if (k >= xml.size()) return "unclosed tag <" + name;
            if (xml[k] == '>') {
                ++k;
                break;
            }
            // A closing tag may not also close itself: "</a/>" falls through to the attribute
            // error below.
            if (xml.compare(k, 2, "/>") == 0 && !closing) {
                selfClosing = true;
                k += 2;
                break;
            }
            if (closing) return "attributes in a closing tag </" + name;
            // The quote has to follow the '=' directly.
            const size_t eq = xml.find('=', k);
            if (eq == std::string::npos || eq + 1 >= xml.size()) return "bad attribute in <" + name;
            const char quote = xml[eq + 1];
            if (quote != '"' && quote != '\'') return "unquoted attribute in <" + name;
            // The value runs to the next quote of the same kind, so the other kind, or a '>', may
            // stand inside it.
            const size_t end = xml.find(quote, eq + 2);
            if (end == std::string::npos) return "unclosed attribute in <" + name;
            for (size_t a = eq + 2; a < end; ++a) {
                if (xml[a] == '<') return "'<' in an attribute of <" + name;
                if (xml[a] == '&' && !entityOk(a)) return "bad entity in an attribute of <" + name;
            }
            // Continues after the closing quote. In <a b="1"> the '=' is at 4 and the quotes at 5
            // and 7, so k becomes 8, the '>'.
            k = end + 1;
        }
        if (closing) {
            // Only the innermost open element may close: in "<a><b></a>" the last name is b, so
            // </a> is reported.
            if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
            open.pop_back();
        } else if (!selfClosing) {
            // An empty stack once a root has been seen means that root has already closed, so this
            // element would stand beside it.
            if (open.empty() && root) return "a second root element <" + name;
            open.push_back(name);
            root = true;
        }
        i = k;
    }
    // Elements left open at the end point to text that was cut short; the innermost one is named.
    if (!open.empty()) return "<" + open.back() + "> is never closed";
    if (!root) return "no root element";
    return "";
}

}  // namespace sim::test
