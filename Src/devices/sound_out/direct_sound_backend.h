// Sound output through DirectSound: each of the eight channels is a secondary
// buffer holding a copy of the sound's data, played once or looping. The
// library is found by the setting DSoundDLLPath; when it is missing or
// refuses, the start falls back to the own mixer.
#pragma once

#include "platform/direct_sound.h"
#include "system/sound_output.h"

namespace dsound {

// Finds the library and creates its object: 1 ready, 0 not available.
int LoadDirectSound();
// Starts a channel: 1 when a buffer plays.
int StartChannel(const SoundChannelStart& start);
// Stops a channel (its end is reported with type 1); 1.
int StopChannel(int channel);
// Reports buffers that ended or were lost, then the sound layer's callbacks.
void ServiceSound();
// Pauses (non-zero) or resumes every buffer at its saved position; 1.
int PauseSound(int pause);
// Stops and frees every buffer and the object.
void ShutdownSoundSystem();
// Frees every buffer and the object without reporting their ends, and forgets
// the library, pause and all: the state before the program's start (module
// reset).
void ResetDirectSound();
// The object, for the video library's sound; nullptr until loaded.
platform::DirectSound* GetDirectSoundObject();

// The back end as the sound layer sees it.
SoundBackEnd& BackEnd();

}  // namespace dsound
