/*
 * Turns summaries, paired comparisons and single flight records into text. The row builders first
 * make a plain table of strings, header first and total last, and the terminal and Markdown
 * writers lay out that same table, so both show the same figures. Lookups go through Field, which
 * answers null for what is absent, and most formatters turn null into "-". CSV takes a separate
 * path: a record becomes a list of JSON values in the header's order, where null is an empty cell.
 */
#include "evaluation/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text_safety.h"
#include "evaluation/group_stats.h"

namespace sim {

namespace {

using nlohmann::json;

// Non-numbers and non-finite values give "-", which is how missing figures reach the tables
// without a check at each call.
std::string Fixed(const json& v, int digits) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) return "-";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v.get<double>());
    return buf;
}

// Only numbers stored as integers count: 3 prints as "3", but 3.0 is a floating value and gives
// "-".
std::string Count(const json& v) {
    return v.is_number_unsigned() || v.is_number_integer() ? std::to_string(v.get<long long>())
                                                           : "-";
}

std::string Percent(const json& v) {
    return v.is_number() ? Fixed(100.0 * v.get<double>(), 1) + " %" : "-";
}

// "p10/p50/p90" of a percentiles object, or the chosen ones.
std::string Quantiles(const json& p, std::initializer_list<const char*> keys) {
    // A missing object gives a single "-", while a single missing percentile below gives "-" in
    // its own place, as in "1.200/-/3.400", so the others keep their positions.
    if (!p.is_object()) return "-";
    std::string out;
    for (const char* k : keys) out += (out.empty() ? "" : "/") + Fixed(p.value(k, json()), 3);
    return out;
}

// Null becomes an empty cell here, not the "-" of the tables, so a CSV reader sees a missing
// value.
std::string Cell(const json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return v.dump();  // numbers: the shortest form that reads back the same
}

