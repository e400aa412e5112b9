/*
 * Turns a path into a loaded library with five typed function pointers, or throws PluginError. The
 * constructor checks that the file opens, loads it, looks up the symbols and only then fills the
 * public pointers, so a constructed Plugin has all five. The platform differences sit in three
 * small helpers that pass the library around as a plain void*.
 */
#include "flight/plugin_loader.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sim {

// The position of a name here is its index in the constructor's symbols array, so reordering the
// list means reordering the casts there too.
const char* const PLUGIN_EXPORTS[5] = {"Set_Callback_Functions", "Init", "Tick", "Get_AI_Name",
                                       "Cleanup"};

namespace {

#ifdef _WIN32
void* OpenLibrary(const std::string& path, std::string* error) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(h);
}
void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* OpenLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW resolves undefined symbols at load time, so a missing dependency fails here and not
    // in the middle of a flight; RTLD_LOCAL keeps the library's symbols from serving libraries
    // loaded later.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        *error = e ? e : "dlopen failed";
    }
    return h;
}
void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
#endif

// Object-to-function pointer conversion, as POSIX and Windows guarantee.
template <typename Fn>
Fn As(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

Plugin::Plugin(const std::string& path) : path_(path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        throw PluginError(path + ": plug-in file not found or not readable");
    }
    // A bare name would send the loader searching the system's library path;
    // the user meant this file.
    std::string loadPath = path;
    if (loadPath.find('/') == std::string::npos && loadPath.find('\\') == std::string::npos)
        loadPath = "./" + loadPath;
    std::string error;
    handle_ = OpenLibrary(loadPath, &error);
    if (!handle_) throw PluginError(path + ": cannot load as a plug-in: " + error);
    void* symbols[5];
    int found = 0;
    for (int i = 0; i < 5; ++i) {
        symbols[i] = FindSymbol(handle_, PLUGIN_EXPORTS[i]);
        found += symbols[i] != nullptr;
    }
    for (int i = 0; i < 5; ++i) {
        if (symbols[i]) continue;
        // The destructor does not run when a constructor throws, so the library must be closed
        // here. With four exports found and Tick absent, the message ends in "missing export
        // 'Tick'".
        CloseLibrary(handle_);
        handle_ = nullptr;
        // Without any of the exports the library is some other library.
        throw PluginError(path +
                          (found == 0 ? ": not a plug-in: it has none of the exports, e.g. '"
                                      : ": missing export '") +
                          PLUGIN_EXPORTS[i] + "'");
    }
    setCallbackFunctions = As<AiSetCallbackFunctionsFn>(symbols[0]);
    init = As<AiInitFn>(symbols[1]);
    tick = As<AiTickFn>(symbols[2]);
    getName = As<AiGetNameFn>(symbols[3]);
    cleanup = As<AiCleanupFn>(symbols[4]);
}

// The function pointers lead into the library, so none may be called once the Plugin is gone.
Plugin::~Plugin() {
    if (handle_) CloseLibrary(handle_);
}

}  // namespace sim
