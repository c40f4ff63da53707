#include "sound/sound_layer.h"

// Nothing plays yet; the sound layer takes these over when it is built.
int IsSoundRunning(int) { return 0; }

int IsSpoolBufferInUse(int) { return 0; }

// Nothing plays yet, so a request to start a sound is dropped; the sound
// layer queues it when it is built.
void StartSound(int, int, int, int, int) {}

int TimedOutSoundCount() { return 0; }
