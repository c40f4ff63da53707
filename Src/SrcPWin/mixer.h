// Sound output as the rest of the engine sees it: the calls that long
// operations make so that sound keeps playing while the frame is held up.
#pragma once

// Lets the mixer queue all the output it can; the heap and the glob loaders
// call it before they move or read data.
void PrefillMixer();

// Whether a sound device is open and producing output.
bool IsSoundOutputOn();

// Before an operation that holds the frame up for a while (a fade, printing):
// FillSpoolBuffers reads the streamed sounds ahead (1 when anything was read)
// and MaxActiveSamples lets the mixer queue as many wave buffers as it may.
// Afterwards ResetActiveSamples returns the queue to its normal length.
int FillSpoolBuffers();
void MaxActiveSamples();
void ResetActiveSamples();

// Switches to sound card option n of the game's .INF file (-1: none); the
// options dialog hands over the player's choice.
void ApplySoundCardOption(int n);
// How many wave writes the device refused (shown in the system report).
int WaveOutFailCount();
