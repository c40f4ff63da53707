#include "sound/sound_layer.h"

// Nothing plays yet; the sound layer takes these over when it is built.
int IsSoundRunning(int) { return 0; }

int IsSpoolBufferInUse(int) { return 0; }
