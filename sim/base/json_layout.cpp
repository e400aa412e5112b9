#include "base/json_layout.h"

namespace sim {

namespace {

using nlohmann::ordered_json;

// Lines longer than this are split even when they hold only plain values.
constexpr size_t ONE_LINE_LIMIT = 80;

std::string Plain(const ordered_json& v) {
    return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The value on one line, if it is an array or object of plain values that
// fits; "" otherwise.
std::string OneLine(const ordered_json& v) {
    if (v.is_primitive()) return Plain(v);
    std::string text = v.is_array() ? "[" : "{";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->is_structured()) return "";
        if (!first) text += ", ";
        first = false;
        if (v.is_object()) text += Plain(ordered_json(it.key())) + ": ";
        text += Plain(*it);
    }
    text += v.is_array() ? "]" : "}";
    return text.size() <= ONE_LINE_LIMIT ? text : "";
}

void Layout(const ordered_json& v, size_t indent, std::string& out) {
    const std::string line = OneLine(v);
    if (!line.empty()) {
        out += line;
        return;
    }
    const std::string inner(indent + 2, ' ');
    out += v.is_array() ? "[\n" : "{\n";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        if (v.is_object()) out += Plain(ordered_json(it.key())) + ": ";
        Layout(*it, indent + 2, out);
    }
    out += "\n" + std::string(indent, ' ') + (v.is_array() ? "]" : "}");
}

}  // namespace

std::string LayoutJson(const ordered_json& value) {
    std::string out;
    Layout(value, 0, out);
    return out + "\n";
}

}  // namespace sim
