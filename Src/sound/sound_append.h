// Feeding a playing sound: scripts append the command list and the samples
// of other sounds to a sound (the target), so that one sound keeps playing
// fresh data. The target's sample data is a ring that the appended samples
// fill round and round; its command list keeps the records not yet fired
// and gains the appended ones, their triggers moved on by everything
// appended before them.
#pragma once

// Appends the source sound's command records and samples to the target.
// Source -1 starts the target's data over (write position and appended
// length 0). A target other than the last one starts over too. Fatal "Bad
// sound %d data" when the target's command list block cannot hold the merged
// list, when the source has more samples than the target holds, or when
// either lacks its samples.
void AppendSoundData(int target, int source);

// Forgets the write position, the appended length and the last target
// (module reset).
void ResetSoundAppend();
