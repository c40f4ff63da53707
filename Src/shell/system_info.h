// The system information report (dialog 124): what the program knows of the
// machine, the sound and video tests and the game, with a button that copies
// it to the clipboard.
#pragma once

#include <cstddef>

#include "core/error_report.h"

// The report's buffer, terminating zero included.
inline constexpr size_t kSystemInfoSize = 8096;
// One AppendFormat's piece, terminating zero included.
inline constexpr size_t kAppendFormatSize = 4096;

// Shows the report over the open dialog ownerId (0: the main window).
void ShowSystemInfo(int ownerId);

// Writes the report into buffer (size bytes with the zero; at most
// kSystemInfoSize are used).
void BuildSystemInfo(char* buffer, size_t size);

// Formats into a piece of kAppendFormatSize (cut to fit) and appends it to
// the zero-terminated text in buffer, which holds size bytes: what does not
// fit is cut, and the text stays terminated.
void AppendFormat(char* buffer, size_t size, const char* format, ...) BRELT_PRINTF(3, 4);
