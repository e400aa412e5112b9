// Loads an autopilot plug-in by path at run time, the way the game does, and
// looks up its five exports by name.
#pragma once

#include <stdexcept>
#include <string>

#include "ai_interface.h"

namespace sim {

/// The plug-in cannot be used; the message names the file and, where it
/// applies, the export.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Plugin {
public:
    /// Loads the library and resolves all five exports; throws PluginError.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& Path() const { return path_; }

    AiSetCallbackFunctionsFn setCallbackFunctions = nullptr;
    AiInitFn init = nullptr;
    AiTickFn tick = nullptr;
    AiGetNameFn getName = nullptr;
    AiCleanupFn cleanup = nullptr;

private:
    std::string path_;
    void* handle_ = nullptr;
};

/// The export names, in the order they are looked up.
extern const char* const PLUGIN_EXPORTS[5];

}  // namespace sim
