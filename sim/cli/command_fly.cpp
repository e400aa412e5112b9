// `lander-sim [--scenario X | --seed N]`: one flight, its summary, and the
// report, picture and trace the user asked for.
//
// The plug-in is untrusted code: it is loaded and flown in a child process
// (see isolation.h), which renders every requested output into memory and
// hands them back. Only a whole answer from a child that ended normally
// counts as a flight; then all outputs are written or none.
#include <iostream>
#include <sstream>

#include "base/identity.h"
#include "base/output_files.h"
#include "base/text_safety.h"
#include "cli/commands.h"
#include "evaluation/compare.h"
#include "flight/flight.h"
#include "flight/plugin_loader.h"
#include "flight/record.h"
#include "process/isolation.h"
#include "render/render_html.h"
#include "render/render_svg.h"
#include "render/report.h"
#include "scenarios/scenario_identity.h"

#ifndef _WIN32
#include <unistd.h>

#include "process/child_process.h"
#endif

namespace sim::cli {

namespace {

// The child's answer, field by field (PackFields).
enum AnswerField {
    STATUS,
    MESSAGE,
    SUMMARY,
    REPORT,
    REPORT_LINE,
    SVG,
    TRACE,
    HTML,
    HTML_PROBLEM,  // why the replay page was not made
    FIELD_COUNT
};
constexpr const char* FLOWN = "flown";
constexpr const char* REFUSED = "refused";

// In the child: load, fly, and render every output the user asked for.
std::string FlyAndRender(const FlyArgs& a, const Scenario& scenario, const std::string& pluginPath,
                         const PluginIdentity* identity, FlightProgress& progress) {
    std::vector<std::string> answer(FIELD_COUNT);
    progress.call = FlightProgress::LOAD;
    std::unique_ptr<Plugin> plugin;
    try {
        plugin = std::make_unique<Plugin>(pluginPath);
    } catch (const PluginError& e) {
        answer[STATUS] = REFUSED;
        answer[MESSAGE] = e.what();
        return PackFields(answer);
    }
    FlightOptions options;
    options.overlayStep = a.svgStep;
    options.keepTrace = !a.trace.empty() || a.outputRuns;
    options.keepPath = !a.svg.empty();
    options.keepOverlay = !a.svg.empty();
    options.progress = &progress;
    options.flightName = FlightName(a);
    const size_t pageBudget = static_cast<size_t>(a.htmlBudgetMb * 1e6);
    ReplayRecorder replay = RecorderForPage(pageBudget);
    if (!a.html.empty()) RecordForReplay(options, replay);
    const FlightResult result = Fly(*plugin, scenario, options);
    // From here on only the host's own code runs: a fault is ours.
    progress.call = FlightProgress::HOST_REPORT;
    const long long seed = a.haveSeed ? static_cast<long long>(a.seed) : -1;
    nlohmann::json report = FlightReportJson(result, scenario, seed);
    AddScenarioIdentity(report, scenario, a.haveSeed, a.generator, static_cast<uint32_t>(a.seed));
    // Who flew it; a batch adds this to its records itself, once for all.
    if (identity) AddIdentity(report, *identity);

    answer[STATUS] = FLOWN;
    answer[SUMMARY] = FlightSummaryText(result, scenario);
    nlohmann::json line = report;
    if (a.outputRuns) line["output_runs"] = OutputRuns(result.trace);  // for compare
    answer[REPORT_LINE] = line.dump() + "\n";
    if (!a.json.empty()) answer[REPORT] = report.dump(2) + "\n";
    if (!a.svg.empty()) {
        progress.call = FlightProgress::HOST_PICTURE;
        if (a.svgStep >= 0 && result.overlay.step != a.svgStep)
            answer[MESSAGE] = "lander-sim: warning: the flight has no step " +
                              std::to_string(a.svgStep) +
                              "; the picture shows the last plan step instead\n";
        answer[SVG] = RenderFlightSvg(scenario, result);
    }
    if (!a.trace.empty()) {
        progress.call = FlightProgress::HOST_TRACE;
        std::ostringstream trace;
        WriteTrace(trace, scenario.name, result.aiName, result.trace);
        answer[TRACE] = trace.str();
    }
    // A batch worker keeps the replay only of a flight that did not land.
    if (!a.html.empty() && !(a.htmlUnlessLanded && result.outcome == Outcome::Landed)) {
        progress.call = FlightProgress::HOST_PAGE;
        answer[HTML] = ReplayPage(scenario, result, replay, report, a.htmlIndex, pageBudget,
                                  &answer[HTML_PROBLEM]);
    }
    return PackFields(answer);
}

// A batch worker's answer on its report channel: one JSON line.
void SendReport(int fd, const std::string& line) {
#ifndef _WIN32
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<size_t>(n);
    }
#else
    (void)fd;
    (void)line;
#endif
}

// A worker's failed flight, reported rather than printed: the batch prints
// the line and lists the flight among the errors. Returns the worker's exit
// status, 0: it has reported.
int SendError(int fd, const std::string& message, const std::string& cause, long long step) {
    nlohmann::json error = {{"error", ValidUtf8(message)}, {"cause", cause}};
    error["step"] = step >= 0 ? nlohmann::json(step) : nlohmann::json(nullptr);
    SendReport(fd, error.dump() + "\n");
    return 0;
}

}  // namespace

