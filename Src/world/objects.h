// Objects, inventory and flobjects: the room's local object table, the rows
// kept across a room change, the new-name table, and the lookups through
// which the scheduler finds an object's code.
#pragma once

#include <cstdint>
#include <string>

// Bits of an object row's flags.
inline constexpr uint32_t kObjectOrDepthPlanes = 1;  // the object's depth planes are ORed into the room's
inline constexpr uint32_t kObjectKeepFlObject = 2;   // the flobject stays across room changes
// Rows that a room change may keep.
inline constexpr int kMaxSavedFlObjects = 100;
// Entries of the new-name table; 1..9 are used.
inline constexpr int kNumNewNames = 10;
// Objects that may be queued for drawing in one frame.
inline constexpr int kMaxDrawQueue = 80;

// One row of the local object table.
struct ObjectRow {
    uint32_t imageOffset;   // of the object's "OBIM" inside the room glob (0 for a flobject)
    uint32_t codeOffset;    // of the object's "OBCD" inside the room glob (0 for a flobject)
    uint32_t number;        // 0 = free row
    int32_t x, y;           // position in 8-pixel units
    int32_t width, height;  // size in 8-pixel units
    uint32_t facing;        // walk-to facing byte of "CDHD"
    uint32_t parent;        // local index of the parent object, 0 = none
    uint32_t parentState;   // the state the parent must have
    uint32_t state;         // copy of the object's global state
    uint32_t flobject;      // flobject glob (type 13), 0 for a room object
    uint32_t homeRoom;      // the room a flobject came from
    uint32_t flags;         // kObjectOrDepthPlanes, kObjectKeepFlObject
};

// Bytes of a "CDHD" payload that a row is filled from.
inline constexpr uint32_t kCodeHeaderPayloadBytes = 17;
// Number, position, size (in 8-pixel units), parent, parent state and
// facing from a "CDHD" payload of kCodeHeaderPayloadBytes.
void FillRowFromCodeHeader(ObjectRow& row, const uint8_t* cdhd);

// Brings an object of another room into the current room as a flobject, in
// the given row or (-1) the first free one; nothing when row is -1 and the
// object has a row, or when it is among the saved flobjects.
void LoadFlObject(int object, int row);

// Sizes the table for the index's local-object maximum: rows 0..max - 1,
// of which 1..max - 1 hold objects. All rows cleared.
void AllocateObjectTable(int localObjectMaximum);
// The index's local-object maximum (rows are 1 .. maximum - 1).
int LocalObjectMaximum();
// Row n (0 .. maximum - 1); fatal outside the table.
const ObjectRow& GetObjectRow(int n);
ObjectRow& MutableObjectRow(int n);

// Row index 1..count of the object in the current room, or -1.
int FindLocalObject(int object);

// -1 empties the saved list; else appends a copy of row n. A 101st row is
// fatal "Too many flobjects saved on room transition."
void SaveFlObject(int n);
// Appends every saved row to the local table (the count grows by one each)
// and empties the saved list. Rows that would not fit are fatal "Too many
// objects in current room" before any is written.
void RestoreFlObjects();
int SavedFlObjectCount();
// Sets or clears the keep bit of the object's row; nothing without a row.
void SetFlObjectKeep(int object, bool on);

// The queue of local objects to draw this frame. An 81st entry in one frame is
// fatal "Draw object que overflow"; unqueuing turns the index's entries to 0,
// which drawing skips.
void QueueDrawObject(int index);
void UnqueueDrawObject(int index);
// Empties this frame's queue of objects to draw.
void ClearDrawObjectQueue();
int DrawQueueCount();
// Draws every non-zero entry in queue order, then empties the queue.
void DrawQueuedObjects();

// Each row's state becomes its object's global state (every frame).
void CopyObjectStates();
// When a's row lies after b's: stops both objects' scripts and swaps the two
// rows, so that a comes first. Nothing otherwise.
void SwapObjectOrder(int a, int b);

// The inventory: an object number per slot (0 = free), sized from the index
// file's inventory maximum. Slot k's code is inventory glob k.
void AllocateInventory(int slots);
int InventorySlotCount();
int InventoryObject(int slot);
void SetInventoryObject(int slot, int object);

// The new-name table: entry n (1..9) pairs an object with new-name glob n.
int NewNameObject(int n);
void SetNewNameObject(int n, int object);

