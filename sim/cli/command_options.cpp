// The command line's options in one place, so the single flight, the
// scenario listing, batch, compare and summarize agree on names, ranges and
// help texts.
#include <CLI/CLI.hpp>
#include <limits>

#include "cli/commands.h"
#include "render/render_html.h"
#include "scenarios/jobs.h"

namespace sim::cli {

namespace {

// Judges the text of a seed list. CLI11 takes an empty string from a validator as acceptance and
// any other as the reason for refusing.
CLI::Validator SeedList() {
    return CLI::Validator(
        [](std::string& v) {
            // Needed only for the call: the parsed ranges are dropped, and just the problem found
            // is used.
            std::vector<SeedRange> ranges;
            const std::string problem = ParseSeedList(v, MAX_BATCH_SEEDS, &ranges);
            return problem.empty() ? problem
                                   : "expected seeds and ranges like 3,8,12..20 (at most " +
                                         std::to_string(MAX_BATCH_SEEDS) + " seeds), got '" + v +
                                         "': " + problem;
        },
        "LIST");
}

// Accepts a time above 0 and up to 1e6. Every kind of bad text is turned into 0, which fails the
// range test, so one message covers them all.
CLI::Validator TimeLimit() {
    return CLI::Validator(
        [](std::string& v) {
            double d = 0;
            try {
                size_t used = 0;
                d = std::stod(v, &used);
                // std::stod stops at the first character it cannot use: for "10s" it returns 10
                // with `used` at 2 of 3 characters, and the text is refused.
                if (used != v.size()) d = 0;
            } catch (const std::exception&) {
                // std::stod throws when there is no number at all or when it does not fit a
                // double.
                d = 0;
            }
            // NaN fails the first comparison and infinity the second, although std::stod reads
            // both.
            return d > 0 && d <= 1e6
                       ? std::string()
                       : "expected a time in time units, > 0 and <= 1e6, got '" + v + "'";
        },
        "T");
}

// One flag per condition (--wind, --sensor-noise-misses, ...), checked by
// the same table as a scenario file's "conditions", so a bad value is
// refused with the same words.
void AddConditionOptions(CLI::App* cmd, ConditionOverrides& conditions) {
    // Walks the enumeration by number up to its end marker Count, so a condition added before
    // Count gets its flag here without further work.
    for (int i = 0; i < static_cast<int>(ConditionField::Count); ++i) {
        const ConditionField field = static_cast<ConditionField>(i);
        std::string flag = std::string("--") + ConditionName(field);
        // Condition names are written with underscores and flags with dashes: sensor_noise_misses
        // becomes --sensor-noise-misses.
        for (char& c : flag)
            if (c == '_') c = '-';
        // The callback runs during parsing, after this loop has ended. It therefore copies `field`
        // and `flag`, but refers to `conditions`, which must still exist by then.
        cmd->add_option_function<std::string>(
               flag,
               [&conditions, field, flag](const std::string& value) {
                   const std::string problem = SetConditionFromText(conditions, field, value);
                   // Thrown as CLI11's own error type, so a bad value is reported like any other
                   // parse error, under the flag's name.
                   if (!problem.empty()) throw CLI::ValidationError(flag, problem);
               },
               ConditionHelp(field))
            ->group("Conditions (override the scenario's)");
    }
}

const char* const TIME_LIMIT_HELP =
    "override the scenario's time limit (time units), e.g. for quick runs";

// What batch, compare and summarize make of their figures besides the text.
void AddTableOptions(CLI::App* cmd, TableArgs& t) {
    cmd->add_option("--by", t.by, "statistics by group: none, kind, generator or scenario")
        ->check(CLI::IsMember({"none", "kind", "generator", "scenario"}))
        ->capture_default_str();
    cmd->add_option("--csv", t.csv, "write one row per flight as CSV to FILE ('-': stdout)");
    cmd->add_option("--markdown", t.markdown,
                    "write the summary's tables as Markdown to FILE ('-': stdout)");
    // The limit is a percentage, not a fraction: 95 means 95 %, while 0.95 would pass the range
    // check as less than one percent.
    cmd->add_option("--fail-under", t.failUnder,
                    "exit 3 when the landing rate (of every group with --by) is below RATE %")
        ->check(CLI::Range(0.0, 100.0));
}

#ifndef _WIN32
// What batch and compare share: which flights, how many workers.
void AddPlanOptions(CLI::App* cmd, PlanArgs& p) {
    // Two spellings of one option. The delimiter splits "a,b" into two entries.
    cmd->add_option("--scenarios,--scenario", p.scenarios,
                    "built-in names or files, comma-separated")
        ->delimiter(',');
    cmd->add_option("--seeds", p.seeds,
                    "random scenarios from seeds and inclusive ranges, e.g. 3,8,12..20")
        ->check(SeedList());
    // The upper bound is the largest 32-bit unsigned value. excludes() looks the other option up
    // by name, so --seeds has to be added before this one.
    cmd->add_option("--seed", p.seed, "one random scenario: the same as --seeds N")
        ->check(CLI::Range(0ull, 4294967295ull))
        ->excludes("--seeds");
    cmd->add_option("--generator", p.generator,
                    "what the seeds generate: walk, hard, or one kind (see lander-sim --help)")
        ->check(CLI::Validator(CheckGeneratorName, "NAME"))
        ->capture_default_str();
    cmd->add_option("-j,--jobs", p.workers, "worker processes (default: number of cores)")
        ->check(CLI::Range(1u, 1024u));
    cmd->add_option("--time-limit", p.timeLimit, TIME_LIMIT_HELP)->check(TimeLimit());
    cmd->add_option("--failed-from", p.failedFrom,
                    "fly again the jobs whose records in FILE did not land or failed");
    // Real seconds, from a millisecond to a day, unlike --time-limit, which counts the scenario's
    // own time units.
    cmd->add_option("--wall-limit", p.wallLimit,
                    "seconds each flight may take before its worker is stopped")
        ->check(CLI::Range(0.001, 86400.0))
        ->capture_default_str();
    cmd->add_option("--progress", p.progressSeconds,
                    "a plain progress line on stderr every SECONDS, instead of the terminal's "
                    "live line (for logs)")
        ->check(CLI::Range(0.001, 86400.0));
    // Refers to --progress by name and so has to follow it.
    cmd->add_flag("--quiet", p.quiet, "print only errors and the final table")
        ->excludes("--progress");
    AddConditionOptions(cmd, p.conditions);
    // An option bound to a list would otherwise take the words after it as further values. This
    // way each --sweep takes one, and several sweeps repeat the flag.
    cmd->add_option("--sweep", p.sweeps,
                    "NAME=V1,V2,...: fly every flight at each value of the condition NAME "
                    "(several: every combination)")
        ->allow_extra_args(false);
}
#endif

}  // namespace

// CLI11 keeps references to the fields of `fly` and fills them while parsing, so `fly` must
// outlive the parse. capture_default_str() reads a field at once, so the defaults shown in the
// help must be in place before this call.
void AddFlyOptions(CLI::App& app, FlyArgs& fly) {
    app.add_option("--scenario", fly.scenario, "built-in scenario name or scenario JSON file")
        ->capture_default_str();
    app.add_option("--seed", fly.seed, "fly a random scenario generated from this seed")
        ->check(CLI::Range(0ull, 4294967295ull))
        ->excludes("--scenario");
    // Shares the batch's validator, so this check alone does not hold the list to one seed.
    app.add_option("--seeds", fly.seeds, "N or N..N: the same as --seed N (more: lander-sim batch)")
        ->check(SeedList())
        ->excludes("--scenario")
        ->excludes("--seed");
    // Needs --seed or --seeds: checked after parsing (main.cpp), as CLI11's
    // needs() cannot say "one of".
    app.add_option("--generator", fly.generator,
                   "what --seed generates: walk (the original rolling ground), hard (a kind of "
                   "terrain per seed), or one kind: flat, hills, cliffs, overhang, cave, mixed")
        ->check(CLI::Validator(CheckGeneratorName, "NAME"))
        ->capture_default_str();
    app.add_option("--plugin", fly.plugin,
                   "plug-in library to load (default: the one installed or built with lander-sim)");
    app.add_option("--json", fly.json, "write the flight report as JSON to FILE ('-': stdout)");
    app.add_option("--svg", fly.svg, "write a picture of the flight to FILE ('-': stdout)");
    // Negative steps are refused, which leaves a negative svgStep free to mean that no step was
    // asked for. RenderPicture reads it that way and then gives no warning.
    app.add_option("--svg-step", fly.svgStep,
                   "step whose overlay the picture shows (default: last plan step)")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--trace", fly.trace,
                   "write every step's inputs and outputs to FILE ('-': stdout)");
    app.add_option("--html", fly.html,
                   "write a page that replays the flight to FILE ('-': stdout)");
    // An empty group keeps an option out of the help. With this one, RenderPage returns no page
    // for a flight that landed.
    app.add_flag("--html-unless-landed", fly.htmlUnlessLanded)->group("");
    // A megabyte is 1e6 bytes here: FlyAndRender multiplies by that to get the page's budget.
    app.add_option("--html-budget", fly.htmlBudgetMb,
                   "the replay page's size at most, in MB: the plug-in's overlay is thinned to fit")
        ->check(CLI::Range(MIN_PAGE_BUDGET_MB, MAX_PAGE_BUDGET_MB))
        ->capture_default_str();
    // A batch's replay links back to its index; only a plain relative path
    // of a page is taken (the batch gives "../index.html").
    app.add_option("--html-index", fly.htmlIndex)
        ->group("")
        ->check(CLI::Validator(
            [](std::string& v) {
                // The character list has no colon, quote or space, and a leading slash is refused
                // separately, while "../index.html" passes. The size is tested before compare(),
                // because size() - 5 would wrap around on a shorter text; it also refuses a bare
                // ".html".
                const bool plain = !v.empty() && v[0] != '/' &&
                                   v.find_first_not_of(
                                       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"
                                       "OPQRSTUVWXYZ0123456789._/-") == std::string::npos &&
                                   v.size() > 5 && v.compare(v.size() - 5, 5, ".html") == 0;
                return plain ? std::string()
                             : "expected a relative path to a page, got '" + v + "'";
            },
            "PATH"));
    app.add_option("--time-limit", fly.timeLimit, TIME_LIMIT_HELP)->check(TimeLimit());
    app.add_flag("--list-scenarios", fly.listScenarios, "list the built-in scenarios");
    app.add_flag("--print-scenario", fly.printScenario, "print the scenario as JSON and exit");
    // Limits the real time of the child process that flies, whereas --time-limit changes a rule of
    // the scenario itself.
    app.add_option("--wall-limit", fly.wallLimit,
                   "seconds the plug-in may take for the whole flight before it is stopped")
        ->check(CLI::Range(0.001, 86400.0))
        ->capture_default_str();
    // Batch worker mode: the report as one JSON line on this file descriptor.
    app.add_option("--report-fd", fly.reportFd, "")->group("")->check(CLI::Range(3, 1023));
    // Also makes OptionsFor keep the trace, since OutputRuns is computed from it. The runs go into
    // the one-line report only, not into the file of --json.
    app.add_flag("--output-runs", fly.outputRuns, "add every step's output bytes to the report")
        ->group("");
    AddConditionOptions(&app, fly.conditions);
}

