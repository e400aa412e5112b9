// `lander-sim compare --plugin A --plugin B`: the same flights with two
// plug-ins, paired (evaluation.cpp, compare.cpp).
#include "base/output_files.h"
#include "base/text_safety.h"
#include "cli/commands.h"
#include "evaluation/evaluation.h"

namespace sim::cli {

#ifndef _WIN32
namespace {

// "A=NAME" or "B=NAME", each side once; a name is 1 to 24 printable
// characters, so that it reads the same in every table it heads.
bool ReadLabels(const std::vector<std::string>& given, std::string labels[2]) {
    for (const std::string& g : given) {
        // The size is tested first, so g[0] and g[1] exist when they are read. It also refuses
        // "A=" with no name behind it.
        const bool sideOk = g.size() > 2 && (g[0] == 'A' || g[0] == 'B') && g[1] == '=';
        const std::string name = sideOk ? g.substr(2) : "";
        // size() counts bytes, so a letter outside ASCII uses up two or more of the 24.
        bool printable = !name.empty() && name.size() <= 24;
        for (unsigned char c : name) printable = printable && c >= 0x20 && c != 0x7f;
        // ValidUtf8 changes nothing but malformed bytes, so any difference means that the name
        // holds some.
        if (!sideOk || !printable || ValidUtf8(name) != name) {
            ReportError("--label " + g +
                        ": expected A=NAME or B=NAME, NAME 1 to 24 printable characters");
            return false;
        }
        // An empty slot means "not named yet". That works because an empty name was refused above.
        std::string& slot = labels[g[0] == 'A' ? 0 : 1];
        if (!slot.empty()) {
            ReportError(std::string("--label: side ") + g[0] + " is named twice");
            return false;
        }
        slot = name;
    }
    return true;
}

}  // namespace

// Works in one of two ways: with --records it pairs two finished record files and flies nothing,
// otherwise it checks the plug-ins and flies the plan through RunCompare. The checks of the
// outputs come first because both ways need them.
int CompareCommand(const CompareArgs& a) {
    const std::vector<NamedOutput> outputs = EvaluationOutputs(a.json, &a.jsonl, a.tables);
    if (!AtMostOneOnStdout(outputs)) return EXIT_BAD_INPUT;
    if (!CheckOutputFiles(PathsOf(outputs), a.records)) return EXIT_BAD_INPUT;
    // Indexing both entries relies on the parser, which takes exactly two files for --records. The
    // plan, the labels and --resume are not read on this path.
    if (!a.records.empty())
        return CompareRecords(a.records[0], a.records[1], a.json, MakeTableOptions(a.tables));
    // The parser lets a single --plugin through, so the lower limit is kept here, with a message
    // that names both ways to use the command.
    if (a.plugins.size() < 2) {
        ReportError(
            "compare: give two or more plug-ins (--plugin A --plugin B ...) or two "
            "record files (--records A.jsonl B.jsonl)");
        return EXIT_BAD_INPUT;
    }
    if (a.plugins.size() > 2 && !a.jsonl.empty()) {
        ReportError("compare: --jsonl pairs two builds; with more, compare them two at a time");
        return EXIT_BAD_INPUT;
    }
    CompareOptions options;
    if (!BuildPlan(a.plan, &options.plan)) return EXIT_BAD_INPUT;
    options.workers = WorkerCount(a.plan);
    options.jsonPath = a.json;
    options.jsonlPath = a.jsonl;
    options.resume = a.resume;
    // Earlier pairs must be read from a file, which neither a missing path nor stdout can provide.
    if (a.resume && (a.jsonl.empty() || a.jsonl == "-")) {
        ReportError("--resume needs --jsonl FILE: the pairs of the run to complete");
        return EXIT_BAD_INPUT;
    }
    if (!ReadLabels(a.labels, options.labels)) return EXIT_BAD_INPUT;
    std::string error;
    // Before the first flight.
    if (!CheckOutputPaths(PathsOf(outputs), &error)) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    options.wallLimit = a.plan.wallLimit;
    options.progress = ChooseProgressStyle(a.plan.quiet, a.plan.progressSeconds);
    options.tables = MakeTableOptions(a.tables);
    options.pluginPaths = a.plugins;
    // Sized up front because CheckPlugin fills the slots by index: plugins[side] describes
    // pluginPaths[side]. The first plug-in that fails its check ends the command with its status.
    options.plugins.resize(a.plugins.size());
    for (size_t side = 0; side < a.plugins.size(); ++side)
        if (const int status =
                CheckPlugin(options.pluginPaths[side], a.plan.wallLimit, &options.plugins[side]))
            return status;
    return RunCompare(options);
}
#else
// Stands in on Windows under the same signature, so callers link unchanged.
int CompareCommand(const CompareArgs&) {
    ReportError(
        "compare: not available in the Windows build (it needs POSIX worker processes); "
        "use the Linux build");
    return EXIT_BAD_INPUT;
}
#endif

}  // namespace sim::cli
