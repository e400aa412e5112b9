/*
 * Builds the index page of a set of flights by filling an HTML template with its styles, script
 * and data, and derives the relative file name of each flight's replay page.
 */
#include "batch_index.h"

#include <stdexcept>

#include "identity.h"
#include "web_assets.h"
#include "web_text.h"

namespace sim {

std::string RenderFlightIndexHtml(const std::string& title, const nlohmann::json& summary,
                                  const std::vector<nlohmann::json>& reports) {
    // Who flew them: the plug-ins are in the summary; this host is added.
    nlohmann::json host = SimIdentityJson();
    host["about"] = VersionText();
    const nlohmann::json data = {
        {"title", title}, {"summary", summary}, {"flights", reports}, {"host", host}};
    std::string page = web::INDEX_HTML;
    // The data goes in last, so no later search for a placeholder can hit text that came from a
    // flight or a title.
    if (!FillPlaceholder(page, "/*@INDEX_CSS@*/", web::INDEX_CSS) ||
        !FillPlaceholder(page, "/*@INDEX_JS@*/", web::INDEX_JS) ||
        !FillPlaceholder(page, "@INDEX_DATA@", JsonForScript(data)))
        throw std::logic_error("index page template lacks a placeholder");
    return page;
}

// Each run of other characters becomes one dash, with none at either end: "seed 12" at position 4
// gives "replays/5-seed-12.html". The number in front keeps names apart when two labels reduce to
// the same text.
std::string ReplayFileName(const std::string& label, size_t position) {
    std::string safe;
    for (char c : label) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            safe += c;
        } else if (!safe.empty() && safe.back() != '-') {
            safe += '-';
        }
        if (safe.size() >= 40) break;
    }
    while (!safe.empty() && safe.back() == '-') safe.pop_back();
    // A label without a single ASCII letter or digit leaves nothing to use.
    if (safe.empty()) safe = "flight";
    return "replays/" + std::to_string(position + 1) + "-" + safe + ".html";
}

}  // namespace sim
