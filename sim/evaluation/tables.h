// The summary's and the comparison's figures as tables: aligned text for the
// terminal, Markdown for a README or an issue, and one flat CSV row per
// flight for pandas, R or a spreadsheet.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "evaluation/flight_record.h"

namespace sim {

/// The member `key` of a JSON object, or null when it has none (or `doc` is
/// no object): what the text views read of a summary, where a missing key
/// would make const operator[] read out of bounds.
const nlohmann::json& Field(const nlohmann::json& doc, const std::string& key);

using Table = std::vector<std::vector<std::string>>;  ///< a header row, then the rows

/// "49.6..63.2 %" from [low, high] as fractions; "-" for anything else.
std::string PercentRange(const nlohmann::json& interval);
/// A failure cause as the tables head it: "off pad", "out of box", ...
std::string CauseLabel(const std::string& cause);

/// One row per group of a summary made with --by, then the total: flights,
/// landed, landing rate, its 95 % interval, each failure cause, time to land
/// p10/p50/p90, touchdown and landing speed p50/p90.
Table GroupTableRows(const nlohmann::json& summary);
/// One row per group of a comparison, then the total: pairs, both, A only,
/// B only, neither, both rates, the difference B - A with its interval, and
/// the McNemar p (Holm-adjusted where there are more than two builds).
Table PairedTableRows(const nlohmann::json& pairs);

/// Columns padded to their widest cell, two spaces apart.
std::string TextTable(const Table& table);
/// A GitHub-flavoured Markdown table; '|' and line breaks in cells escaped.
std::string MarkdownTable(const Table& table);

/// The summary as a Markdown section: its total figures and, with --by, the
/// table of its groups.
std::string SummaryMarkdown(const nlohmann::json& summary, const std::string& title);

/// The comparison as Markdown: the paired table (by group with --by) and
/// each side's summary table.
std::string ComparisonMarkdown(const nlohmann::json& comparison);

/// The CSV columns, one line.
std::string CsvHeader();
/// One flight's record as a CSV line (RFC 4180 quoting; empty cells for
/// what the record lacks).
std::string CsvRow(const FlightRecord& record);
/// A record as JSON, read by RecordFromFields.
std::string CsvRow(const nlohmann::json& record);

}  // namespace sim
