// `lander-sim compare --plugin A --plugin B`: the same flights with two
// plug-ins, paired (evaluation.cpp, compare.cpp).
#include "commands.h"
#include "evaluation.h"
#include "output_files.h"
#include "text_safety.h"

namespace sim::cli {

#ifndef _WIN32
namespace {

// "A=NAME" or "B=NAME", each side once; a name is 1 to 24 printable
// characters, so that it reads the same in every table it heads.
bool ReadLabels(const std::vector<std::string>& given, std::string labels[2]) {
    for (const std::string& g : given) {
        const bool sideOk = g.size() > 2 && (g[0] == 'A' || g[0] == 'B') && g[1] == '=';
        const std::string name = sideOk ? g.substr(2) : "";
        bool printable = !name.empty() && name.size() <= 24;
        for (unsigned char c : name) printable = printable && c >= 0x20 && c != 0x7f;
        if (!sideOk || !printable || ValidUtf8(name) != name) {
            ReportError("--label " + g +
                        ": expected A=NAME or B=NAME, NAME 1 to 24 printable characters");
            return false;
        }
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

int CompareCommand(const CompareArgs& a) {
    CompareOptions options;
    if (!BuildPlan(a.plan, &options.plan)) return EXIT_BAD_INPUT;
    options.workers = WorkerCount(a.plan);
    options.jsonPath = a.json;
    if (!ReadLabels(a.labels, options.labels)) return EXIT_BAD_INPUT;
    std::string error;
    if (!CheckOutputPaths({a.json}, &error)) {  // before the first flight
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    options.wallLimit = a.plan.wallLimit;
    options.progress = ChooseProgressStyle(a.plan.quiet, a.plan.progressSeconds);
    for (size_t side = 0; side < 2; ++side) {
        options.pluginPaths[side] = a.plugins[side];
        if (!CheckPlugin(options.pluginPaths[side], a.plan.wallLimit, &options.plugins[side]))
            return EXIT_BAD_INPUT;
    }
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
