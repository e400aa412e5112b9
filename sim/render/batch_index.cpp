/*
 * Assembles the index page by pasting JSON text into a template, and derives replay file names
 * from flight labels. The entry point that takes JSON trees only serialises each report and passes
 * the strings on, so both entry points build the page along one path. Reports keep their order,
 * and an empty list gives an empty flights array.
 */
#include "render/batch_index.h"

#include <stdexcept>

#include "base/identity.h"
#include "base/record_names.h"
#include "render/web_assets.h"
#include "render/web_text.h"

namespace sim {

std::string RenderFlightIndexHtml(const std::string& title, const nlohmann::json& summary,
                                  const std::vector<nlohmann::json>& reports) {
    std::vector<std::string> each;
    each.reserve(reports.size());
    for (const nlohmann::json& r : reports) each.push_back(JsonForScript(r));
    return RenderFlightIndexHtmlFromScriptJson(title, summary, each);
}

std::string RenderFlightIndexHtmlFromScriptJson(const std::string& title,
                                                const nlohmann::json& summary,
                                                const std::vector<std::string>& reports) {
    // JsonForScript's form is that of each part on its own, so the parts
    // join into one object.
    size_t size = 64;
    // The extra byte is for the comma before each further report; the total is only a reservation,
    // and the string still grows past it when the title, summary and names need more.
    for (const std::string& r : reports) size += r.size() + 1;
    std::string data;
    data.reserve(size);
    // Who flew them: the plug-ins are in the summary; this host is added.
    nlohmann::json host = SimIdentityJson();
    host["about"] = VersionText();
    data += "{\"title\":" + JsonForScript(title) + ",\"summary\":" + JsonForScript(summary) +
            ",\"host\":" + JsonForScript(host) + ",\"names\":" + JsonForScript(RecordNamesJson()) +
            ",\"flights\":[";
    for (size_t i = 0; i < reports.size(); ++i) {
        if (i > 0) data += ',';
        data += reports[i];
    }
    data += "]}";
    std::string page = web::INDEX_HTML;
    // The data is filled in last, so a title or report containing placeholder text is not itself
    // searched.
    if (!FillPlaceholder(page, "/*@INDEX_CSS@*/", web::INDEX_CSS) ||
        !FillPlaceholder(page, "/*@INDEX_JS@*/", web::INDEX_JS) ||
        !FillPlaceholder(page, "@INDEX_DATA@", data))
        throw std::logic_error("index page template lacks a placeholder");
    return page;
}

std::string ReplayFileName(const std::string& label, size_t position) {
    std::string safe;
    for (char c : label) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            safe += c;
        } else if (!safe.empty() && safe.back() != '-') {
            // A run of other characters becomes one dash, and none is written at the start: "seed
            // 12" at position 0 gives "replays/1-seed-12.html".
            safe += '-';
        }
        if (safe.size() >= 40) break;
    }
    while (!safe.empty() && safe.back() == '-') safe.pop_back();
    if (safe.empty()) safe = "flight";
    return "replays/" + std::to_string(position + 1) + "-" + safe + ".html";
}

}  // namespace sim
