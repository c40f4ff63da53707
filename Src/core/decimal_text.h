// Reading decimal numbers out of text (command lines, settings).
#pragma once

// The decimal number at text: an optional sign, then digits; text with no
// digits gives 0. Values beyond 32 bits are held at the limits. *end, where
// given, gets the first character after the number.
int ParseDecimalNumber(const char* text, const char** end = nullptr);
