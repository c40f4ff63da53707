// The index file: the game's maxima that size the engine's tables, the
// directories that say where each disk glob lies, the room tables ("DLFL"
// offsets and "DISK" numbers), the room names, the starting state of the
// global objects, the default settings text and the arrays made at start.
//
// The file is a plain run of fifteen top-level blocks, each ID once, in any
// order. ReadIndexFile (engine start, once) takes the maxima, registers the
// glob types and sizes the room tables (the engine's start sizes the other
// modules' tables from the maxima); ReadIndexBlocks (every engine reset)
// fills the store's own tables and keeps the object lists and the start-up
// arrays, from which the engine fills the object table and makes the arrays
// (FillTablesFromIndex); ReadRoomNames (every engine reset) keeps the "RNAM"
// list in temp glob 7.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int kIndexBlockCount = 15;
// Temp glob that holds the room-name list.
inline constexpr int kRoomNameGlob = 7;
// Room names are copied into a buffer of this many bytes, terminator included.
inline constexpr int kRoomNameBufferSize = 256;

// The 22 values of "MAXS", in file order; each 0 unless given.
struct IndexMaxima {
    uint16_t variables{};
    uint16_t reserved{};
    uint16_t roomLocalVariables{};
    uint16_t localObjects{};
    uint16_t arrays{};
    uint16_t skipped1{};
    uint16_t skipped2{};
    uint16_t flobjects{};
    uint16_t inventoryObjects{};
    uint16_t rooms{};
    uint16_t scripts{};
    uint16_t sounds{};
    uint16_t charsets{};
    uint16_t costumes{};
    uint16_t globalObjects{};
    uint16_t images{};
    uint16_t sprites{};
    uint16_t localScripts{};
    uint16_t heapKb{};  // 0: the HeapSize setting decides
    uint16_t palettes{};
    uint16_t extraCount{};  // system variable 131 at every engine reset
    uint16_t talkies{};
};

// First pass: counts the blocks, takes the maxima, registers the glob types
// and allocates the room tables.
void ReadIndexFile();
// Registers each glob type with the count the maxima give it, and the
// fixed-count types at their fixed counts (the first pass; tests that size a
// game of their own).
void RegisterGlobTypes(const IndexMaxima& maxima);
// Second pass: the directories, room tables, object lists, default settings
// text and start-up arrays.
void ReadIndexBlocks();

// A start-up array of "AARY": variable := an array of 0..firstBound by
// 0..secondBound, of bits or of 32-bit elements.
struct IndexStartArray {
    int variable;
    int firstBound;
    int secondBound;
    bool bits;
};
// The start-up arrays of the last ReadIndexBlocks, in file order.
std::span<const IndexStartArray> IndexStartArrays();
// The "DOBJ" lists of the last ReadIndexBlocks for count global objects:
// count state bytes, count owner bytes, count room bytes and count class
// words. Fatal "Block DOBJ too small" when the block holds fewer.
const uint8_t* IndexObjectLists(int count);
// The "RNAM" list into temp glob 7, when it is the file's first block.
void ReadRoomNames();

bool IsIndexRead();
// The maxima read by ReadIndexFile (all 0 before).
const IndexMaxima& GetIndexMaxima();
// The "INIB" block, header included, as read by the last ReadIndexBlocks;
// nullptr before.
const uint8_t* DefaultINIBlock();

// Rooms 0 .. count - 1 have table rows; room 0, the index file itself, is
// always there.
int NumberOfRooms();
// Number of the data file that holds room (the "DISK" entry); 0 outside the table.
int RoomDiskNumber(int room);
// Offset of the room's data within its data file (the "DLFL" entry); 0 outside the table.
int32_t RoomFileOffset(int room);

// The room's name in a static buffer; empty text when the list or the room
// is missing.
const char* RoomNumberToName(int room);
// Number of the first room whose name begins with text (letter case counts;
// empty text matches the first entry); -1 when none does or there is no list.
int RoomNameToNumber(const char* text);

// Puts room tables in place without an index file: count rows of offsets and
// disk numbers; names holds room r's name at r (nullptr entries, or names
// nullptr, for no name). The names serve while temp glob 7 holds no list.
void SetRoomTables(int count, const int32_t* offsets, const uint8_t* disks, const char* const* names);
void ResetRoomTables();

// Frees the index's own tables and forgets the maxima (shutdown and tests).
// The tables of other modules stay with their owners.
void ResetIndexFile();
