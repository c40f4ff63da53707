#include "sound/sound_queries.h"

// No sound runs a command program yet, so every program variable reads 0.
int32_t GetSoundVar(int, int) {
    return 0;
}
