// Global object lists: the state, owner, room and classes of every object of
// the game (objects 0 .. global count - 1). They live for the whole game; the
// index file gives their size and starting values.
#pragma once

#include <cstdint>

// Owner value of an object that lies in a room.
inline constexpr int kOwnerInRoom = 15;

// Sizes the four lists ("MasterObjectStateList", "MasterObjectOwnerList",
// "MasterObjectRoomList", "MasterObjectClassList") for count objects, zeroed.
void AllocateObjectStateTables(int count);
// Frees the lists (shutdown and tests).
void ResetObjectStates();
int GlobalObjectCount();

// Fills the lists from the index file's object runs: count state bytes, count
// owner bytes, count room bytes, then count little-endian class words.
// count must equal the lists' size.
void LoadObjectStateLists(const uint8_t* runs, int count);

// Accessors; an object outside 0 .. count - 1 is a fatal range report naming
// the operation.
int getRoom(int object);
int getState(int object);
void putState(int object, int state);  // state 0..255
int getOwner(int object);
void putOwner(int object, int owner);  // owner 0..15
// Class -1 gives the whole class word; otherwise class & 127 names class
// 1..32 (bit class - 1) and the result is 1 when the object has it.
int32_t getClass(int object, int aclass);
void putClass(int object, int aclass, bool on);
// Every class of the object off at once, as putClass(object, c, false) for
// each class 1..32.
void ClearClasses(int object);

// Saved games: the state, owner, room and class lists (list 0..3), each its
// whole allocation (classes as 32-bit words); 0 bytes before the index is read.
inline constexpr int kNumObjectLists = 4;
int32_t ObjectListRegionBytes(int list);
void SaveObjectList(int list, uint8_t* region);
void LoadObjectList(int list, const uint8_t* region);
