// The command line's options in one place, so the single flight, the
// scenario listing and batch agree on names, ranges and help texts.
#include <CLI/CLI.hpp>
#include <limits>

#include "commands.h"

namespace sim::cli {

namespace {

// Enough for any statistics; more would only exhaust memory listing the jobs.
constexpr unsigned long long MAX_BATCH_SEEDS = 1000000;

}  // namespace

// Reads an inclusive range such as "12..20" into 12 and 20. Text without "..", or with nothing
// before or after it, is refused before the outputs are touched; a range refused by the last check
// has already set both.
bool ParseSeedRange(const std::string& text, unsigned long long* a, unsigned long long* b) {
    const auto dots = text.find("..");
    if (dots == std::string::npos || dots == 0 || dots + 2 >= text.size()) return false;
    // Only the two characters at `dots` are exempt from the digit test, so "1...5" fails on its
    // third dot, and signs and spaces fail too.
    for (size_t i = 0; i < text.size(); ++i)
        if ((i < dots || i >= dots + 2) && (text[i] < '0' || text[i] > '9')) return false;
    // Ten digits are enough for 4294967295, and any ten-digit number fits in 64 bits, so stoull
    // below cannot throw for overflow.
    if (dots > 10 || text.size() - dots - 2 > 10) return false;
    *a = std::stoull(text.substr(0, dots));
    *b = std::stoull(text.substr(dots + 2));
    // The order test comes first so that the subtraction cannot wrap. Both ends count, hence the
    // strict comparison: 0..999999 is exactly 1000000 seeds and passes, 0..1000000 is one too
    // many.
    return *a <= *b && *b <= 0xFFFFFFFFull && *b - *a < MAX_BATCH_SEEDS;
}

// The parser writes straight into `fly`, which must therefore outlive the parse. RunCommand looks
// up "--seed" and "--generator" by name, so renaming either here means changing it there.
void AddFlyOptions(CLI::App& app, FlyArgs& fly) {
    app.add_option("--scenario", fly.scenario, "built-in scenario name or scenario JSON file")
        ->capture_default_str();
    // The range matters beyond the message: ResolveScenario narrows the seed to 32 bits.
    // excludes() looks its option up at once, so --scenario has to be added before this.
    app.add_option("--seed", fly.seed, "fly a random scenario generated from this seed")
        ->check(CLI::Range(0ull, 4294967295ull))
        ->excludes("--scenario");
    // needs() also looks up its option by name immediately, so this must stay after --seed.
    app.add_option("--generator", fly.generator,
                   "what --seed generates: walk (the original rolling ground), hard (a kind of "
                   "terrain per seed), or one kind: flat, hills, cliffs, overhang, cave, mixed")
        ->check(CLI::Validator(CheckGeneratorName, "NAME"))
        ->needs("--seed")
        ->capture_default_str();
    app.add_option("--plugin", fly.plugin,
                   "plug-in library to load (default: the one this build made)");
    app.add_option("--json", fly.json, "write the flight report as JSON to FILE ('-': stdout)");
    app.add_option("--svg", fly.svg, "write a picture of the flight to FILE");
    // Negative steps are refused, which keeps the default of -1 free to mean that no step was
    // asked for.
    app.add_option("--svg-step", fly.svgStep,
                   "step whose overlay the picture shows (default: last plan step)")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--trace", fly.trace, "write every step's inputs and outputs to FILE");
    app.add_option("--html", fly.html, "write a page that replays the flight to FILE");
    // The empty group hides the flag from --help. FlyCommand looks at it only when it prints the
    // one-line report.
    app.add_flag("--html-unless-landed", fly.htmlUnlessLanded)->group("");
    app.add_flag("--list-scenarios", fly.listScenarios, "list the built-in scenarios");
    app.add_flag("--print-scenario", fly.printScenario, "print the scenario as JSON and exit");
    app.add_option("--wall-limit", fly.wallLimit,
                   "seconds the plug-in may take for the whole flight before it is stopped")
        ->check(CLI::Range(0.001, 86400.0))
        ->capture_default_str();
    // Batch worker mode: the report as one JSON line on this file descriptor.
    app.add_option("--report-fd", fly.reportFd, "")->group("")->check(CLI::Range(3, 1023));
}

#ifndef _WIN32
// The returned pointer belongs to `app`; main keeps it to ask after parsing whether batch was
// chosen.
CLI::App* AddBatchCommand(CLI::App& app, BatchArgs& batch) {
    CLI::App* cmd = app.add_subcommand("batch", "fly many scenarios in parallel worker processes");
    cmd->add_option("--scenarios", batch.scenarios, "built-in names or files")->delimiter(',');
    cmd->add_option("--seeds", batch.seeds, "random scenarios from seeds A..B (inclusive)")
        ->check(CLI::Validator(
            [](std::string& v) {
                // The parsed numbers are dropped: this only accepts or refuses the text, and the
                // command parses the stored string again, relying on this check.
                unsigned long long a, b;
                return ParseSeedRange(v, &a, &b)
                           ? std::string()
                           : "expected A..B with 0 <= A <= B < 2^32 and at most " +
                                 std::to_string(MAX_BATCH_SEEDS) + " seeds, got '" + v + "'";
            },
            "A..B"));
    cmd->add_option("--generator", batch.generator,
                    "what --seeds generates: walk, hard, or one kind (see lander-sim --help)")
        ->check(CLI::Validator(CheckGeneratorName, "NAME"))
        ->capture_default_str();
    // Zero cannot be given, because the command reads a worker count of 0 as a request for one per
    // CPU.
    cmd->add_option("-j,--jobs", batch.workers, "worker processes (default: number of cores)")
        ->check(CLI::Range(1u, 1024u));
    cmd->add_option("--plugin", batch.plugin, "plug-in library to load");
    cmd->add_option("--json", batch.json,
                    "write the summary and every flight as JSON to FILE ('-': stdout)");
    cmd->add_option("--wall-limit", batch.wallLimit,
                    "seconds each flight may take before its worker is stopped")
        ->check(CLI::Range(0.001, 86400.0))
        ->capture_default_str();
    cmd->add_option("--html", batch.htmlDir,
                    "write DIR/index.html and replays of the flights that did not land");
    cmd->add_flag("--html-all", batch.htmlAll, "with --html: a replay of every flight")
        ->needs("--html");
    return cmd;
}
#else
CLI::App* AddBatchCommand(CLI::App& app, BatchArgs&) {
    // Batch mode starts worker processes with POSIX calls and is not built
    // here; asking for it gets a plain answer instead of a parse error.
    CLI::App* cmd = app.add_subcommand("batch", "not available in the Windows build");
    // Without this, options such as --seeds, which the stub does not define, would fail in the
    // parser before BatchCommand could give its answer.
    cmd->allow_extras();
    return cmd;
}
#endif

}  // namespace sim::cli
