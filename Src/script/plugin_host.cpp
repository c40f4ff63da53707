/*
 * Keeps one attached plug-in in a file-local copy and forwards the engine's calls to its exported
 * entries. SetPluginEntry fills a module's entries by lookup index, AttachPlugin takes the module
 * over and refreshes the glob server pair, and ResetPluginHost clears module, pair and call depth.
 * Each wrapper reads the attached copy and answers its default when the library or entry is
 * missing. Otherwise it holds a PluginCall while the entry runs, so PluginCallDepth counts it.
 */
#include "script/plugin_host.h"

namespace {

PluginModule g_module;

template <typename Entry>
void Set(Entry& entry, void* address) {
    // Entry is deduced from the field passed in, so the same cast serves every entry's
    // function-pointer type.
    entry = reinterpret_cast<Entry>(address);
}

}  // namespace

PluginGlobServer g_pluginGlobServer;
int g_pluginCallDepth = 0;

const char* const kPluginEntryNames[kPluginEntryCount] = {
    "U32_GetUserMemoryBlockSize", "U32_InitUserCodeSubSystem", "U32_DeinitUserCodeSubSystem",
    "U32_UserCodeVersionID",      "U32_UserCodeInitOnce",      "U32_UserCodeBeforeBootScript",
    "U32_UserCodeStartOfFrame",   "U32_UserCodeEndOfFrame",    "U32_IsUserCodeWindow",
    "U32_PauseUserCodeSubSystem", "U32_UserCodeDispatch",      "U32_UserCodeGetGlobAddr",
    "U32_UserCodeBurnTime",
};

void SetPluginEntry(PluginModule& m, int n, void* address) {
    // n is the index into kPluginEntryNames, so case n must set the field whose export name stands
    // at n; an index outside 0..12 sets nothing.
    switch (n) {
        case 0: Set(m.getMemoryBlockSize, address); break;
        case 1: Set(m.init, address); break;
        case 2: Set(m.deinit, address); break;
        case 3: Set(m.versionId, address); break;
        case 4: Set(m.initOnce, address); break;
        case 5: Set(m.beforeBootScript, address); break;
        case 6: Set(m.startOfFrame, address); break;
        case 7: Set(m.endOfFrame, address); break;
        case 8: Set(m.isWindow, address); break;
        case 9: Set(m.pause, address); break;
        case 10: Set(m.dispatch, address); break;
        case 11: Set(m.getGlobAddr, address); break;
        case 12: Set(m.burnTime, address); break;
        default: break;
    }
}

void AttachPlugin(const PluginModule& module) {
    // A module without a library is replaced by an empty one, so no entries of it stay attached.
    g_module = module.library ? module : PluginModule{};
    // Taken from the module just kept, so detaching also clears the glob entry and
    // PluginServesGlobs turns false.
    g_pluginGlobServer = {g_module.getGlobAddr, g_module.block};
}

const PluginModule& AttachedPlugin() {
    return g_module;
}

void ResetPluginHost() {
    g_module = PluginModule{};
    g_pluginGlobServer = {};
    g_pluginCallDepth = 0;
}

int PluginCallDepth() {
    return g_pluginCallDepth;
}

int32_t CallUserCodeVersionID() {
    const PluginModule& m = g_module;
    if (!m.library) return -1;
    // A loaded plug-in lacking the entry answers 0, unlike the -1 for no plug-in.
    if (!m.versionId) return 0;
    PluginCall call;
    return m.versionId(m.block);
}

void CallUserCodeInitOnce() {
    const PluginModule& m = g_module;
    if (!m.library || !m.initOnce) return;
    PluginCall call;
    m.initOnce(m.block);
}

void CallUserCodeBeforeBootScript() {
    const PluginModule& m = g_module;
    if (!m.library || !m.beforeBootScript) return;
    PluginCall call;
    m.beforeBootScript(m.block);
}

void CallUserCodeStartOfFrame() {
    const PluginModule& m = g_module;
    if (!m.library || !m.startOfFrame) return;
    PluginCall call;
    m.startOfFrame(m.block);
}

void CallUserCodeEndOfFrame() {
    const PluginModule& m = g_module;
    if (!m.library || !m.endOfFrame) return;
    PluginCall call;
    m.endOfFrame(m.block);
}

int32_t CallIsUserCodeWindow(uintptr_t window) {
    const PluginModule& m = g_module;
    if (!m.library || !m.isWindow) return 0;
    PluginCall call;
    return m.isWindow(m.block, window);
}

int32_t CallPauseUserCode(int32_t flag) {
    const PluginModule& m = g_module;
    // Without a plug-in or its pause entry the answer is 1.
    if (!m.library || !m.pause) return 1;
    PluginCall call;
    return m.pause(m.block, flag);
}

int32_t CallUserCodeDispatch(int32_t command, int32_t count, int32_t* arguments) {
    const PluginModule& m = g_module;
    if (!m.library || !m.dispatch) return 0;
    PluginCall call;
    return m.dispatch(m.block, command, count, arguments);
}

void CallUserCodeBurnTime(int32_t msecsLeft) {
    const PluginModule& m = g_module;
    if (!m.library || !m.burnTime) return;
    PluginCall call;
    m.burnTime(m.block, msecsLeft);
}
