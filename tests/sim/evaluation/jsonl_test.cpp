// JSON lines: a cut last line skipped and then dropped, bad lines named by
// file and line.
#include "evaluation/jsonl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace sim {
namespace {

using nlohmann::json;

// Writes small files with known faults and checks what ReadJsonl and DropPartialLastLine make of
// them: a cut end is tolerated and can be removed, while other faults stop the read with a
// message.
TEST(Jsonl, ACutLastLineIsSkippedAndThenDropped) {
    const sim_test::TempDir dir;
    const std::string path = dir / "r.jsonl";
    // The stream is a temporary, so the file is flushed and closed before the next statement reads
    // it.
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\n\n{\"a\":2}\n{\"a\":";
    std::vector<int> seen;
    std::string error;
    bool partial = false;
    // Returning an empty string accepts the line; other text refuses it and becomes the error.
    auto collect = [&](const json& j, size_t) {
        seen.push_back(j["a"]);
        return std::string();
    };
    ASSERT_TRUE(ReadJsonl(path, collect, &error, &partial)) << error;
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(partial);
    bool cut = false;
    ASSERT_TRUE(DropPartialLastLine(path, &cut, &error)) << error;
    EXPECT_TRUE(cut);
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    // The cut goes back to just after the last newline, so the blank line stays.
    EXPECT_EQ(text.str(), "{\"a\":1}\n\n{\"a\":2}\n");
    ASSERT_TRUE(DropPartialLastLine(path, &cut, &error));  // nothing more to cut
    EXPECT_FALSE(cut);
    // A missing file counts as success with nothing cut.
    EXPECT_TRUE(DropPartialLastLine(dir / "missing.jsonl", &cut, &error));
    EXPECT_FALSE(cut);
    std::ofstream(path, std::ios::binary) << "{\"a\":";  // one cut line and nothing else
    ASSERT_TRUE(DropPartialLastLine(path, &cut, &error));
    EXPECT_TRUE(cut);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(Jsonl, BadLinesAreNamedByFileAndLine) {
    const sim_test::TempDir dir;
    const std::string path = dir / "r.jsonl";
    // The bad line ends in a newline, so it is an error and not a cut end.
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\nnot json\n";
    std::string error;
    EXPECT_FALSE(ReadJsonl(
        path, [](const json&, size_t) { return std::string(); }, &error));
    EXPECT_EQ(error, path + ":2: not valid JSON");
    std::ofstream(path, std::ios::binary) << "{\"a\":1}\n";
    // Valid JSON this time: the refusal comes from the callback, and its text follows the file and
    // line.
    EXPECT_FALSE(ReadJsonl(
        path, [](const json&, size_t) { return std::string("no key"); }, &error));
    EXPECT_EQ(error, path + ":1: no key");
    EXPECT_FALSE(ReadJsonl(
        dir / "missing", [](const json&, size_t) { return std::string(); }, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    EXPECT_FALSE(ReadJsonl(
        dir.Path(), [](const json&, size_t) { return std::string(); }, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos);
}

}  // namespace
}  // namespace sim
