// Questions the actor drawing asks of a playing sound.
#pragma once

#include <cstdint>

// Whether the sound plays with a command list: 0 until sounds run their
// command programs.
int SoundHasCommandList(int sound);
// Variable n of the sound's command program: 0 until sounds run their
// command programs.
int32_t GetSoundVar(int sound, int var);
