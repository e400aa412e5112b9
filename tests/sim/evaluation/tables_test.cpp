// The CSV rows: one a record, quoted where needed, as wide as the header.
#include "evaluation/tables.h"

#include <gtest/gtest.h>

#include <string>

#include "test_records.h"

namespace sim {
namespace {

using nlohmann::json;
using sim_test::Record;

TEST(Csv, OneRowPerRecordQuotedAndAsWideAsTheHeader) {
    json r = Record("seed 3", "cave", "crashed", "hit rock", 12.5, 4.25);
    r["scenario"] = "a \"quoted\", name";
    r["tick_timing"] = {{"mean_us", 10.5}, {"max_us", 20}, {"over_1ms", 0}};
    const std::string row = CsvRow(r);
    EXPECT_NE(row.find(",\"a \"\"quoted\"\", name\","), std::string::npos) << row;
    // The record has no cause of its own, so "rock" is derived from the reason "hit rock". The 0.5
    // is the touchdown's vx.
    EXPECT_NE(row.find(",crashed,rock,12.5,4.25,0.5,"), std::string::npos) << row;
    auto columns = [](const std::string& line) {
        size_t n = 1;
        bool quoted = false;
        for (char c : line) {
            // A doubled quote flips the state twice and so leaves it unchanged; the comma before
            // "name" is still inside the field and not counted.
            if (c == '"') quoted = !quoted;
            n += c == ',' && !quoted;
        }
        return n;
    };
    // A record without outcome, time or touchdown must still fill its columns with empty cells, or
    // later values would shift.
    EXPECT_EQ(columns(row), columns(CsvHeader()));
    const json error = {
        {"job", "seed 4"}, {"key", "k"}, {"error", "killed\nby 9"}, {"cause", "signal"}};
    const std::string errorRow = CsvRow(error);
    EXPECT_EQ(columns(errorRow), columns(CsvHeader()));
    EXPECT_NE(errorRow.find(",signal,"), std::string::npos) << errorRow;
    // The line break stays as it is inside the quotes, so one row can span two lines of text.
    EXPECT_NE(errorRow.find("\"killed\nby 9\""), std::string::npos) << errorRow;
}

}  // namespace
}  // namespace sim
