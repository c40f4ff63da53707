// The sound layer: starting, stopping and querying sounds on the logical
// channels.
#pragma once

// The sound number playing for n (a sound number, or 10000..10007 for a
// logical channel); 0 when none.
int IsSoundRunning(int n);

// Non-zero while spool buffer glob n is being played from or is about to be.
int IsSpoolBufferInUse(int n);

// Queues a request to start sound on channel (-1: the layer chooses) at
// volume with flags (4 and the others as the layer defines them).
void StartSound(int sound, int offset, int channel, int volume, int flags);

// How many sounds were ended by their timer (shown in the system report).
int TimedOutSoundCount();
