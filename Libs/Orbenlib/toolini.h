// The library's integer settings. No program of the system names the
// library's settings file or section, so every read answers its default.
#pragma once

#include <string>

// Reads key from the library's section of its settings file and answers the
// text's leading decimal number (0 when it starts with none); the default
// when the file, the section or the key is missing.
int TOOLINI_GetInt(const char* key, int defaultValue);

// Test hook: the settings file (a Windows-style path) and section that
// TOOLINI_GetInt reads; both empty in the programs.
void TOOLINI_SetSourceForTest(const std::string& file, const std::string& section);
