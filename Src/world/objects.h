// Objects, inventory and flobjects: the lookups through which the scheduler
// finds an object's code.
#pragma once

#include <cstdint>

// Where the object's code lives: 4 a flobject of the current room, 1 a room
// object, 0 an inventory entry, -1 nowhere.
int GetObjectWhere(int object);
// Inventory slot that holds the object, or -1.
int FindInventorySlot(int object);
// Offset of the object's "OBCD" inside the room glob, 8 for a flobject, else 0.
int32_t GetObjectCodeOffset(int object);
// Offset of the verb's code from the start of the object's "OBCD", or 0.
int32_t GetVerbEntry(int object, int verb);
// Flobject glob (type 13) of the object's row in the room's object table, or 0.
int GetObjectFlobjectGlob(int object);
