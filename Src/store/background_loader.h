// The background load queue: scripts ask for globs ahead of need; each is
// allocated at once and its bytes are read from its data file a piece at a
// time in the frame's spare time, at the measured speed of the data drive.
// A fetch of a glob still being read finishes it at once. The drive's speed
// is measured once per machine and drive and kept in the settings file.
#pragma once

#include <cstdint>

inline constexpr int kQueueRows = 64;

// One queued glob.
struct QL_QueueEntry {
    int32_t inUse;
    int32_t orderKey;  // the lowest key is read first
    int32_t number;
    int32_t type;
    int32_t room;  // the room whose data file holds the glob
    int32_t pieces;
    int32_t mask;    // the data-file mask in force when the glob was queued
    int32_t offset;  // the glob's offset inside its room's data
    int32_t bytesDone;
    int32_t size;
    int32_t bytesLeft;
};

// Engine start: reads the settings, measures the drive unless a result is
// stored for it, and empties the queue.
void QL_InitQueueLoader();

// Queues a glob for reading in the spare time, in the order of its key. A
// glob that is queued or resident already only has its age renewed; a full
// queue ignores the request.
void QL_QueueGlobForLoad(int type, int number, int orderKey);

// One idle step with ms milliseconds to spare: a piece of the glob being
// read, or the choice of the next one.
void QL_ProcessQueue(int ms);

// Reads the next n bytes (cut to what is left) of the glob being read.
void QL_ReadGlobBytes(int32_t n);

// Completes the reading of a queued glob at once. When the read comes up
// short the glob is dropped, to be loaded as usual.
void QL_FinishGlobRead(int type, int number);

// Drops a queued glob from the queue.
void QL_KillGlobInQueue(int type, int number);

bool QL_IsGlobInQueue(int type, int number);

// Percent read of a queued glob; 100 for a resident glob that is not
// queued; -1 otherwise.
int QL_GetGlobLoadProgress(int type, int number);

// The milliseconds of a frame's spare time that the idle pass keeps back
// from the spare-time readers: the setting BackGLoaderMinMSecNeeded once the
// loader is set up, 5 before.
int QL_MinMSecNeeded();

// The data drive's speed in bytes per millisecond of reading: the setting
// CDROMBufferingSpeed, by default the measured speed (in KB a second),
// x 1024 / 1000. 0 before the loader is set up.
int32_t QL_DriveSpeed();

// The settings key that holds the drive's measured speed for the speech
// file's path: "Drive%cBufferingTestResult" with its drive letter, else
// "DriveBufferingTestResult". Into key (at least 32 characters).
void QL_DriveKeyName(const char* speechPath, char* key, int keySize);

// ---- Tests ----
// The queue's row (0..63) and the row being read (-1 for none).
const QL_QueueEntry& QL_QueueRow(int row);
int QL_CurrentRow();
// The loader's file slot (-1 when closed).
int QL_LoaderFile();

// Forgets the queue, the file and the settings read (module reset).
void ResetBackgroundLoader();
