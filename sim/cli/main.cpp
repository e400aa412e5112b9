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

namespace {

using namespace sim::cli;

// The subcommands, for the steps after parsing.
struct Subcommands {
    CLI::App* batch;
    CLI::App* compare;
    CLI::App* summarize;
};

// An argument the parser collected but no command takes: named, in the
// order given, with a suggestion. False (reported) when there is one.
bool NoUnexpectedArguments(const CLI::App& app, const Subcommands& sub) {
    std::vector<const CLI::App*> parsed{&app};
    for (const CLI::App* command : {sub.summarize, sub.batch, sub.compare})
        if (command->parsed()) parsed.push_back(command);
#ifdef _WIN32
    // batch and compare answer with a plain message whatever they were given.
    if (sub.batch->parsed() || sub.compare->parsed()) parsed.pop_back();
#endif
    for (const CLI::App* command : parsed) {
        const std::string unexpected = UnexpectedArgumentError(*command);
        if (!unexpected.empty()) {
            ReportError(unexpected);
            return false;
        }
    }
    return true;
}

// Precedence when several are given: the listing, then the subcommands,
// then printing the scenario, then the flight.
int RunCommand(const CLI::App& app, const Subcommands& sub, FlyArgs& fly, const BatchArgs& batch,
               const CompareArgs& compare, const SummarizeArgs& summarize) {
    if (fly.listScenarios) return ListScenariosCommand();
    fly.haveSeed = app.count("--seed") > 0;
    if (!TakeSeedsAsSeed(fly)) return EXIT_BAD_INPUT;
    if (app.count("--generator") > 0 && !fly.haveSeed) {
        ReportError(
            "--generator requires --seed (or --seeds N..N): it picks what a seed generates");
        return EXIT_BAD_INPUT;
    }
    if (sub.batch->parsed()) return BatchCommand(batch);
    if (sub.compare->parsed()) return CompareCommand(compare);
    if (sub.summarize->parsed()) return SummarizeCommand(summarize);
    if (fly.printScenario) return PrintScenarioCommand(fly);
    return FlyCommand(fly);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lander-sim: flies the autopilot plug-in over a lander scenario and reports the outcome"};
    app.require_subcommand(0, 1);
    app.set_version_flag(
        "--version", [] { return sim::VersionText(); }, "print the version and exit");
    FlyArgs fly;
    AddFlyOptions(app, fly);
    BatchArgs batch;
    CompareArgs compare;
    SummarizeArgs summarize;
    const Subcommands sub{AddBatchCommand(app, batch), AddCompareCommand(app, compare),
                          AddSummarizeCommand(app, summarize)};

    // Every usage error, a wrong flag included, exits with 2 like any other
    // bad input; --help and --version with 0.
    // Unknown arguments are collected rather than refused by the parser, so
    // the first of them can be named, in the order given, with a suggestion.
    app.allow_extras();
    for (CLI::App* command : {sub.batch, sub.compare, sub.summarize}) command->allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line, like every other error of lander-sim.
        const bool inSubcommand =
            sub.batch->parsed() || sub.compare->parsed() || sub.summarize->parsed();
        ReportError(UsageErrorText(e.what(), inSubcommand));
        return EXIT_BAD_INPUT;
    }
    if (!NoUnexpectedArguments(app, sub)) return EXIT_BAD_INPUT;
    try {
        return RunCommand(app, sub, fly, batch, compare, summarize);
    } catch (const std::exception& e) {
        // Every error a command expects is answered inside it; this only
        // makes sure that nothing else ends in an abort either.
        ReportError(std::string("unexpected failure: ") + e.what());
        return 1;
    }
}