// Only cells holding a comma, a quote or a line break are quoted, and inner quotes are doubled:
// a,"b" becomes "a,""b""".
std::string CsvQuoted(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Columns line up by characters, not bytes: continuation bytes take no room.
size_t CountCodePoints(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx. A two-byte letter such as C3 A9 thus counts
    // once, by its first byte.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The cells must stay in the order of the header in GroupTableRows: five fixed columns, one per
// failure cause, then three of quantiles. Both loop over FailureCauses(), so a new cause appears
// in both.
std::vector<std::string> GroupRow(const std::string& name, const json& g) {
    std::vector<std::string> row = {name, Count(Field(g, "flights")), Count(Field(g, "landed")),
                                    Percent(Field(g, "landing_rate")),
                                    PercentRange(Field(g, "landing_rate_ci95"))};
    for (const std::string& cause : FailureCauses())
        row.push_back(Count(Field(Field(g, "causes"), cause)));
    row.push_back(Quantiles(Field(g, "time_to_land"), {"p10", "p50", "p90"}));
    row.push_back(Quantiles(Field(g, "touchdown_speed"), {"p50", "p90"}));
    row.push_back(Quantiles(Field(g, "landing_speed"), {"p50", "p90"}));
    return row;
}

std::vector<std::string> PairedRow(const std::string& name, const json& p) {
    std::string difference = "-";
    // The interval is read only when there is a difference, and without a check of its own, so a
    // numeric difference must come with two numeric bounds. A difference of -0.05 with bounds
    // -0.12 and 0.02 prints as "-5.0 (-12.0..2.0) points".
    if (Field(p, "difference").is_number())
        difference = Fixed(100.0 * Field(p, "difference").get<double>(), 1) + " (" +
                     Fixed(100.0 * Field(p, "difference_ci95")[0].get<double>(), 1) + ".." +
                     Fixed(100.0 * Field(p, "difference_ci95")[1].get<double>(), 1) + ") points";
    char pValue[32];
    // Unlike the other cells this one has no "-" form: get throws if the p value is absent or
    // null.
    std::snprintf(pValue, sizeof pValue, "%.4g", Field(p, "mcnemar_p").get<double>());
    return {name,
            Count(Field(p, "pairs")),
            Count(Field(p, "both_landed")),
            Count(Field(p, "a_only")),
            Count(Field(p, "b_only")),
            Count(Field(p, "neither")),
            Percent(Field(p, "a_rate")),
            Percent(Field(p, "b_rate")),
            difference,
            pValue};
}

}  // namespace

// Returns a reference into the document, so the document must outlive it; do not pass a temporary.
// The shared null lives as long as the program and is itself no object, so nested calls such as
// Field(Field(g, "causes"), cause) pass through a missing level and end in null.
const json& Field(const json& doc, const std::string& key) {
    static const json none;
    if (!doc.is_object()) return none;
    const auto it = doc.find(key);
    return it == doc.end() ? none : *it;
}

// Takes fractions and writes percent: [0.208, 0.939] becomes "20.8..93.9 %". Anything but two
// numbers gives "-".
std::string PercentRange(const json& interval) {
    if (!interval.is_array() || interval.size() != 2 || !interval[0].is_number() ||
        !interval[1].is_number())
        return "-";
    return Fixed(100.0 * interval[0].get<double>(), 1) + ".." +
           Fixed(100.0 * interval[1].get<double>(), 1) + " %";
}

std::string CauseLabel(const std::string& cause) {
    std::string label = cause;
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

Table GroupTableRows(const json& s) {
    std::vector<std::string> header = {s.value("by", "group"), "flights", "landed", "landing rate",
                                       "95 % interval"};
    for (const std::string& cause : FailureCauses()) header.push_back(CauseLabel(cause));
    header.insert(header.end(),
                  {"time to land p10/p50/p90", "touchdown speed p50/p90", "landing speed p50/p90"});
    Table table = {header};
    if (s.contains("groups"))
        for (const json& g : Field(s, "groups")) table.push_back(GroupRow(Field(g, "group"), g));
    // The summary holds its totals at the top level under the same field names as a group, so the
    // same row builder serves both. Without groups the table is just the header and this row.
    table.push_back(GroupRow("total", s));
    return table;
}

// The header must keep the order of the cells in PairedRow. As in GroupTableRows, the total is
// read from the top level of the document.
Table PairedTableRows(const json& c) {
    Table table = {{c.value("by", "group"), "pairs", "both landed", "A only", "B only", "neither",
                    "A rate", "B rate", "B - A (95 % interval)", "McNemar p"}};
    if (c.contains("groups"))
        for (const json& g : Field(c, "groups")) table.push_back(PairedRow(Field(g, "group"), g));
    table.push_back(PairedRow("total", c));
    return table;
}

// Works in two passes, since a column's width is known only after every row has been measured.
// Widths are taken from the escaped text, because that is what gets printed and escaping can
// change the length.
std::string TextTable(const Table& table) {
    std::vector<size_t> width;
    auto cells = [](const std::string& s) { return CountCodePoints(EscapeControls(s)); };
    for (const auto& row : table) {
        // Rows may differ in length; the widths grow to the longest one.
        if (width.size() < row.size()) width.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], cells(row[i]));
    }
    std::string out;
    for (const auto& row : table) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string cell = EscapeControls(row[i]);
            // The width is the largest of these same measurements, so the unsigned subtraction
            // cannot go below zero.
            const std::string pad(width[i] - cells(row[i]), ' ');
            // Names to the left, figures to the right.
            line += i == 0 ? cell + pad : "  " + pad + cell;
        }
        out += line + "\n";
    }
    return out;
}

std::string MarkdownTable(const Table& table) {
    std::string out;
    for (size_t r = 0; r < table.size(); ++r) {
        std::string line = "|";
        for (const std::string& raw : table[r]) {
            std::string cell;
            for (char c : EscapeControls(raw))
                cell += c == '|' ? std::string("\\|") : std::string(1, c);
            line += " " + cell + " |";
        }
        out += line + "\n";
        // Markdown needs the rule straight after the header. "---|" aligns the first column left
        // and "---:|" the rest right, as TextTable does. The number of columns comes from the
        // header row.
        if (r == 0) {
            std::string rule = "|";
            for (size_t i = 0; i < table[0].size(); ++i) rule += i == 0 ? "---|" : "---:|";
            out += rule + "\n";
        }
    }
    return out;
}

std::string SummaryMarkdown(const json& s, const std::string& title) {
    std::string out = "### " + EscapeControls(title) + "\n\n";
    out += MarkdownTable(GroupTableRows(s));
    out +=
        "\nLanding rate with its 95 % Wilson score interval; times and speeds are "
        "nearest-rank percentiles.\n";
    return out;
}

