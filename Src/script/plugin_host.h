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
