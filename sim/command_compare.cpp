// `lander-sim compare --plugin A --plugin B`: the same flights with two
// plug-ins, paired (evaluation.cpp, compare.cpp).
#include "commands.h"
#include "evaluation.h"

namespace sim::cli {

#ifndef _WIN32
// Checks run from cheap to costly: conflicting options first, then the plan, and only then the
// plug-ins, because checking one runs its code. The first failure is reported and ends the command
// before a flight starts.
int CompareCommand(const CompareArgs& a) {
    if (!AtMostOneOnStdout({{"--json", &a.json},
                            {"--jsonl", &a.jsonl},
                            {"--csv", &a.tables.csv},
                            {"--markdown", &a.tables.markdown}}))
        return EXIT_BAD_INPUT;
    if (!CheckOutputFiles({a.json, a.jsonl, a.tables.csv, a.tables.markdown}, a.records))
        return EXIT_BAD_INPUT;
    // Pairing two record files ends here, before the plan and the plug-in checks, so this path
    // needs no plug-in and passes on only --json and the table options.
    if (!a.records.empty())
        return CompareRecords(a.records[0], a.records[1], a.json, MakeTableOptions(a.tables));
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
    // "-" is refused like a missing path, because pairs sent to stdout cannot be read back to find
    // what is already done.
    if (a.resume && (a.jsonl.empty() || a.jsonl == "-")) {
        ReportError("--resume needs --jsonl FILE: the pairs of the run to complete");
        return EXIT_BAD_INPUT;
    }
    options.wallLimit = a.plan.wallLimit;
    options.tables = MakeTableOptions(a.tables);
    options.pluginPaths = a.plugins;
    // Sized before the loop because CheckPlugin fills each element through a pointer; plugins[i]
    // describes the library at pluginPaths[i].
    options.plugins.resize(a.plugins.size());
    for (size_t side = 0; side < a.plugins.size(); ++side)
        if (!CheckPlugin(options.pluginPaths[side], a.plan.wallLimit, &options.plugins[side]))
            return EXIT_BAD_INPUT;
    return RunCompare(options);
}
#else
int CompareCommand(const CompareArgs&) {
    ReportError(
        "compare: not available in the Windows build (it needs POSIX worker processes); "
        "use the Linux build");
    return EXIT_BAD_INPUT;
}
#endif

}  // namespace sim::cli
