// JSON laid out for people who edit it: keys in the order they were added,
// an array of numbers (a point) on one line, and a small object of plain
// values on one line, everything else indented.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sim {

std::string LayoutJson(const nlohmann::ordered_json& value);

}  // namespace sim
