// The dialogs the hot keys and the debug keys open, until the dialogs module
// offers them.
#pragma once

#include <string>

#include "core/error_report.h"

int InputDialog(const char* caption, const char* prompt, char* text);
std::string DebugInputString(const char* format, ...) BRELT_PRINTF(1, 2);
int DebugInputNumber(const char* format, ...) BRELT_PRINTF(1, 2);
void QuickInfo(const char* text);
int ShowPauseDialog();
