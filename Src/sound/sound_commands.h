// Sound command programs: the command lists ("SBNG") that playing sounds
// carry, run against each sound's play position.
#pragma once

// Runs the due records of every playing sound's command list; once per
// frame, from UpdateSounds.
void RunSoundCommandLists();
