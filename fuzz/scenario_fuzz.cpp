// Feeds arbitrary bytes to the scenario parser. What must hold: the parser
// either refuses the text with a ScenarioError (anything else escaping is a
// finding, as is a crash or a sanitizer report), or accepts a scenario whose
// file form parses again to the very same file form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenarios/scenario_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Scenario scenario;
    try {
        scenario = sim::ParseScenario(text, "fuzz input");
    } catch (const sim::ScenarioError&) {
        return 0;  // refused with a message: fine
    }
    const std::string once = sim::ScenarioToJson(scenario);
    std::string twice;
    try {
        twice = sim::ScenarioToJson(sim::ParseScenario(once, "its file form"));
    } catch (const sim::ScenarioError&) {
        __builtin_trap();  // an accepted scenario whose own file form is refused
    }
    if (once != twice) __builtin_trap();  // the file form does not round-trip
    return 0;
}
