/*
 * Finds the game's plug-in library, either beside the program or at the path in the U32File
 * setting. It looks up the library's entry points, gives it a zeroed memory block of the size it
 * asks for, attaches it to the plug-in host, hands it each service it exports a receiver for, and
 * calls its init. Each call into the plug-in runs inside a PluginCall scope. Unloading detaches
 * the module first and, when no plug-in call is in progress, runs deinit, frees the block and
 * closes the library.
 */
#include "shell/plugin_loading.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/build_profile.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/program_identity.h"
#include "platform/win_path.h"
#include "script/plugin_host.h"
#include "system/dialogs.h"
#include "system/settings.h"
#include "system/tracked_memory.h"

namespace {

// Label under which PM_calloc tracks the plug-in's block.
constexpr const char* kBlockLabel = "User32Memory";

// Gives up a plug-in that failed at load: the library goes, and so does its
// block.
int FailLoad(PluginModule& module) {
    // The host forgets the module before its library closes.
    AttachPlugin({});
    platform::CloseLibrary(module.library);
    if (module.block) PM_free(module.block);
    return 0;
}

bool IsAbsoluteWindowsPath(const std::string& path) {
    // A leading separator or a drive colon counts as absolute, so "\games\x.u32" and "C:x.u32"
    // both are.
    if (!path.empty() && platform::IsPathSeparator(path[0])) return true;
    return path.size() >= 2 && path[1] == ':';
}

}  // namespace

std::string PluginDefaultPath(const std::string& programPath) {
    size_t name = programPath.size();
    while (name > 0 && !platform::IsPathSeparator(programPath[name - 1])) --name;
    size_t dot = programPath.rfind('.');
    // The dot must lie in the file name: "/g/game.exe" gives "/g/game.u32", while "/g.d/game"
    // gives "/g.d/game.u32".
    std::string stem = dot != std::string::npos && dot > name ? programPath.substr(0, dot) : programPath;
    return stem + ".u32";
}

std::string PluginHostPath(const std::string& named, const std::string& programPath) {
    if (IsAbsoluteWindowsPath(named)) return platform::HostPath(named);
    size_t name = programPath.size();
    while (name > 0 && !platform::IsPathSeparator(programPath[name - 1])) --name;
    std::string folder = programPath.substr(0, name);
    // A bare program name has no folder, so the plug-in is looked for in the working directory.
    if (folder.empty()) folder = "./";
    return platform::HostPath(folder + named);
}

int LoadUserCodeDll() {
    if (!Build().hasPluginHost) return 1;
    const std::string& program = platform::ProgramPath();
    const std::string named = GetIniString("U32File", PluginDefaultPath(program).c_str());
    const std::string path = PluginHostPath(named, program);

    // No file: no plug-in. A file that is no library this machine can load
    // leaves the game without its plug-in as well, but says so: a plug-in
    // that is there and silently does nothing would hide the fault.
    if (!platform::PathExists(path)) return 1;
    std::string why;
    PluginModule module;
    module.library = platform::OpenLibrary(path, &why);
    if (!module.library) {
        std::fprintf(stderr, "User code library %s not loaded: %s\n", path.c_str(), why.c_str());
        return 1;
    }

    // Only as many entry points as both the build and the table allow are looked up.
    const int entries = std::min(Build().pluginEntryPoints, kPluginEntryCount);
    for (int n = 0; n < entries; ++n)
        SetPluginEntry(module, n, platform::LibrarySymbol(module.library, kPluginEntryNames[n]));

    if (module.getMemoryBlockSize) {
        int32_t size;
        {
            PluginCall call;
            size = module.getMemoryBlockSize();
        }
        if (size != 0) {
            // A negative size would pass as a huge one: it is refused here.
            module.block = size > 0 ? PM_calloc(static_cast<size_t>(size), 1, kBlockLabel) : nullptr;
            if (!module.block) {
                MessageBoxPrintf("Unable to allocate %d bytes for user dll", size);
                return FailLoad(module);
            }
        }
    }
    AttachPlugin(module);

    int handed = 0;
    // The loop stops at the nameless row or after the build's service count; rows the library has
    // no receiver for still count toward it.
    for (const PluginService* row = UserCodeServices; row->name && handed < Build().pluginServiceCount;
         ++row, ++handed) {
        auto receiver = reinterpret_cast<U32_ServiceReceiverFn>(platform::LibrarySymbol(module.library, row->name));
        if (!receiver) continue;
        PluginCall call;
        receiver(module.block, row->function);
    }

    // A plug-in without init counts as started; an init that answers 0 counts as a failure.
    if (!module.init) return 1;
    int32_t ready;
    {
        PluginCall call;
        ready = module.init(module.block);
    }
    if (ready != 0) return 1;
    MessageBoxPrintf("Unable to load user dll");
    return FailLoad(module);
}

void UnloadUserCodeDll() {
    const PluginModule module = AttachedPlugin();
    if (!module.library) return;
    // Detached first, so the host holds no module even when the unload stops early.
    AttachPlugin({});
    if (PluginCallDepth() > 0) return;
    if (module.deinit) {
        PluginCall call;
        module.deinit(module.block);
    }
    if (module.block) PM_free(module.block);
    platform::CloseLibrary(module.library);
}