int FlyCommand(const FlyArgs& a) {
    const bool worker = a.reportFd >= 0;
#ifndef _WIN32
    // A batch worker must not outlive the batch that started it.
    if (worker && !DieWithParent(getppid())) return 1;
#endif
    Scenario scenario;
    try {
        scenario = ResolveScenario(a.scenario, a.haveSeed, a.seed, a.generator);
    } catch (const ScenarioError& e) {
        if (worker) return SendError(a.reportFd, e.what(), "bad_input", -1);
        ReportError(e.what());
        return EXIT_BAD_INPUT;
    }
    if (a.timeLimit > 0) {
        scenario.rules.timeLimit = a.timeLimit;
        try {
            ValidateRules(scenario.rules, scenario.name, "--time-limit");
        } catch (const ScenarioError& e) {
            if (worker) return SendError(a.reportFd, e.what(), "bad_input", -1);
            ReportError(e.what());
            return EXIT_BAD_INPUT;
        }
    }
    scenario.conditions = ApplyOverrides(scenario.conditions, a.conditions);
    if (!AtMostOneOnStdout(
            {{"--json", &a.json}, {"--svg", &a.svg}, {"--trace", &a.trace}, {"--html", &a.html}}))
        return EXIT_BAD_INPUT;
    std::string error;
    // Every output is checked before the flight, so a wrong path costs no
    // flight (a batch checked its workers' folder itself).
    if (!CheckDistinctOutputs({a.json, a.svg, a.trace, a.html}, &error) ||
        (!worker && !CheckOutputPaths({a.json, a.svg, a.trace, a.html}, &error))) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    const std::string pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    // Hashing the file runs none of its code, so it happens here.
    PluginIdentity identity;
    if (!worker && !IdentifyPlugin(pluginPath, &identity, &error)) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }

    const IsolatedRun run = RunIsolated(
        [&](FlightProgress& progress) {
            return FlyAndRender(a, scenario, pluginPath, worker ? nullptr : &identity, progress);
        },
        a.wallLimit);
#ifndef _WIN32
    if (run.stopSignal) DieOfStopSignal(run.stopSignal);
#endif
    std::vector<std::string> answer;
    if (!run.completed) {
        const std::string message = FailureMessage(run, pluginPath, "scenario " + scenario.name);
        if (worker) return SendError(a.reportFd, message, run.kind, run.step);
        if (!run.internal) {
            ReportError(message);
            return EXIT_BAD_INPUT;
        }
        std::cerr << "lander-sim: " << EscapeControls(message) << "\n";
        return EXIT_INTERNAL;
    }
    if (!UnpackFields(run.answer, &answer) || answer.size() != FIELD_COUNT) {
        ReportError(pluginPath + ": the flight process gave a malformed answer");
        return 1;
    }
    if (answer[STATUS] == REFUSED) {
        if (worker) return SendError(a.reportFd, answer[MESSAGE], "bad_input", -1);
        ReportError(answer[MESSAGE]);
        return EXIT_BAD_INPUT;
    }
    if (!answer[HTML_PROBLEM].empty()) {
        ReportError(a.html + ": " + answer[HTML_PROBLEM] + (worker ? "" : " (no output written)"));
        if (!worker) return 1;
    }
    if (worker) {
        // The worker's own replay page, as the batch asked; the report goes
        // back either way.
        if (!answer[HTML].empty() && !WriteOutputs({{a.html, answer[HTML]}}, &error))
            ReportError(error);
        SendReport(a.reportFd, answer[REPORT_LINE]);
        return 0;
    }

    // With an output on stdout, the human-readable lines go to stderr.
    const bool stdoutTaken = a.json == "-" || a.svg == "-" || a.trace == "-" || a.html == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    info << answer[SUMMARY];
    std::cerr << answer[MESSAGE];
    std::vector<OutputFile> files;
    std::vector<std::pair<const char*, std::string>> written;
    auto add = [&](const std::string& path, const std::string& contents, const char* what) {
        if (path.empty() || path == "-") return;
        files.push_back({path, contents});
        written.push_back({what, path});
    };
    add(a.json, answer[REPORT], "report");
    add(a.svg, answer[SVG], "picture");
    add(a.html, answer[HTML], "replay");
    add(a.trace, answer[TRACE], "trace");
    if (!WriteOutputs(files, &error)) {
        ReportError(error + " (no output written)");
        return 1;
    }
    if (a.json == "-") std::cout << answer[REPORT];
    if (a.svg == "-") std::cout << answer[SVG];
    if (a.html == "-") std::cout << answer[HTML];
    if (a.trace == "-") std::cout << answer[TRACE];
    for (const auto& w : written)
        info << w.first << std::string(13 - std::string(w.first).size(), ' ')
             << EscapeControls(w.second) << "\n";
    return 0;
}

}  // namespace sim::cli
