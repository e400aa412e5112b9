// `lander-sim [--scenario X | --seed N]`: one flight, its summary, and the
// report, picture and trace the user asked for.
//
// The plug-in is untrusted code: it is loaded and flown in a child process
// (see isolation.h), which renders every requested output into memory and
// hands them back. Only a whole answer from a child that ended normally
// counts as a flight; then all outputs are written or none.
#include <algorithm>
#include <iostream>
#include <sstream>

#include "base/fd_io.h"
#include "base/identity.h"
#include "base/output_files.h"
#include "base/text_safety.h"
#include "cli/commands.h"
#include "evaluation/batch_record.h"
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
using Answer = std::vector<std::string>;
constexpr const char* FLOWN = "flown";
constexpr const char* REFUSED = "refused";

// What the child holds when it renders the outputs.
struct Flown {
    const FlyArgs& args;
    const Scenario& scenario;
    const FlightResult& result;
    const nlohmann::json& report;
    ReplayRecorder& replay;  // the page reads it as it is made
    size_t pageBudget;
};

// Each renders one output for the child's answer; a warning or a reason for
// making nothing goes into the answer's fields for them.
std::string RenderReport(const Flown& f, FlightProgress&, Answer&) {
    return f.report.dump(2) + "\n";
}

std::string RenderPicture(const Flown& f, FlightProgress& progress, Answer& answer) {
    progress.call = FlightProgress::HOST_PICTURE;
    if (f.args.svgStep >= 0 && f.result.overlay.step != f.args.svgStep)
        answer[MESSAGE] = "lander-sim: warning: the flight has no step " +
                          std::to_string(f.args.svgStep) +
                          "; the picture shows the last plan step instead\n";
    return RenderFlightSvg(f.scenario, f.result);
}

std::string RenderTrace(const Flown& f, FlightProgress& progress, Answer&) {
    progress.call = FlightProgress::HOST_TRACE;
    std::ostringstream trace;
    WriteTrace(trace, f.scenario.name, f.result.aiName, f.result.trace);
    return trace.str();
}

std::string RenderPage(const Flown& f, FlightProgress& progress, Answer& answer) {
    // A batch worker keeps the replay only of a flight that did not land.
    if (f.args.htmlUnlessLanded && f.result.outcome == Outcome::Landed) return "";
    progress.call = FlightProgress::HOST_PAGE;
    return ReplayPage(f.scenario, f.result, f.replay, f.report, f.args.htmlIndex, f.pageBudget,
                      &answer[HTML_PROBLEM]);
}

// The output files of a flight. They are checked and rendered in this
// order (the order of --help); written and listed in `writeOrder`.
struct FlyOutput {
    const char* option;
    const char* listedAs;  // the word before its path in the list of files written
    std::string FlyArgs::*path;
    AnswerField field;  // where the child's answer holds its contents
    std::string (*render)(const Flown&, FlightProgress&, Answer&);
    int writeOrder;
};

const FlyOutput FLY_OUTPUTS[] = {
    {"--json", "report", &FlyArgs::json, REPORT, RenderReport, 0},
    {"--svg", "picture", &FlyArgs::svg, SVG, RenderPicture, 1},
    {"--trace", "trace", &FlyArgs::trace, TRACE, RenderTrace, 3},
    {"--html", "replay", &FlyArgs::html, HTML, RenderPage, 2},
};

std::vector<std::string> OutputPaths(const FlyArgs& a) {
    std::vector<std::string> paths;
    for (const FlyOutput& o : FLY_OUTPUTS) paths.push_back(a.*o.path);
    return paths;
}

std::vector<const FlyOutput*> OutputsInWriteOrder() {
    std::vector<const FlyOutput*> outputs;
    for (const FlyOutput& o : FLY_OUTPUTS) outputs.push_back(&o);
    std::sort(outputs.begin(), outputs.end(),
              [](const FlyOutput* x, const FlyOutput* y) { return x->writeOrder < y->writeOrder; });
    return outputs;
}

FlightOptions OptionsFor(const FlyArgs& a, FlightProgress& progress) {
    FlightOptions options;
    options.overlayStep = a.svgStep;
    options.keepTrace = !a.trace.empty() || a.outputRuns;
    options.keepPath = !a.svg.empty();
    options.keepOverlay = !a.svg.empty();
    options.progress = &progress;
    options.flightName = FlightName(a);
    return options;
}

// In the child: load, fly, and render every output the user asked for.
std::string FlyAndRender(const FlyArgs& a, const Scenario& scenario, const std::string& pluginPath,
                         const PluginIdentity* identity, FlightProgress& progress) {
    Answer answer(FIELD_COUNT);
    progress.call = FlightProgress::LOAD;
    std::unique_ptr<Plugin> plugin;
    try {
        plugin = std::make_unique<Plugin>(pluginPath);
    } catch (const PluginError& e) {
        answer[STATUS] = REFUSED;
        answer[MESSAGE] = e.what();
        return PackFields(answer);
    }
    FlightOptions options = OptionsFor(a, progress);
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
    const Flown flown{a, scenario, result, report, replay, pageBudget};
    for (const FlyOutput& o : FLY_OUTPUTS)
        if (!(a.*o.path).empty()) answer[o.field] = o.render(flown, progress, answer);
    return PackFields(answer);
}