// The subcommand belongs to `app`; the pointer returned must not be deleted. `args` is filled
// during parsing and has to live until then.
CLI::App* AddSummarizeCommand(CLI::App& app, SummarizeArgs& args) {
    CLI::App* cmd = app.add_subcommand(
        "summarize", "merge the JSON lines of any number of batches into one summary");
    // Without dashes in its name this is a positional argument, and required() asks for at least
    // one file.
    cmd->add_option("files", args.files, "files written by batch --jsonl ('-': stdin)")->required();
    cmd->add_option("--json", args.json, "write the summary as JSON to FILE ('-': stdout)");
    AddTableOptions(cmd, args.tables);
    return cmd;
}

#ifndef _WIN32
// Adds what is particular to a batch around the two shared groups: AddPlanOptions for which
// flights to fly, AddTableOptions for the figures made of them.
CLI::App* AddBatchCommand(CLI::App& app, BatchArgs& batch) {
    CLI::App* cmd = app.add_subcommand("batch", "fly many scenarios in parallel worker processes");
    AddPlanOptions(cmd, batch.plan);
    cmd->add_option("--plugin", batch.plugin, "plug-in library to load");
    cmd->add_option("--json", batch.json, "write the summary as JSON to FILE ('-': stdout)");
    cmd->add_option("--jsonl", batch.jsonl,
                    "append one JSON line per flight to FILE as it finishes ('-': stdout)");
    // Its need for --jsonl is checked in BatchCommand, because a path of "-" must be refused too,
    // and needs() sees only whether the option was given.
    cmd->add_flag("--resume", batch.resume,
                  "skip the flights already in the --jsonl file, fly the rest");
    cmd->add_option("--html", batch.htmlDir,
                    "write DIR/index.html and replays of the flights that did not land");
    // needs() finds --html by name, so that option has to be added first. The same holds for
    // --html-budget.
    cmd->add_flag("--html-all", batch.htmlAll, "with --html: a replay of every flight")
        ->needs("--html");
    cmd->add_option("--html-budget", batch.htmlBudgetMb,
                    "with --html: each replay page's size at most, in MB")
        ->needs("--html")
        ->check(CLI::Range(MIN_PAGE_BUDGET_MB, MAX_PAGE_BUDGET_MB))
        ->capture_default_str();
    AddTableOptions(cmd, batch.tables);
    return cmd;
}

