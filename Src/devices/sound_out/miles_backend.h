// Sound output through the outside audio library's quick interface: each of
// the eight channels holds a handle loaded from a copy of an "XSOU" sound's
// "XDAT" data. The library and its twelve entry points are found by name
// through settings; when any is missing or its start-up fails, the start
// tries DirectSound next.
#pragma once

#include "system/sound_output.h"

namespace miles {

// Finds the library and its entries and starts it: 1 ready, 0 not available.
int LoadMilesLibrary();
// Starts a channel: 1 when its handle plays.
int StartChannel(const SoundChannelStart& start);
// Stops a channel (its end is reported with type 1); 1.
int StopChannel(int channel);
// Whether the channel's handle still plays, by the library's status.
bool ChannelIsPlaying(int channel);
// Serves the library, reports handles that finished, then the sound layer's
// callbacks.
void ServiceSound();
// Pauses (non-zero) or resumes every handle at its saved position; 1.
int PauseSound(int pause);
// Stops and frees every handle and shuts the library down.
void ShutdownSoundSystem();
// Frees every handle without reporting their ends, shuts a started library
// down and forgets it, pause and all: the state before the program's start
// (module reset).
void ResetMiles();
// The library's digital driver, for the video library; nullptr unless loaded.
void* GetMilesDigitalDriver();

// The back end as the sound layer sees it.
SoundBackEnd& BackEnd();

}  // namespace miles