// Where the object's code lives: 4 a flobject of the current room, 1 a room
// object, 0 an inventory entry, -1 nowhere.
int GetObjectWhere(int object);
// Inventory slot that holds the object, or -1.
int FindInventorySlot(int object);
// Offset of the object's "OBCD" inside the room glob, 8 for a flobject, else 0.
int32_t GetObjectCodeOffset(int object);
// Address of the object's "OBCD" (room glob, flobject glob + 8 or its
// inventory glob), or nullptr.
uint8_t* GetObjectCodePtr(int object);
// Offset of the verb's code from the start of the object's "OBCD", or 0. The
// first entry naming the verb or the default verb 255 answers.
int32_t GetVerbEntry(int object, int verb);
// Image count of the object's "IMHD"; 0 without a row or "IMHD".
int GetObjectImageCount(int object);
// Flobject glob (type 13) of the object's row in the room's object table, or 0.
int GetObjectFlobjectGlob(int object);

// The object at room point (x, y), or 0: rows in table order, skipping free
// rows and objects of class 32; an object's polygon decides inside it, and
// outside it too when system variable 76 is set, else its rectangle. With a
// filter, its first value k takes the object only when it has class k & 127
// (bit 7 set) or has not (bit 7 clear); the search goes on otherwise.
int FindObjectAt(int32_t x, int32_t y, const int32_t* filter);

// Position queries: 0 with the answer in x and y, or -1 when absent.
// Numbers 1..61 up to system variable 10 are actors; an object in the room
// answers its walk-to point, one in the inventory its owner's position.
int GetObjectOrActorXY(int number, int32_t* x, int32_t* y);
// Walk-to point of an object in the room: its hot spot for the current state
// plus its position, moved onto the walk boxes; facing = the row's facing & 3.
// -1 and nothing changed for an object without a row.
int GetObjectWalkTo(int object, int32_t* x, int32_t* y, int32_t* facing);
// Distance between two sides, each a point (kind 0: (a, ay)) or an actor or
// object number: max(|dx|, |dy|) x 255 over the sides' mean scale (at least
// 1); -1 when a side is absent.
int32_t GetDistance(int kind1, int32_t a, int32_t ay, int kind2, int32_t b, int32_t by);
// The distance of two positions of the given scales.
int32_t ScaledDistance(int64_t dx, int64_t dy, int scale1, int scale2);

// Copies the object's "OBCD" (from its flobject, else from room's glob) into
// the first free inventory slot 1 .. maximum - 1 and its inventory glob.
void PickupObject(int object, int room);

// Takes an object away (new owner 0): stops its scripts; frees an owned
// object's inventory code and slot, or a room object's flobject glob and row.
void RemoveObject(int object);

// Frees the table and forgets the saved rows and new names (shutdown and
// tests).
void ResetObjectTable();

// ---- Saved games ----
// The local object table: every row 0 .. maximum - 1 of 14 32-bit fields in
// declared order. Checked before loading: object numbers within the global
// lists, positions and sizes within what a "CDHD" gives, parents within the
// table, flobject globs within their type.
inline constexpr int kObjectRowBytes = 56;
int32_t ObjectTableRegionBytes();
void SaveObjectTable(uint8_t* region);
bool CheckObjectTable(const uint8_t* region, std::string& problem);
// Whether each of rows 1..count of a saved object table (that passed
// CheckObjectTable) that held a flobject can be filled again by
// LoadFlObject: enough flobject globs for them all, and each object's room
// (from rooms, the saved object rooms' list) a room of the index whose data
// holds the object's code and image blocks. The rooms' globs are loaded;
// nothing of the game changes.
bool CheckSavedFlObjects(const uint8_t* region, int count, const uint8_t* rooms, std::string& problem);
void LoadObjectTable(const uint8_t* region);
// The new-name table "NewNameObjectsNum", 10 32-bit entries.
inline constexpr int kNewNameRegionBytes = kNumNewNames * 4;
void SaveNewNameObjects(uint8_t* region);
void LoadNewNameObjects(const uint8_t* region);
// The facing (0..3) that the last walk-to lookup answered, one byte.
void SaveWalkToFacing(uint8_t* region);
void LoadWalkToFacing(const uint8_t* region);
