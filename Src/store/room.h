// Room state: which room is on screen and whose data is current, what room
// loading took from the current room's blocks (size, entry and exit code,
// picture and palette blocks, transparent colour, depth planes, object
// count), and the current room's local-script table. Room change fills it;
// messages, the resource store, the scheduler and drawing read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Transparent colour of a room without a "TRNS" block.
inline constexpr int kDefaultTransparentColour = 255;
// Buffer glob that holds the room's depth planes, plane 0 first.
inline constexpr int kZPlaneBuffer = 9;
// Depth planes whose offsets the state keeps.
inline constexpr int kNumZPlaneOffsets = 4;
// Bytes of one row of a depth plane: one bit per pixel of 640 columns.
inline constexpr int kZPlaneRowBytes = 80;

struct RoomState {
    int currentRoom = 0;  // room on screen; 0 = none
    int dataRoom = 0;     // room whose data is current
    int widthStrips = 0;  // "RMHD" width in pixels / 8
    int height = 0;       // "RMHD" height in pixels
    // Offsets of "EXCD" and "ENCD" from the room block's start; 0 = none.
    int32_t exitCodeOffset = 0;
    int32_t entryCodeOffset = 0;
    int32_t roomImageOffset = 0;  // of "IM00" inside the room image glob
    int32_t paletteOffset = 0;    // of "PALS" inside the room glob
    int transparentColour = kDefaultTransparentColour;
    int zPlaneCount = 0;  // "RMIH" count + 1, once the buffer is set up
    int32_t zPlaneOffsets[kNumZPlaneOffsets] = {};
    int localObjectCount = 0;  // rows 1..count of the object table
    bool justShown = false;    // the frame prepares the fade and flushes input
    // The two reserved words of the saved room record, kept as loaded.
    int32_t reservedWords[2] = {};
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

// ---- What room loading took from the blocks ----
// Width in pixels (kept as strips) and height from "RMHD".
void SetRoomSize(int widthPixels, int height);
int RoomWidthStrips();
int RoomHeight();
void SetRoomCodeOffsets(int32_t exitOffset, int32_t entryOffset);
int32_t RoomExitCodeOffset();
int32_t RoomEntryCodeOffset();
void SetRoomImageOffset(int32_t offset);
int32_t RoomImageOffset();
void SetRoomPaletteOffset(int32_t offset);
int32_t RoomPaletteOffset();
void SetRoomTransparentColour(int colour);
int RoomTransparentColour();
void SetLocalObjectCount(int count);
int LocalObjectCount();

// ---- Room just shown ----
void MarkRoomJustShown();
bool IsRoomJustShown();
void ClearRoomJustShown();

// ---- Depth planes ----
// Allocates buffer glob 9 for the current room's depth planes, zero-filled:
// the "RMIH" count of the room image + 1 planes of 80 x (room height + 4)
// bytes each, plane k at k x plane size.
void SetupZPlaneBuffer();
int ZPlaneCount();
// Offset of plane k (0..3) inside buffer glob 9.
int32_t ZPlaneOffset(int k);

// ---- Reading the room's blocks ----
// The payload of a block of the current room, which must hold at least need
// bytes; fatal "Room %d has a short %s block" (room, block ID) otherwise.
const uint8_t* RoomBlockPayload(const uint8_t* block, uint64_t need);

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

// ---- Saved games ----
// The room record: current room, data room, local object count, width in
// strips, height, exit and entry code offsets, room image offset, a reserved
// word, palette offset, a reserved word (eleven 32-bit words). Checked before
// loading: rooms within the index's room count, the object count within the
// local object table, the size within what "RMHD" gives, the room image
// offset that of the room image's "IM00" block, offsets not negative, and
// the current and data rooms (when not 0) rooms that this game's
// directory does not mark as missing.
inline constexpr int kRoomRecordBytes = 44;
void SaveRoomRecord(uint8_t* region);
bool CheckRoomRecord(const uint8_t* region, std::string& problem);
// The current room that a saved room record holds.
int SavedCurrentRoom(const uint8_t* region);
// The local object count that a saved room record holds.
int SavedLocalObjectCount(const uint8_t* region);
void LoadRoomRecord(const uint8_t* region);
// The local-script tables "LocalScriptsOffset" (list 0) and
// "LocalScriptsDataOffset" (list 1), 32-bit words.
int32_t LocalScriptsRegionBytes();
void SaveLocalScripts(int list, uint8_t* region);
void LoadLocalScripts(int list, const uint8_t* region);
// One byte each: the room-just-shown flag and the transparent colour.
void SaveRoomJustShown(uint8_t* region);
void LoadRoomJustShown(const uint8_t* region);
void SaveTransparentColour(uint8_t* region);
void LoadTransparentColour(const uint8_t* region);
// The four depth-plane offsets (16 bytes, each 0 or more, ascending) and the
// plane count (4 bytes, 0..kNumZPlaneOffsets + 1: the text mask and four
// depth planes).
inline constexpr int kZPlaneOffsetsRegionBytes = kNumZPlaneOffsets * 4;
void SaveZPlaneOffsets(uint8_t* region);
bool CheckZPlaneOffsets(const uint8_t* region, std::string& problem);
void LoadZPlaneOffsets(const uint8_t* region);
void SaveZPlaneCount(uint8_t* region);
bool CheckZPlaneCount(const uint8_t* region, std::string& problem);
void LoadZPlaneCount(const uint8_t* region);
