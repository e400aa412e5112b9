// Usage errors of the subcommands exit with 2 and name what is wrong; the
// first unknown argument is named in lander-sim's own words, with the
// nearest known name when it looks like a slip.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "command_line.h"

namespace {

using sim_test::CommandLine;
using sim_test::SimRun;

// Each row runs lander-sim as a process of its own through the fixture's Sim and is judged by two
// things, the exit status and a fragment that must occur somewhere in stderr. The wording around
// the fragment may change without touching this table.
TEST_F(CommandLine, SubcommandUsageErrorsExitWithTwo) {
    struct Case {
        const char* what;
        std::string args;
        // These are strings rather than literals where rows join in paths known only at run time,
        // such as Path("none.jsonl").
        std::string mustMention;
    };
    // The seed rows sit on the limits. 0..4294967295 uses only valid 32-bit seeds but spans 2^32
    // of them, 1000000,0..999999 makes 1 + 1000000 = 1000001 flights' worth, one over the million,
    // and 4294967296 is one past the largest seed. Some rows hold two mistakes and fix which one
    // must be named: the label rows use plug-ins a and b that this test never creates, and the
    // summary into a directory also reads a missing record file. The control character row needs a
    // shell, whose printf turns \t into a real tab.
    const Case cases[] = {
        {"descending seed range", "batch --seeds 5..2", "got '5..2'"},
        {"seed range not numbers", "batch --seeds abc", "got 'abc'"},
        {"more than a million seeds", "batch --seeds 0..4294967295", "got '0..4294967295'"},
        {"unknown batch flag", "batch --frobnicate", "frobnicate"},
        {"--seed and --seeds", "batch --seed 1 --seeds 1..3", "cannot be used together"},
        {"two --seed", "batch --seed 1 --seed 2", "for several: --seeds 3,8,12..20"},
        {"a seed list with a hole", "batch --seeds 3,,8", "got '3,,8': '' is not a seed"},
        {"a backward range in a list", "batch --seeds 3,9..8", "'9..8' runs backwards"},
        {"a list of too many seeds", "batch --seeds 1000000,0..999999", "1000001 seeds, more than"},
        {"a seed past 2^32 in a list", "batch --seeds 1,4294967296", "'4294967296' is not a seed"},
        {"unknown generator", "batch --seeds 1..2 --generator maze", "unknown generator 'maze'"},
        {"--resume without --jsonl", "batch --resume", "--resume needs --jsonl"},
        {"--json and --jsonl on stdout", "batch --json - --jsonl -", "both ask for stdout"},
        {"compare with one plug-in", "compare --plugin " + std::string(TEST_PILOT_PATH),
         "--plugin"},
        {"compare with a bad plug-in",
         "compare --plugin " + std::string(TEST_PILOT_PATH) + " --plugin " + INCOMPLETE_PLUGIN_PATH,
         "'Tick'"},
        {"a label for no side", "compare --plugin a --plugin b --label C=x",
         "--label C=x: expected A=NAME or B=NAME"},
        {"a label with a control character",
         "compare --plugin a --plugin b --label \"$(printf 'A=x\\ty')\"",
         "expected A=NAME or B=NAME"},
        {"a side labelled twice", "compare --plugin a --plugin b --label A=x --label A=y",
         "side A is named twice"},
        {"summarize without files", "summarize", "summarize: no record files given"},
        {"an option without its value", "summarize a.jsonl --json", "--json needs a value"},
        {"summarize a missing file", "summarize " + Path("none.jsonl"), "none.jsonl: cannot open"},
        {"a summary into a directory", "summarize " + Path("none.jsonl") + " --json " + dir_.Path(),
         ": is a directory"},
        {"batch records into a missing folder", "batch --seeds 1..2 --jsonl " + Path("no/r.jsonl"),
         "no/r.jsonl: the folder"},
        {"a batch index where a file is", "batch --seeds 1..2 --html " + Path("none.jsonl") + "/x",
         "does not exist"},
        {"an unknown subcommand's flag", "summarize --frob x", "frob"},
    };
    // The checks are EXPECTs, so one failing row does not hide the rows after it, and c.what tells
    // which row failed.
    for (const Case& c : cases) {
        const SimRun r = Sim(c.args);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
    }
}

// The first unknown argument, in the order given, on one line of our own,
// with the nearest visible name when it looks like a slip.
TEST_F(CommandLine, UnknownArgumentsAreNamedWithASuggestion) {
    // The second string is the part of the message that varies. A word without dashes is an
    // "unexpected argument", one with dashes an "unknown option", and after a subcommand its name
    // comes first. In --sede=5 the value is cut off before the name is compared and quoted.
    const std::pair<std::string, std::string> cases[] = {
        {"--sede 5", "unknown option '--sede'; did you mean '--seed'?"},
        {"--sede=5", "unknown option '--sede'; did you mean '--seed'?"},
        {"--sede 5 --frob", "unknown option '--sede'; did you mean '--seed'?"},
        {"--frobnicate", "unknown option '--frobnicate' (see --help)"},
        {"--svg o.svg stray", "unexpected argument 'stray' (see --help)"},
        {"bach --seeds 1..2", "unexpected argument 'bach'; did you mean 'batch'?"},
        {"batch --sedes 3", "batch: unknown option '--sedes'; did you mean '--seeds'?"},
        {"compare --plugin a --plugin b --plugn a",
         "compare: unknown option '--plugn'; did you mean '--plugin'?"},
        {"summarize a.jsonl --jsno x",
         "summarize: unknown option '--jsno'; did you mean '--json'?"},
        // A worker's own options are not offered.
        {"--report-fdd 3", "unknown option '--report-fdd' (see --help)"},
    };
    for (const auto& [args, line] : cases) {
        const SimRun r = Sim(args);
        EXPECT_EQ(r.status, 2) << args;
        // Equality, not a search: a second line, say one about --frob after --sede, would fail
        // here. The fixed prefix and the newline are added once for all rows.
        EXPECT_EQ(r.err, "lander-sim: error: " + line + "\n") << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

}  // namespace
