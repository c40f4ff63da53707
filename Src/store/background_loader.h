// The background load queue: globs read from their data files a piece at a
// time in the frame's spare time.
#pragma once

#include <cstdint>

// Queues a glob for reading in the spare time, in the order of its key.
void QL_QueueGlobForLoad(int type, int number, int orderKey);

// Completes the reading of a queued glob at once.
void QL_FinishGlobRead(int type, int number);

// Drops a queued glob from the queue.
void QL_KillGlobInQueue(int type, int number);

// The milliseconds of a frame's spare time that the idle pass keeps back
// from the spare-time readers: the setting BackGLoaderMinMSecNeeded once the
// loader is set up, 5 before.
int QL_MinMSecNeeded();

// The data drive's speed in bytes per millisecond of reading: the setting
// CDROMBufferingSpeed (in KB a second) x 1024 / 1000. Read once.
int32_t QL_DriveSpeed();

// Forgets the settings read (module reset).
void ResetBackgroundLoader();
