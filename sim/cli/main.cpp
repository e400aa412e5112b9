// lander-sim: flies the autopilot plug-in over a scenario and reports what
// happened; `batch` flies many, `compare` two plug-ins side by side,
// `summarize` merges batches' records. This file only parses the command
// line and picks the command; each command lives in its own command_*.cpp.
#include <CLI/CLI.hpp>
#include <exception>
#include <string>
#include <vector>

#include "base/identity.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
    using namespace sim::cli;
    CLI::App app{
        "lander-sim: flies the autopilot plug-in over a lander scenario and reports the outcome"};
    app.require_subcommand(0, 1);
    app.set_version_flag(
        "--version", [] { return sim::VersionText(); }, "print the version and exit");
    FlyArgs fly;
    AddFlyOptions(app, fly);
    BatchArgs batch;
    CLI::App* batchCmd = AddBatchCommand(app, batch);
    CompareArgs compare;
    CLI::App* compareCmd = AddCompareCommand(app, compare);
    SummarizeArgs summarize;
    CLI::App* summarizeCmd = AddSummarizeCommand(app, summarize);

    // Every usage error, a wrong flag included, exits with 2 like any other
    // bad input; --help and --version with 0.
    // Unknown arguments are collected rather than refused by the parser, so
    // the first of them can be named, in the order given, with a suggestion.
    app.allow_extras();
    for (CLI::App* sub : {batchCmd, compareCmd, summarizeCmd}) sub->allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line, like every other error of lander-sim.
        const bool inSubcommand =
            batchCmd->parsed() || compareCmd->parsed() || summarizeCmd->parsed();
        ReportError(UsageErrorText(e.what(), inSubcommand));
        return EXIT_BAD_INPUT;
    }
    std::vector<const CLI::App*> parsed{&app};
    for (const CLI::App* sub : {summarizeCmd, batchCmd, compareCmd})
        if (sub->parsed()) parsed.push_back(sub);
#ifdef _WIN32
    // batch and compare answer with a plain message whatever they were given.
    if (batchCmd->parsed() || compareCmd->parsed()) parsed.pop_back();
#endif
    for (const CLI::App* command : parsed) {
        const std::string unexpected = UnexpectedArgumentError(*command);
        if (!unexpected.empty()) {
            ReportError(unexpected);
            return EXIT_BAD_INPUT;
        }
    }

    // Precedence when several are given: the listing, then the subcommands,
    // then printing the scenario, then the flight.
    try {
        if (fly.listScenarios) return ListScenariosCommand();
        fly.haveSeed = app.count("--seed") > 0;
        if (!TakeSeedsAsSeed(fly)) return EXIT_BAD_INPUT;
        if (app.count("--generator") > 0 && !fly.haveSeed) {
            ReportError(
                "--generator requires --seed (or --seeds N..N): it picks what a seed generates");
            return EXIT_BAD_INPUT;
        }
        if (batchCmd->parsed()) return BatchCommand(batch);
        if (compareCmd->parsed()) return CompareCommand(compare);
        if (summarizeCmd->parsed()) return SummarizeCommand(summarize);
        if (fly.printScenario) return PrintScenarioCommand(fly);
        return FlyCommand(fly);
    } catch (const std::exception& e) {
        // Every error a command expects is answered inside it; this only
        // makes sure that nothing else ends in an abort either.
        ReportError(std::string("unexpected failure: ") + e.what());
        return 1;
    }
}