// A batch worker's answer on its report channel: one JSON line.
void SendReport(int fd, const std::string& line) {
#ifndef _WIN32
    WriteAll(fd, line);
#else
    (void)fd;
    (void)line;
#endif
}

// A worker's failed flight, reported rather than printed: the batch prints
// the line and lists the flight among the errors. Returns the worker's exit
// status, 0: it has reported.
int SendError(int fd, const std::string& message, const std::string& cause, long long step) {
    SendReport(fd, ErrorReportJson(ValidUtf8(message), cause, step).dump() + "\n");
    return 0;
}

// Input the user can fix: reported on stderr, or by a batch worker to its
// batch. Returns the exit status.
int BadInput(const FlyArgs& a, const std::string& message) {
    if (a.reportFd >= 0) return SendError(a.reportFd, message, "bad_input", -1);
    ReportError(message);
    return EXIT_BAD_INPUT;
}

// The scenario the flight flies, with the command line's time limit and
// conditions; false (with the message) when it is bad.
bool FlightScenario(const FlyArgs& a, Scenario* scenario, std::string* error) {
    try {
        *scenario = ResolveScenario(a.scenario, a.haveSeed, a.seed, a.generator);
        if (a.timeLimit > 0) {
            scenario->rules.timeLimit = a.timeLimit;
            ValidateRules(scenario->rules, scenario->name, "--time-limit");
        }
    } catch (const ScenarioError& e) {
        *error = e.what();
        return false;
    }
    scenario->conditions = ApplyOverrides(scenario->conditions, a.conditions);
    return true;
}

// Every output is checked before the flight, so a wrong path costs no
// flight (a batch checked its workers' folder itself). False (reported)
// when one cannot be written.
bool CheckOutputs(const FlyArgs& a, bool worker) {
    std::vector<NamedOutput> options;
    for (const FlyOutput& o : FLY_OUTPUTS) options.push_back({o.option, &(a.*o.path)});
    if (!AtMostOneOnStdout(options)) return false;
    const std::vector<std::string> paths = OutputPaths(a);
    std::string error;
    if (!CheckDistinctOutputs(paths, &error) || (!worker && !CheckOutputPaths(paths, &error))) {
        ReportError(error);
        return false;
    }
    return true;
}

// A flight that did not complete: the plug-in's fault, or ours.
int ReportFailedRun(const FlyArgs& a, const IsolatedRun& run, const std::string& pluginPath,
                    const Scenario& scenario) {
    const std::string message = FailureMessage(run, pluginPath, "scenario " + scenario.name);
    if (a.reportFd >= 0) return SendError(a.reportFd, message, run.kind, run.step);
    if (!run.internal) {
        ReportError(message);
        return EXIT_BAD_INPUT;
    }
    std::cerr << "lander-sim: " << EscapeControls(message) << "\n";
    return EXIT_INTERNAL;
}

// A batch worker's outputs: its own replay page, as the batch asked, and
// the report, which goes back either way.
int SendWorkerAnswer(const FlyArgs& a, const Answer& answer) {
    std::string error;
    if (!answer[HTML].empty() && !WriteOutputs({{a.html, answer[HTML]}}, &error))
        ReportError(error);
    SendReport(a.reportFd, answer[REPORT_LINE]);
    return 0;
}

// The summary, every output asked for (all of them or none), and the list
// of the files written.
int WriteAnswer(const FlyArgs& a, const Answer& answer) {
    const FlyOutput* onStdout = nullptr;
    for (const FlyOutput& o : FLY_OUTPUTS)
        if (a.*o.path == "-") onStdout = &o;
    // With an output on stdout, the human-readable lines go to stderr.
    std::ostream& info = onStdout ? std::cerr : std::cout;
    info << answer[SUMMARY];
    std::cerr << answer[MESSAGE];
    std::vector<OutputFile> files;
    std::vector<const FlyOutput*> written;
    for (const FlyOutput* o : OutputsInWriteOrder()) {
        const std::string& path = a.*o->path;
        if (path.empty() || path == "-") continue;
        files.push_back({path, answer[o->field]});
        written.push_back(o);
    }
    std::string error;
    if (!WriteOutputs(files, &error)) {
        ReportError(error + " (no output written)");
        return 1;
    }
    if (onStdout) std::cout << answer[onStdout->field];
    for (const FlyOutput* o : written)
        info << o->listedAs << std::string(13 - std::string(o->listedAs).size(), ' ')
             << EscapeControls(a.*o->path) << "\n";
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
    std::string error;
    if (!FlightScenario(a, &scenario, &error)) return BadInput(a, error);
    if (!CheckOutputs(a, worker)) return EXIT_BAD_INPUT;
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
    if (!run.completed) return ReportFailedRun(a, run, pluginPath, scenario);
    Answer answer;
    if (!UnpackFields(run.answer, &answer) || answer.size() != FIELD_COUNT) {
        ReportError(pluginPath + ": the flight process gave a malformed answer");
        return 1;
    }
    if (answer[STATUS] == REFUSED) return BadInput(a, answer[MESSAGE]);
    if (!answer[HTML_PROBLEM].empty()) {
        ReportError(a.html + ": " + answer[HTML_PROBLEM] + (worker ? "" : " (no output written)"));
        if (!worker) return 1;
    }
    return worker ? SendWorkerAnswer(a, answer) : WriteAnswer(a, answer);
}

}  // namespace sim::cli
