#include "sound/sound_commands.h"

// The command list interpreter comes with the sound opcodes; until then no
// list runs (it will fire each playing sound's records as its play position
// passes their triggers).
void RunSoundCommandLists() {}
