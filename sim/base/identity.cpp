/*
 * Gathers what identifies a run: build facts fixed at compile time, plus SHA-256 digests computed
 * from files at run time. The simulator's own digest is worked out on first use and kept for the
 * life of the process, while a plug-in is read again on each IdentifyPlugin call. A caller fills a
 * PluginIdentity first and then passes it to AddIdentity, which puts both identities into a JSON
 * record.
 */
#include "base/identity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/sha256.h"

// Filled in by CMake at configure time; a build outside CMake still compiles.
#ifndef LANDER_SIM_VERSION
#define LANDER_SIM_VERSION "unknown"
#endif
#ifndef LANDER_SIM_COMMIT
#define LANDER_SIM_COMMIT ""
#endif
#ifndef LANDER_SIM_PLATFORM
#define LANDER_SIM_PLATFORM "unknown"
#endif

namespace sim {

namespace {

std::string CompilerName() {
#if defined(__clang__)
    return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
    return "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
           std::to_string(__GNUC_PATCHLEVEL__);
#else
    return "unknown";
#endif
}

}  // namespace

const char* SimVersion() { return LANDER_SIM_VERSION; }
const char* SimCommit() { return LANDER_SIM_COMMIT; }

std::string VersionText() {
    std::string out = std::string("lander-sim ") + SimVersion() + "\n";
    out += std::string("commit    ") + (*SimCommit() ? SimCommit() : "(not built from git)") + "\n";
    out += "compiler  " + CompilerName() + "\n";
    out += std::string("platform  ") + LANDER_SIM_PLATFORM + "\n";
    return out;
}

namespace {
// 16u << 20 is 16,777,216 bytes; a file of exactly that size is still hashed, one byte more is
// not.
constexpr uintmax_t MAX_HASHED_EXECUTABLE_BYTES = 16u << 20;
}  // namespace

const std::string& SimExecutableSha256() {
    // A function-local static runs this lambda once, on the first call, even when several threads
    // arrive together. A failure is kept as well: the empty string is returned from then on,
    // without another try.
    static const std::string sha = [] {
#ifndef _WIN32
        // The running file itself, even if a rebuild has replaced its path.
        // A sanitizer build is tens of MB, and hashing it at -O0 takes
        // seconds in every process: only executables of a release's size.
        std::error_code ec;
        const auto size = std::filesystem::file_size("/proc/self/exe", ec);
        if (ec || size > MAX_HASHED_EXECUTABLE_BYTES) return std::string();
        std::FILE* f = std::fopen("/proc/self/exe", "rb");
        if (!f) return std::string();
        Sha256 hash;
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) hash.Update(buf, n);
        // fread returns 0 both at the end and on an error, so only ferror tells a complete digest
        // from one of a partly read file. It has to be asked before fclose ends the stream.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        return failed ? std::string() : hash.HexDigest();
#else
        return std::string();
#endif
    }();
    return sha;
}

nlohmann::json SimIdentityJson() {
    const std::string& sha = SimExecutableSha256();
    return {{"version", SimVersion()},
            {"commit", *SimCommit() ? nlohmann::json(SimCommit()) : nlohmann::json(nullptr)},
            {"sha256", sha.empty() ? nlohmann::json(nullptr) : nlohmann::json(sha)}};
}

// The identity is filled in only after the whole file has been read, so on failure it keeps what
// it held before.
bool IdentifyPlugin(const std::string& path, PluginIdentity* id, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": cannot read the plug-in: " + std::strerror(errno);
        return false;
    }
    Sha256 hash;
    uint64_t size = 0;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        hash.Update(buf, n);
        // Counted from the bytes that were hashed rather than asked of the file system, so size
        // and digest describe the same read.
        size += n;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = path + ": cannot read the plug-in";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // The cleaning is purely textual and follows no symlinks: "/a/./b/../p.so" becomes "/a/p.so".
    // If the current folder cannot be found, the path stays as the caller gave it.
    id->path = ec ? path : absolute.lexically_normal().string();
    id->size = size;
    id->sha256 = hash.HexDigest();
    return true;
}

nlohmann::json PluginIdentityJson(const PluginIdentity& id) {
    return {{"path", id.path}, {"size", id.size}, {"sha256", id.sha256}};
}

// Assigning by key replaces any "lander_sim" or "plugin" entry the record already has.
void AddIdentity(nlohmann::json& record, const PluginIdentity& plugin) {
    record["lander_sim"] = SimIdentityJson();
    record["plugin"] = PluginIdentityJson(plugin);
}

}  // namespace sim
