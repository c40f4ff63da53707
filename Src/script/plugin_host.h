// The host side of the user-code plug-in: what is kept of a loaded plug-in
// and the wrappers through which the engine calls its entry points. Each
// wrapper answers a default when no plug-in is loaded or the plug-in lacks
// the entry. Loading and unloading are the shell's (shell/plugin_loading.h).
#pragma once

#include <cstdint>

#include "plugin/u32_abi.h"

// The loaded plug-in's entry that serves globs from its own memory, with
// the block it is called with; no entry without a plug-in. Every glob fetch
// asks, so the host keeps the pair apart from the module and sets it when it
// attaches or detaches the plug-in, and the glob wrapper below is inline.
struct PluginGlobServer {
    U32_UserCodeGetGlobAddrFn entry = nullptr;
    void* block = nullptr;
};
extern PluginGlobServer g_pluginGlobServer;
inline bool PluginServesGlobs() {
    return g_pluginGlobServer.entry != nullptr;
}

// How many plug-in calls are on the stack (PluginCall below).
extern int g_pluginCallDepth;

// What the host keeps of a loaded plug-in: the library (none: no plug-in),
// its memory block and the entries it exports (none where it lacks one), in
// the order they are looked up.
struct PluginModule {
    void* library = nullptr;
    void* block = nullptr;
    U32_GetUserMemoryBlockSizeFn getMemoryBlockSize = nullptr;
    U32_InitUserCodeSubSystemFn init = nullptr;
    U32_DeinitUserCodeSubSystemFn deinit = nullptr;
    U32_UserCodeVersionIDFn versionId = nullptr;
    U32_UserCodeInitOnceFn initOnce = nullptr;
    U32_UserCodeBeforeBootScriptFn beforeBootScript = nullptr;
    U32_UserCodeStartOfFrameFn startOfFrame = nullptr;
    U32_UserCodeEndOfFrameFn endOfFrame = nullptr;
    U32_IsUserCodeWindowFn isWindow = nullptr;
    U32_PauseUserCodeSubSystemFn pause = nullptr;
    U32_UserCodeDispatchFn dispatch = nullptr;
    U32_UserCodeGetGlobAddrFn getGlobAddr = nullptr;
    U32_UserCodeBurnTimeFn burnTime = nullptr;
};

// The entries' export names, in lookup order; entry n of a module is set by
// SetPluginEntry(module, n, address).
inline constexpr int kPluginEntryCount = 13;
extern const char* const kPluginEntryNames[kPluginEntryCount];
void SetPluginEntry(PluginModule& module, int n, void* address);

// Takes over the entries of a plug-in that has been loaded; a module without
// a library detaches the plug-in again. Tests attach stand-in entries here.
void AttachPlugin(const PluginModule& module);
const PluginModule& AttachedPlugin();
// Forgets the plug-in without calling it (tests; the library stays mapped).
void ResetPluginHost();

// How many plug-in calls are on the stack now: while one is, the plug-in's
// code is running and it must not be unloaded.
int PluginCallDepth();
// Counts a plug-in call for as long as it is on the stack, also when a fatal
// report unwinds through it. The wrappers use it; so does the loader around
// the calls it makes itself.
// Calls nest, so the depth on leaving is the one found on entering: it is
// put back rather than counted down, which spares a read of the counter
// after every plug-in call.
class PluginCall {
public:
    PluginCall() : outer_(g_pluginCallDepth) { g_pluginCallDepth = outer_ + 1; }
    ~PluginCall() { g_pluginCallDepth = outer_; }
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;

private:
    int outer_;
};

// The wrappers. Without a plug-in: version -1 (0 when the plug-in lacks the
// entry), window test 0, pause 1, dispatch 0, glob address none; the others
// do nothing.
int32_t CallUserCodeVersionID();
void CallUserCodeInitOnce();
void CallUserCodeBeforeBootScript();
void CallUserCodeStartOfFrame();
void CallUserCodeEndOfFrame();
int32_t CallIsUserCodeWindow(uintptr_t window);
int32_t CallPauseUserCode(int32_t flag);
// Runs a script's command in the plug-in.
int32_t CallUserCodeDispatch(int32_t command, int32_t count, int32_t* arguments);
// The plug-in's own address for glob (type, number), or none.
inline uint8_t* CallUserCodeGetGlobAddr(int type, int number) {
    const PluginGlobServer& server = g_pluginGlobServer;
    if (!server.entry) return nullptr;
    PluginCall call;
    return static_cast<uint8_t*>(server.entry(server.block, type, number));
}
void CallUserCodeBurnTime(int32_t msecsLeft);
