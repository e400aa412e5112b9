// Text from outside (the plug-in's name and overlay texts, a scenario's name)
// made safe for the pages and pictures the simulator writes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sim {

/// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD and
/// every control character other than tab by a space.
std::string CleanUtf8(const std::string& text);

/// `text` cleaned, with < > & " ' as character references: safe in XML and
/// HTML text and in quoted attribute values.
std::string XmlEscape(const std::string& text);

/// JSON that can stand inside <script type="application/json">: all ASCII,
/// with < > & written as \u escapes so no "</script>" or "<!--" can appear,
/// and bytes that are not UTF-8 replaced.
std::string JsonForScript(const nlohmann::json& value);

/// Replaces the one occurrence of `placeholder` in `page` by `content`;
/// false when it is missing (a broken template).
bool FillPlaceholder(std::string& page, const std::string& placeholder, const std::string& content);

}  // namespace sim
