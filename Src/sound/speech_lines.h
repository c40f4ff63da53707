// Speech lines: recorded speech that talk text starts at its text cursor,
// by file name or by offset and length in the speech file. No speech is
// played in this version: no line is ever running.
#pragma once

#include <cstdint>

// Starts the speech line in the named file for text shown at (x, y).
void PlayTalkieFile(const char* name, int32_t x, int32_t y);
// Starts the speech line at offset with length bytes for text at (x, y).
void PlayTalkieLine(int32_t offset, int32_t length, int32_t x, int32_t y);
// Whether a speech line is running.
bool IsTalkieRunning();
// Stops the running speech line.
void StopTalkie();
