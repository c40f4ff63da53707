// Speech lines (talkie lines): recorded speech that talk text starts at its
// text cursor, by offset and size in the speech file or, in project mode, by
// the name of a loose file. A line is read into sound glob 1 and plays as
// the talkie on the speech channel (variable 51).
#pragma once

#include <cstdint>

// Starts the speech line in the loose file named name (project mode only;
// folder TLKPath). x and y are not used.
void PlayTalkieFile(const char* name, int32_t x, int32_t y);
// Starts the speech line of size bytes at offset in the speech file. x and y
// are not used.
void PlayTalkieLine(int32_t offset, int32_t size, int32_t x, int32_t y);
// Whether the last line started and sound 1 is still queued or playing.
bool IsTalkieRunning();
// Stops the speech line (sound 1), unless a channel's end is being handled.
void StopTalkie();

// The speech file's slot (-1 until the first line) and the offset of the
// last line (tests).
int SpeechFileSlot();
int32_t LastTalkieOffset();

// Forgets the talkie state (module reset; the file layer's reset closes the
// speech file).
void ResetSpeechLines();
