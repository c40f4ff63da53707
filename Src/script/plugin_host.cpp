#include "script/plugin_host.h"

// No plug-in is loaded yet; the plug-in host takes this over when it is built.
bool g_userCodeServesGlobs = false;
uint8_t* CallUserCodeGetGlobAddr(int, int) { return nullptr; }
