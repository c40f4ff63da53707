// The host side of the user-code plug-in.
#pragma once

#include <cstdint>

// Whether a loaded plug-in has the entry that serves globs from its own
// memory. Every glob fetch asks, so it is a plain flag that the host sets
// when it loads or unloads the plug-in.
extern bool g_userCodeServesGlobs;
inline bool UserCodeServesGlobs() {
    return g_userCodeServesGlobs;
}

// The plug-in's own address for glob (type, number), or none: none without a
// plug-in or when the plug-in lacks the entry.
uint8_t* CallUserCodeGetGlobAddr(int type, int number);

// The plug-in's command entry: (memory block, command, argument count,
// arguments) -> its answer.
using UserCodeDispatchEntry = int32_t (*)(void* block, int32_t command, int32_t count, int32_t* arguments);

// What the host keeps of a loaded plug-in: the library (none: no plug-in),
// its memory block and the entries it exports (none where it lacks one).
struct UserCodeModule {
    void* library = nullptr;
    void* block = nullptr;
    UserCodeDispatchEntry dispatch = nullptr;
};

// Takes over the entries of a plug-in that has been loaded; a module without
// a library detaches the plug-in again. Tests attach stand-in entries here.
void AttachUserCode(const UserCodeModule& module);

// Runs a script's command in the plug-in; 0 without a plug-in or when the
// plug-in has no command entry.
int32_t CallUserCodeDispatch(int32_t command, int32_t count, int32_t* arguments);
