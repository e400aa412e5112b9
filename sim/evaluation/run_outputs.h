// What every evaluation command writes and reads the same way: the error
// line, the summary as JSON, the CSV and Markdown tables with the
// landing-rate gate, and record files read into a summary with their
// warnings.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/output_files.h"
#include "base/text_safety.h"
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/jsonl.h"
#include "evaluation/summary.h"
#include "evaluation/tables.h"

namespace sim {

/// "lander-sim: error: MESSAGE" on stderr, control characters escaped.
void Fail(const std::string& message);

/// Writes a JSON document to a file in one piece, or to stdout for "-";
/// false (reported) when it cannot.
bool WriteJsonOutput(const std::string& path, const nlohmann::json& doc, std::ostream& info);

/// A record of another lander-sim version than those before it, by file
/// and line.
void WarnOfAnotherHost(const std::string& path, size_t line, const FlightRecord& record);

/// Adds every record of `path` to `builder` (and hands it to `also`, if
/// given, with whether the builder counted it as a flight); false (reported)
/// on a bad file. Records that mix two versions of a job's scenario are
/// warned about by file and line.
bool ReadRecords(const std::string& path, SummaryBuilder* builder, uint64_t* count,
                 const std::function<void(const FlightRecord&, bool counted)>& also = nullptr);

/// Records of more than one lander-sim build are worth a word: a change of
/// the host can change what a job means.
void WarnOfMixedHosts(const nlohmann::json& summary);

/// The plug-in a record names, or a blank one ({"path": "", "size": 0,
/// "sha256": ""}).
nlohmann::json PluginJsonOrBlank(const FlightRecord& record);
/// The plug-in a record names, or {}.
nlohmann::json PluginOrEmpty(const FlightRecord& record);

// --csv, --markdown and --fail-under: the tables of a finished summary.
class Tables {
public:
    explicit Tables(const TableOptions& o) : o_(o) {}
    bool Open() {
        std::string error;
        if (o_.csvPath.empty()) return true;
        if (!csv_.Open(o_.csvPath, &error)) {
            Fail(error);
            return false;
        }
        csv_.Write(CsvHeader());
        return true;
    }
    void AddFlight(const FlightRecord& record) {
        if (csv_.IsOpen()) csv_.Write(CsvRow(record));
    }
    // The error rows, the CSV put in place and the Markdown written; false
    // (reported) when an output fails.
    bool Finish(const nlohmann::json& summary, const std::string& title,
                const std::vector<FlightRecord>& errorRecords, std::ostream& info,
                const std::string& markdown = "") {
        for (const FlightRecord& e : errorRecords) AddFlight(e);
        std::string error;
        bool ok = true;
        if (csv_.IsOpen()) {
            ok = csv_.Commit(&error);
            if (!ok) Fail(error);
            if (ok && o_.csvPath != "-")
                info << "table            " << EscapeControls(o_.csvPath) << "\n";
        }
        if (!o_.markdownPath.empty())
            ok = WriteMarkdown(markdown.empty() ? SummaryMarkdown(summary, title) : markdown,
                               info) &&
                 ok;
        return ok;
    }
    bool WriteMarkdown(const std::string& text, std::ostream& info) const {
        if (o_.markdownPath == "-") {
            std::cout << text << std::flush;
            return true;
        }
        std::string error;
        if (!WriteOutputs({{o_.markdownPath, text}}, &error)) {
            Fail(error);
            return false;
        }
        info << "markdown         " << EscapeControls(o_.markdownPath) << "\n";
        return true;
    }
    // 0, or EXIT_BELOW_RATE with the groups below the gate named.
    int Gate(const nlohmann::json& summary) const {
        if (o_.failUnder < 0) return 0;
        const std::vector<std::string> below = BelowRate(summary, o_.failUnder);
        for (const std::string& b : below)
            std::cerr << "lander-sim: landing rate below " << o_.failUnder << " %: " << b << "\n";
        return below.empty() ? 0 : EXIT_BELOW_RATE;
    }

private:
    const TableOptions& o_;
    StreamedFile csv_;
};

}  // namespace sim
