// Small helpers of the platform side: debug output, the local time and
// starting another program.
#pragma once

#include <ctime>

#include "core/error_report.h"

// Formats into a 256-character buffer (cut to fit) and writes it to the
// debug output, standard error.
void DebugPrintf(const char* format, ...) BRELT_PRINTF(1, 2);

// The local time now (platform::WallClockNow): month counted from 0, year as
// years since 1900.
void GetDateTime(int* second, int* minute, int* hour, int* day, int* month, int* year);
// The same for a given moment.
void DateTimeAt(std::time_t moment, int* second, int* minute, int* hour, int* day, int* month, int* year);

// Starts the program a Windows command line names, with its arguments split
// as Windows splits them, directly and never through a shell, and does not
// wait for it. A program name with a folder in it is a Windows path. False
// when it could not start.
bool RunProgram(const char* commandLine);