std::string ComparisonMarkdown(const json& c) {
    auto name = [&c](const char* side) {
        // Both "a" and "b" must be in the document: this lookup on a constant object does not
        // handle a missing key as Field does.
        const json& s = c[side];
        std::string label = s.value("ai_name", std::string());
        // The first 12 digits of the hash tell apart two builds that share a name.
        if (s.contains("plugin") && Field(s, "plugin").contains("sha256"))
            label +=
                " (" + Field(Field(s, "plugin"), "sha256").get<std::string>().substr(0, 12) + ")";
        return label;
    };
    std::string out =
        "### A " + EscapeControls(name("a")) + " against B " + EscapeControls(name("b")) + "\n\n";
    out += MarkdownTable(PairedTableRows(c));
    out +=
        "\nB - A: the paired difference in landing rate in points, with its 95 % interval "
        "by Newcombe's method 10 for paired proportions; McNemar p: exact, two-sided.\n\n";
    // The names go in unescaped because SummaryMarkdown escapes its title; escaping here too would
    // do it twice.
    out += SummaryMarkdown(Field(c, "a"), "A " + name("a")) + "\n";
    out += SummaryMarkdown(Field(c, "b"), "B " + name("b"));
    return out;
}

// The 25 names stand in the order of the cells in CsvRow. A column added, removed or moved in one
// must be changed in the other, as nothing checks that they agree.
std::string CsvHeader() {
    return "key,job,generator,kind,seed,scenario,outcome,cause,time,touchdown_speed,touchdown_vx,"
           "touchdown_vy,touchdown_x,touchdown_angle,thrust_time,steps,tick_mean_us,tick_p50_us,"
           "tick_p99_us,tick_max_us,tick_over_1ms,tick_over_frame,plugin_sha256,scenario_sha256,"
           "error\n";
}

std::string CsvRow(const FlightRecord& r) {
    auto value = [](const auto& field) { return field ? json(*field) : json(); };
    auto nullable = [](const auto& field) {
        return field.HasValue() ? json(*field.value) : json();
    };
    auto text = [](const std::string& s) { return s.empty() ? json() : json(s); };
    // These point into the record, with null for an absent part. The two lambdas below take a
    // member pointer, so one null test covers each column of that part.
    const RecordTouchdown* t = r.touchdown.HasValue() ? &*r.touchdown.value : nullptr;
    const RecordTickTiming* tick = r.tickTiming ? &*r.tickTiming : nullptr;
    auto touchdown = [t](std::optional<double> RecordTouchdown::*field) {
        return t && t->*field ? json(*(t->*field)) : json();
    };
    auto timing = [tick](std::optional<double> RecordTickTiming::*field, bool count) {
        if (!tick || !(tick->*field)) return json();
        const double v = *(tick->*field);
        // Counts are written as whole numbers, times as they are.
        return count && v >= 0 && v == static_cast<double>(static_cast<uint64_t>(v))
                   ? json(static_cast<uint64_t>(v))
                   : json(v);
    };
    // An error has no outcome and no time, so those cells stay empty rather than showing a default
    // as if it had been flown. Its cause is "error" when the record has no cause field, else the
    // text recorded.
    const bool error = r.IsError();
    const std::vector<json> cells = {
        json(r.key),
        json(r.job),
        nullable(r.generator),
        nullable(r.kind),
        nullable(r.seed),
        nullable(r.scenario),
        error ? json() : json(OutcomeName(r.outcome)),
        error ? (!r.cause.present ? json("error") : text(r.CauseText())) : text(r.FailureText()),
        error ? json() : json(r.time),
        t ? json(t->speed) : json(),
        touchdown(&RecordTouchdown::vx),
        touchdown(&RecordTouchdown::vy),
        touchdown(&RecordTouchdown::x),
        touchdown(&RecordTouchdown::angle),
        value(r.thrustTime),
        value(r.steps),
        timing(&RecordTickTiming::meanUs, false),
        timing(&RecordTickTiming::p50Us, false),
        timing(&RecordTickTiming::p99Us, false),
        timing(&RecordTickTiming::maxUs, false),
        timing(&RecordTickTiming::over1ms, true),
        timing(&RecordTickTiming::overFrame, true),
        r.plugin ? json(r.plugin->sha256) : json(),
        value(r.scenarioSha256),
        value(r.error)};
    std::string line;
    // The comma goes before each cell but the first, so empty cells still hold their place and
    // each row has as many columns as the header.
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + CsvQuoted(Cell(cells[i]));
    return line + "\n";
}

std::string CsvRow(const json& r) { return CsvRow(RecordFromFields(r)); }

}  // namespace sim
