// What the commands share: finding the plug-in and the scenario, and the
// one-line error message.
#include <fstream>
#include <iostream>

#include "builtin_scenarios.h"
#include "commands.h"
#include "platform.h"
#include "scenario_json.h"
#include "terrain_kinds.h"
#include "text_safety.h"

namespace sim::cli {

namespace {

#ifdef _WIN32
constexpr const char* PLUGIN_FILE = "ai_interface.dll";
#else
constexpr const char* PLUGIN_FILE = "ai_interface.so";
#endif

bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

}  // namespace

void ReportError(const std::string& message) {
    std::cerr << "lander-sim: error: " << EscapeControls(message) << "\n";
}

std::string DefaultPluginPath() {
#ifdef LANDER_DEFAULT_PLUGIN
    if (FileExists(LANDER_DEFAULT_PLUGIN)) return LANDER_DEFAULT_PLUGIN;
#endif
    const std::string beside = ExecutableDir() + PLUGIN_FILE;
    if (FileExists(beside)) return beside;
#ifdef LANDER_DEFAULT_PLUGIN
    return LANDER_DEFAULT_PLUGIN;
#else
    return beside;
#endif
}

Scenario ResolveScenario(const std::string& nameOrFile, bool haveSeed, unsigned long long seed,
                         const std::string& generator) {
    if (haveSeed) return GeneratedScenario(generator, static_cast<uint32_t>(seed));
    if (IsBuiltinScenario(nameOrFile)) return BuiltinScenario(nameOrFile);
    if (FileExists(nameOrFile)) return LoadScenarioFile(nameOrFile);
    std::string names;
    for (const auto& n : BuiltinScenarioNames()) names += (names.empty() ? "" : ", ") + n;
    throw ScenarioError(nameOrFile + ": neither a built-in scenario (" + names +
                        ") nor a readable file");
}

std::string CheckGeneratorName(const std::string& name) {
    if (IsGeneratorName(name)) return "";
    std::string names;
    for (const auto& n : GeneratorNames()) names += (names.empty() ? "" : ", ") + n;
    return "unknown generator '" + name + "' (known: " + names + ")";
}

}  // namespace sim::cli
