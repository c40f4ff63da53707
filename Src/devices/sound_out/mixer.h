// Sound output as the rest of the engine sees it. Every operation goes to the
// back end chosen at start by the setting MixerType: 1 is the program's own
// mixer over the wave-out device, 2 DirectSound and 3 the outside audio
// library; without a chosen back end the operations do nothing.
#pragma once

// Records the back end chosen at start. The sound-in-use switch follows it:
// on while the own mixer is the back end, with a device or without.
void SetMixerType(int type);

// Lets the mixer queue all the output it can; the heap and the glob loaders
// call it before they move or read data.
void PrefillMixer();

// The sound-in-use switch: while the own mixer is the back end it reads
// sound globs as they play, so the resource store keeps a playing sound glob
// in memory.
bool IsSoundOutputOn();

// Before an operation that holds the frame up for a while (a fade, printing):
// FillSpoolBuffers reads the streamed sounds ahead (1 when anything was read)
// and MaxActiveSamples lets the mixer queue as many wave buffers as it may.
// Afterwards ResetActiveSamples returns the queue to its normal length.
int FillSpoolBuffers();
void MaxActiveSamples();
void ResetActiveSamples();

// The idle pass, before ServiceSound: the streamed sounds read ahead in the
// ms milliseconds allowed (the second value is not used); 1 when anything
// was read or begun. Own mixer only, else 0.
int SpoolSoundAhead(int ms, int unused);
// The idle pass and long draws: collects what the device has played and
// queues new output.
void ServiceSound();
// Pauses (non-zero) or resumes the output; 1.
int PauseSound(int pause);
// Stops device channel 0..7 (an ended sound is reported); 0 without output.
int StopChannel(int channel);
void StopAllChannels();
// Whether the mixer is marked disabled (the sound layer then drops every
// end callback).
int MixerIsDisabled();
// Platform shutdown: the device is closed and its buffers freed.
void ShutdownSoundSystem();
// Writes the mixer's state to its dump file (own mixer only).
void DumpMixer();

// No back end: a loaded DirectSound or outside-library back end shut down
// without end reports, the mixer without a device and its buffers freed
// (module reset).
void ResetSoundOutput();

// Switches to sound card option n of the game's .INF file (-1: none); the
// options dialog hands over the player's choice.
void ApplySoundCardOption(int n);
// How many wave writes the device refused (shown in the system report).
int WaveOutFailCount();
