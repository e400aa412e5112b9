// `lander-sim [--scenario X | --seed N]`: one flight, its summary, and the
// report, picture and trace the user asked for.
#include <iostream>
#include <memory>
#include <sstream>

#include "commands.h"
#include "flight.h"
#include "platform.h"
#include "plugin_loader.h"
#include "record.h"
#include "render_html.h"
#include "render_svg.h"
#include "report.h"

namespace sim::cli {

// The exit status tells whether the command worked, not how the flight ended: 2 for a bad scenario
// or plug-in, 1 when an output could not be written, and 0 otherwise, even for a flight that did
// not land.
int FlyCommand(const FlyArgs& a) {
    Scenario scenario;
    try {
        scenario = ResolveScenario(a.scenario, a.haveSeed, a.seed, a.generator);
    } catch (const ScenarioError& e) {
        ReportError(e.what());
        return EXIT_BAD_INPUT;
    }
    const std::string pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    std::unique_ptr<Plugin> plugin;
    try {
        plugin = std::make_unique<Plugin>(pluginPath);
    } catch (const PluginError& e) {
        ReportError(e.what());
        return EXIT_BAD_INPUT;
    }

    FlightOptions options;
    options.overlayStep = a.svgStep;
    // These switches must be set before Fly runs, since the writers below take the trace, path and
    // overlay from its result.
    options.keepTrace = !a.trace.empty();
    options.keepPath = !a.svg.empty();
    options.keepOverlay = !a.svg.empty();
    // Declared at function level because it is handed over before the flight and read again by
    // ReplayPage after it.
    ReplayRecorder replay;
    if (!a.html.empty()) RecordForReplay(options, replay);
    const FlightResult result = Fly(*plugin, scenario, options);
    // -1 stands for a flight without a seed. Seeds are below 2^32, so the cast keeps their value.
    const long long seed = a.haveSeed ? static_cast<long long>(a.seed) : -1;
    const nlohmann::json report = FlightReportJson(result, scenario, seed);

    if (a.reportLine) {
        if (!a.html.empty() && !(a.htmlUnlessLanded && result.outcome == Outcome::Landed)) {
            std::string error;
            // The replay goes first: if it cannot be written, the status is 1 and no report line
            // is printed.
            if (!WriteFileAtomically(a.html, ReplayPage(scenario, result, replay, report), &error)) {
                ReportError(error);
                return 1;
            }
        }
        std::cout << report.dump() << "\n";
        return 0;
    }
    // With the report on stdout, the human-readable lines go to stderr.
    std::ostream& info = a.json == "-" ? std::cerr : std::cout;
    info << FlightSummaryText(result, scenario);

    // Outputs are written only now that the flight is complete, each in one
    // piece through a temporary file.
    std::string error;
    // An unset path counts as success, so callers need no check of their own. A failure is
    // reported here and returned, which lets the remaining outputs still be tried.
    auto write = [&](const std::string& path, const std::string& contents, const char* what) {
        if (path.empty()) return true;
        if (path == "-") {
            std::cout << contents;
            return true;
        }
        if (!WriteFileAtomically(path, contents, &error)) {
            ReportError(error);
            return false;
        }
        // Pads the label to 13 columns: "report" has 6 letters and gets 7 spaces. A label longer
        // than 13 would wrap the unsigned subtraction.
        info << what << std::string(13 - std::string(what).size(), ' ') << path << "\n";
        return true;
    };
    bool ok = write(a.json, report.dump(2) + "\n", "report");
    if (!a.svg.empty()) {
        if (a.svgStep >= 0 && result.overlay.step != a.svgStep)
            std::cerr << "lander-sim: warning: the flight has no step " << a.svgStep
                      << "; the picture shows the last plan step instead\n";
        // The write stands left of && so that it runs even when an earlier output failed; the
        // other way round it would be skipped.
        ok = write(a.svg, RenderFlightSvg(scenario, result), "picture") && ok;
    }
    if (!a.html.empty())
        ok = write(a.html, ReplayPage(scenario, result, replay, report), "replay") && ok;
    if (!a.trace.empty()) {
        std::ostringstream trace;
        WriteTrace(trace, scenario.name, result.aiName, result.trace);
        ok = write(a.trace, trace.str(), "trace") && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace sim::cli