CLI::App* AddCompareCommand(CLI::App& app, CompareArgs& compare) {
    CLI::App* cmd = app.add_subcommand(
        "compare", "fly the same scenarios with two plug-ins and pair the flights");
    AddPlanOptions(cmd, compare.plan);
    // Kept in a variable so that --records can exclude it below. One plug-in satisfies the parser;
    // CompareCommand then asks for at least two.
    CLI::Option* plugins =
        cmd->add_option("--plugin", compare.plugins,
                        "the plug-in libraries: --plugin A --plugin B [--plugin C ...]")
            ->expected(1, 64);
    // Exactly two, because CompareCommand reads entries 0 and 1 without checking the count again.
    cmd->add_option("--records", compare.records,
                    "pair two batches' records (A.jsonl B.jsonl) by job instead of flying")
        ->expected(2)
        ->excludes(plugins);
    // Taken as plain text here. ReadLabels checks the form and refuses a side named twice.
    cmd->add_option("--label", compare.labels,
                    "a name for a side everywhere it is shown: --label A=NAME --label B=NAME");
    cmd->add_option("--json", compare.json, "write the comparison as JSON to FILE ('-': stdout)");
    // Records are appended as flights finish, and with --records nothing is flown.
    cmd->add_option("--jsonl", compare.jsonl,
                    "append one paired record per flight to FILE as it finishes ('-': stdout)")
        ->excludes("--records");
    cmd->add_flag("--resume", compare.resume,
                  "skip the flights already paired in the --jsonl file, fly the rest");
    AddTableOptions(cmd, compare.tables);
    return cmd;
}
#else
// Batch and compare start worker processes with POSIX calls and are not
// built here; asking for them gets a plain answer instead of a parse error.
CLI::App* AddBatchCommand(CLI::App& app, BatchArgs&) {
    // allow_extras() lets the usual batch options through unparsed, so that the command is reached
    // and BatchCommand can explain why it is not available.
    CLI::App* cmd = app.add_subcommand("batch", "not available in the Windows build");
    cmd->allow_extras();
    return cmd;
}

// Built like the batch one above: any arguments are accepted, and CompareCommand gives the answer.
CLI::App* AddCompareCommand(CLI::App& app, CompareArgs&) {
    CLI::App* cmd = app.add_subcommand("compare", "not available in the Windows build");
    cmd->allow_extras();
    return cmd;
}
#endif

}  // namespace sim::cli
