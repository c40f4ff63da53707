// Room state: which room is on screen and whose data is current, and the
// current room's local-script table. Room loading and room change fill it;
// messages, the resource store and the scheduler read it.
#pragma once

#include <cstdint>
#include <vector>

struct RoomState {
    int currentRoom = 0;  // room on screen; 0 = none
    int dataRoom = 0;     // room whose data is current
    // Local script s (script number 2048 + s): offset of its block from the
    // room block's start (0: not in this room) and of its code inside that
    // block. Sized by the index file's local-script count.
    std::vector<int32_t> localScriptsOffset;
    std::vector<int32_t> localScriptsDataOffset;
};

int CurrentRoom();
int DataRoom();
void SetCurrentRoom(int room);  // also makes it the data room
void ResetRoomState();

// Sizes the local-script table (the index file's local-script count) and
// clears it.
void SetLocalScriptCount(int count);
int LocalScriptCount();
// Forgets every local script (a new room is loaded).
void ClearLocalScriptTables();
// Records local script index's block offset and code offset (index in range).
void SetLocalScriptEntry(int index, int32_t blockOffset, int32_t dataOffset);
// Offsets of local script index; 0 outside the table.
int32_t LocalScriptsOffset(int index);
int32_t LocalScriptsDataOffset(int index);
