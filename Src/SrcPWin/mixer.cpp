#include "SrcPWin/mixer.h"

// Answers as a machine without sound output; the mixer module takes these
// over when it is built.
void PrefillMixer() {}

bool IsSoundOutputOn() { return false; }

int FillSpoolBuffers() { return 0; }

void MaxActiveSamples() {}

void ResetActiveSamples() {}

void ApplySoundCardOption(int) {}

int WaveOutFailCount() { return 0; }
