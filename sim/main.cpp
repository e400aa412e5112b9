// lander-sim: flies the autopilot plug-in over a scenario and reports what
// happened; `lander-sim batch` flies many. This file only parses the command
// line and picks the command; each command lives in its own command_*.cpp.
#include <CLI/CLI.hpp>
#include <exception>
#include <string>

#include "commands.h"

int main(int argc, char** argv) {
    using namespace sim::cli;
    CLI::App app{
        "lander-sim: flies the autopilot plug-in over a lander scenario and reports the outcome"};
    app.require_subcommand(0, 1);
    FlyArgs fly;
    AddFlyOptions(app, fly);
    BatchArgs batch;
    CLI::App* batchCmd = AddBatchCommand(app, batch);

    CLI11_PARSE(app, argc, argv);

    // Precedence when several are given: the listing, then batch, then
    // printing the scenario, then the flight. Every error a command expects
    // is answered inside it; this catch only makes sure that nothing else
    // ends in an abort either.
    try {
        if (fly.listScenarios) return ListScenariosCommand();
        fly.haveSeed = app.count("--seed") > 0;
        if (batchCmd->parsed()) return BatchCommand(batch);
        if (fly.printScenario) return PrintScenarioCommand(fly);
        return FlyCommand(fly);
    } catch (const std::exception& e) {
        ReportError(std::string("unexpected failure: ") + e.what());
        return 1;
    }
}
