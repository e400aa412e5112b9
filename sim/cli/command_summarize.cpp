// `lander-sim summarize FILE...`: the records of any number of batches or
// shards merged into the summary one batch over all of them prints.
#include <algorithm>

#include "base/output_files.h"
#include "cli/commands.h"
#include "evaluation/evaluation.h"

namespace sim::cli {

int SummarizeCommand(const SummarizeArgs& a) {
    if (std::count(a.files.begin(), a.files.end(), "-") > 1) {
        ReportError("summarize: stdin ('-') can be read only once");
        return EXIT_BAD_INPUT;
    }
    const std::vector<NamedOutput> outputs = EvaluationOutputs(a.json, nullptr, a.tables);
    if (!AtMostOneOnStdout(outputs)) return EXIT_BAD_INPUT;
    if (!CheckOutputFiles(PathsOf(outputs), a.files)) return EXIT_BAD_INPUT;
    std::string error;
    // Before reading every record.
    if (!CheckOutputPaths(PathsOf(outputs), &error)) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    return Summarize(a.files, a.json, MakeTableOptions(a.tables));
}

}  // namespace sim::cli
