// Who flew a flight: this build of lander-sim and the exact plug-in binary.
// Reports and batch records carry both, so results from two builds, or from
// many machines, can be told apart and joined without guessing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace sim {

/// The version of the CMake project, e.g. "0.1".
const char* SimVersion();
/// The source commit this build was configured from, or "" outside git.
const char* SimCommit();

/// The lines `lander-sim --version` prints: version, commit, compiler, platform.
std::string VersionText();
/// SHA-256 of the running executable (Linux), "" where it cannot be read or
/// is larger than 16 MB (a sanitizer build): tells two builds of one commit
/// apart, e.g. a rebuild after an edit.
const std::string& SimExecutableSha256();
/// {"version": ..., "commit": ... or null, "sha256": ... or null}
nlohmann::json SimIdentityJson();

struct PluginIdentity {
    std::string path;    ///< absolute path of the library file
    uint64_t size = 0;   ///< bytes
    std::string sha256;  ///< 64 lowercase hex digits of the file's contents
};

/// Reads the file once to size and hash it; false (with `error` naming the
/// file) when it cannot be read.
bool IdentifyPlugin(const std::string& path, PluginIdentity* identity, std::string* error);
/// {"path": ..., "size": ..., "sha256": ...}
nlohmann::json PluginIdentityJson(const PluginIdentity& identity);

/// Adds "lander_sim" and "plugin" to a flight report or batch record.
void AddIdentity(nlohmann::json& record, const PluginIdentity& plugin);

}  // namespace sim
