// The host side of the user-code plug-in.
#pragma once

#include <cstdint>

// The plug-in's own address for glob (type, number), or none: none without a
// plug-in or when the plug-in lacks the entry.
uint8_t* CallUserCodeGetGlobAddr(int type, int number);
