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
    if (!AtMostOneOnStdout(
            {{"--json", &a.json}, {"--csv", &a.tables.csv}, {"--markdown", &a.tables.markdown}}))
        return EXIT_BAD_INPUT;
    if (!CheckOutputFiles({a.json, a.tables.csv, a.tables.markdown}, a.files))
        return EXIT_BAD_INPUT;
    std::string error;
    // Before reading every record.
    if (!CheckOutputPaths({a.json, a.tables.csv, a.tables.markdown}, &error)) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    return Summarize(a.files, a.json, MakeTableOptions(a.tables));
}

}  // namespace sim::cli
