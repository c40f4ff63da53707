// Questions the actor drawing asks of a playing sound's command program.
#pragma once

#include <cstdint>

// Variable n of the sound's command program: 0 until sounds run their
// command programs.
int32_t GetSoundVar(int sound, int var);
