#include "sound/speech_music.h"

#include "script/system_vars.h"
#include "script/variables.h"

// No music table is read yet, so no streamed number has an entry: nothing
// starts (once the table exists, this opens the entry's file and plays it
// on the channel).
void StartSpooledSound(int, int, int) {
    SetGlobalVar(kVarFailureFlag, -1);
}

// Without a music table no streamed sound has a size (it will answer the
// size of the sound's table row).
int32_t SpooledSoundSize(int) {
    return 0;
}
