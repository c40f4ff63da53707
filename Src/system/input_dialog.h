// Text input (dialog 4020 of the program's own resources) and the debug
// prompts built on it.
#pragma once

#include <cstddef>
#include <string>

#include "core/error_report.h"

// Buffers of the input dialog, terminating zero included: its caption, its
// prompt, and the text that OK copies back (126 characters at most).
inline constexpr size_t kInputCaptionSize = 260;
inline constexpr size_t kInputPromptSize = 256;
inline constexpr size_t kInputTextSize = 127;

// The answer of DebugInputNumber after Cancel or an empty entry.
inline constexpr int kDebugInputCancelled = 4660;

// Shows the input dialog with caption, prompt and text (each cut to its
// buffer) over the main window, a quarter of the free height down the
// screen. OK copies the entry back into text (textSize bytes with the zero,
// at most 126 characters) and answers 1; Cancel answers 0 and leaves text.
int InputDialog(const char* caption, const char* prompt, char* text, size_t textSize);

// The formatted prompt (256 characters) in the input dialog titled
// "Debugging Input String", the field empty: the entry, or "" after Cancel.
std::string DebugInputString(const char* format, ...) BRELT_PRINTF(1, 2);
// The same titled "Debugging Input Number": the decimal number entered, or
// kDebugInputCancelled after Cancel or for an empty entry.
int DebugInputNumber(const char* format, ...) BRELT_PRINTF(1, 2);
