// Index file: the room tables that the file layer needs to find a room's data
// ("DLFL" offsets, "DISK" numbers, the "RNAM" names).
//
// The index reader fills these tables; until it reads a game they hold no
// rooms. SetRoomTables is how the reader (and tests) put them in place.
#pragma once

#include <cstdint>

// Rooms 0 .. count - 1 have table rows.
int NumberOfRooms();
// Number of the data file that holds room (the "DISK" entry); 0 outside the table.
int RoomDiskNumber(int room);
// Offset of the room's data within its data file (the "DLFL" entry); 0 outside the table.
int32_t RoomFileOffset(int room);
// The room's name; empty text when the list or the room is missing.
const char* RoomNumberToName(int room);

// Puts the tables in place: count rows of offsets and disk numbers; names
// holds room r's name at r (nullptr entries, or names nullptr, for no name).
void SetRoomTables(int count, const int32_t* offsets, const uint8_t* disks, const char* const* names);
void ResetRoomTables();
