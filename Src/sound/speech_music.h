// Speech lines and streamed music: sounds that are read from their files
// while they play.
#pragma once

#include <cstdint>

// Starts streamed sound number sound (a number at or above the index's sound
// count) on channel; variable 119 becomes 0 when it started, -1 when not.
void StartSpooledSound(int sound, int offset, int channel);

// Bytes of the streamed sound's entry in the music table; 0 without one.
int32_t SpooledSoundSize(int sound);
