/*
 * Ties a flight record to its scenario: a job is resolved to the scenario it flies, with overrides
 * applied, and that result is serialised and hashed, so changed rules or conditions change the
 * hash too.
 */
#include "scenarios/scenario_identity.h"

#include <fstream>

#include "base/sha256.h"
#include "scenarios/builtin_scenarios.h"
#include "scenarios/scenario_json.h"
#include "scenarios/terrain_kinds.h"

namespace sim {

std::string ScenarioSha256(const Scenario& scenario) {
    Scenario anonymous = scenario;
    anonymous.name.clear();
    anonymous.description.clear();
    const std::string text = ScenarioToJson(anonymous);
    Sha256 hash;
    hash.Update(text.data(), text.size());
    return hash.HexDigest();
}

std::string SeedKind(const std::string& generator, uint32_t seed) {
    // For "hard" the kind is redrawn from the seed alone, so it stays the drawn kind even when
    // HardScenario falls back to flat ground.
    if (generator == "hard") return TerrainKindName(HardTerrainKind(seed));
    return generator;
}

void AddScenarioIdentity(nlohmann::json& report, const Scenario& flown, bool seeded,
                         const std::string& generator, uint32_t seed) {
    report["scenario_sha256"] = ScenarioSha256(flown);
    // Both branches are wrapped in json because a conditional expression needs one common type.
    report["generator"] = seeded ? nlohmann::json(generator) : nlohmann::json(nullptr);
    report["kind"] = seeded ? nlohmann::json(SeedKind(generator, seed)) : nlohmann::json(nullptr);
}

Scenario JobScenario(const BatchJob& job, double timeLimit) {
    Scenario s;
    // A negative seed means none was given; a built-in name then wins over a file of the same
    // name.
    if (job.seed >= 0) {
        s = GeneratedScenario(job.generator, static_cast<uint32_t>(job.seed));
    } else if (IsBuiltinScenario(job.scenario)) {
        s = BuiltinScenario(job.scenario);
    } else {
        s = LoadScenarioFile(job.scenario);
    }
    // Zero or less keeps the scenario's own limit.
    if (timeLimit > 0) s.rules.timeLimit = timeLimit;
    // As the worker does: the flags and the sweep level over the file's own.
    s.conditions = ApplyOverrides(s.conditions, job.overrides);
    return s;
}

bool IsSha256Hex(const nlohmann::json& value) {
    // Tested first, since get_ref throws on a non-string.
    if (!value.is_string()) return false;
    const std::string& s = value.get_ref<const std::string&>();
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace sim
