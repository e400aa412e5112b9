// "Did you mean": a slip of one or two letters finds its name; a word far
// from every name, or too short to tell, finds none.
#include "base/suggest.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsReplacementsAndSwaps) {
    const struct {
        const char *a, *b;
        size_t distance;
    } cases[] = {
        {"seed", "seed", 0}, {"sede", "seed", 1},   {"sed", "seed", 1},   {"seeed", "seed", 1},
        {"seex", "seed", 1}, {"angel", "angle", 1}, {"", "seed", 4},      {"seed", "", 4},
        {"jsno", "json", 1}, {"abcd", "badc", 2},   {"html", "trace", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

TEST(NearestName, SuggestsOnlyWhatLooksLikeASlip) {
    const std::vector<std::string> options = {"--seed",  "--seeds", "--svg", "--json",
                                              "--jsonl", "-j",      "batch"};
    const struct {
        const char* word;
        const char* nearest;
    } cases[] = {
        {"--sede", "--seed"},    // a swap
        {"--sedes", "--seeds"},  // nearer the plural
        {"--jsno", "--json"},   {"--jsonll", "--jsonl"},
        {"bach", "batch"},      {"--seed", ""},  // itself known
        {"--frobnicate", ""},   {"--x", ""},     // one letter: any name is as near
        {"--ab", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NearestName(c.word, options), c.nearest) << c.word;
    EXPECT_EQ(DidYouMean("--sede", options), "; did you mean '--seed'?");
    EXPECT_EQ(DidYouMean("--frobnicate", options), "");
}

}  // namespace
}  // namespace sim
