// Expansion of the formats in script texts: "%d", "%b", "%x", "%c" and "%s"
// take the next value of a list.
#pragma once

#include <cstdint>

// Copies format to output, expanding each conversion with the next of the
// valueCount values (0 once they run out): "%d" decimal, "%b" binary and "%x"
// lower-case hexadecimal (both as unsigned 32-bit), "%c" the value's low byte
// as a character, "%s" the text of the array the value names, or
// "(NULLSTR)" when it names none. "%" followed by anything else writes "%"
// and goes on with that character. The builds without
// formatsAllConversions expand only "%d" and "%s".
//
// The output holds outputSize bytes (at least 1) and is always
// zero-terminated; what does not fit is cut. Returns the position after the
// format's terminating zero.
const char* FormatScriptString(char* output, int outputSize, const char* format, const int32_t* values,
                               int valueCount);
