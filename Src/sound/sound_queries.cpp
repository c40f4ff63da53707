#include "sound/sound_queries.h"

// No sound plays a command program in this version, so no sound has a
// command list and every program variable reads 0.
int SoundHasCommandList(int) {
    return 0;
}

int32_t GetSoundVar(int, int) {
    return 0;
}
