// `lander-sim batch`: checks every input once, then flies the flights in
// worker processes (evaluation.cpp), streaming their records.
#include "base/output_files.h"
#include "cli/commands.h"
#include "evaluation/evaluation.h"

namespace sim::cli {

#ifndef _WIN32
// Turns the parsed arguments into BatchOptions and hands them to RunBatch, whose result is the
// exit status. Every check that fails returns first, so a refused command line starts no flight.
int BatchCommand(const BatchArgs& a) {
    BatchOptions options;
    if (!BuildPlan(a.plan, &options.plan)) return EXIT_BAD_INPUT;
    options.workers = WorkerCount(a.plan);
    options.pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    options.jsonPath = a.json;
    options.jsonlPath = a.jsonl;
    options.resume = a.resume;
    options.wallLimit = a.plan.wallLimit;
    options.htmlDir = a.htmlDir;
    options.htmlAll = a.htmlAll;
    options.htmlBudgetMb = a.htmlBudgetMb;
    options.progress = ChooseProgressStyle(a.plan.quiet, a.plan.progressSeconds);
    options.quiet = a.plan.quiet;
    options.tables = MakeTableOptions(a.tables);
    const std::vector<NamedOutput> outputs = EvaluationOutputs(a.json, &a.jsonl, a.tables);
    if (!AtMostOneOnStdout(outputs)) return EXIT_BAD_INPUT;
    // Every output is checked before the first flight.
    std::vector<std::string> files = PathsOf(outputs);
    // The index page is no named output, so its path joins the list here. An empty entry stands
    // for no page.
    files.push_back(a.htmlDir.empty() ? "" : a.htmlDir + "/index.html");
    if (!CheckOutputFiles(files)) return EXIT_BAD_INPUT;
    std::string error;
    // The second round takes the outputs without index.html, as the page's folder has a check of
    // its own, made only when a folder is given.
    if (!CheckOutputPaths(PathsOf(outputs), &error) ||
        (!a.htmlDir.empty() && !CheckOutputFolder(a.htmlDir, &error))) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    // Resuming needs earlier records to read, and what went to stdout cannot be read back, so "-"
    // is refused like a missing file.
    if (a.resume && (a.jsonl.empty() || a.jsonl == "-")) {
        ReportError("--resume needs --jsonl FILE: the records of the run to complete");
        return EXIT_BAD_INPUT;
    }
    // Comes last, so that input refused above returns before the plug-in is looked at. A status
    // other than 0 ends the command.
    if (const int status = CheckPlugin(options.pluginPath, a.plan.wallLimit, &options.plugin))
        return status;
    return RunBatch(options);
}
#else
// Has the same signature as the POSIX one, so callers need no case of their own for Windows.
int BatchCommand(const BatchArgs&) {
    ReportError(
        "batch: not available in the Windows build (it needs POSIX worker processes); "
        "fly one scenario per run, or use the Linux build for batches");
    return EXIT_BAD_INPUT;
}
#endif

}  // namespace sim::cli
