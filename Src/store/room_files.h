// Room files: the data file that holds a room, opened on a caller's slot
// variable. The cache keeps up to five room files open, one per caller's slot
// variable, so that rooms of one data file share one open; the engine's
// current resource file is one such variable.
#pragma once

#include <cstdint>

inline constexpr int kRoomFileCacheSize = 5;

struct RoomFileCacheRow {
    int room;         // -1 = none
    int slot;         // -1 = none
    int dataFile;     // -1 = none
    uint32_t serial;  // PF_SlotInfo(slot).serial of the open that made the row
};

// The mask that OpenRoomFile chose for its last open: the data-file mask, or
// 0 for loose files. The background loader copies it into its entries;
// operations that open unmasked files save it, set 0 and restore it.
uint8_t CurrentFileMask();
void SetCurrentFileMask(uint8_t mask);

// OpenRoomFile opens the file holding room (or, for -1, closes the caller's
// file) on the caller's slot variable and returns the room's offset within
// it. A file that cannot be opened ends the program in order after dialog
// 104; it never returns with a failed open.
int32_t OpenRoomFile(int room, int* slotVariable);
int32_t OpenRoom(int room);  // on the current resource file
// A row whose file was closed through its slot meanwhile reads as free.
const RoomFileCacheRow& RoomFileCacheEntry(int row);

// The engine's current resource file and the data room's offset inside it.
int CurrentResourceFile();
int* CurrentResourceFileVariable();
int32_t CurrentRoomOffset();

// Closes the room files and clears the cache, the mask and the current
// resource file (restart and tests).
void ResetRoomFiles();
