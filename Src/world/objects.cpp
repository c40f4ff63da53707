/*
 * Keeps the room's local object table: rows from 1 up to LocalObjectCount, each caching a global
 * object's number, position and size in 8-pixel units, state and parent. Each row also holds
 * either offsets into the current room glob or the number of a flobject glob that holds copied
 * code and image blocks. Around the table sit the flobject save list used across room changes, the
 * per-frame draw queue, the new-name entries and the inventory slots, each slot's object owning an
 * inventory glob. GetObjectWhere, GetObjectCodePtr and GetVerbEntry use the owner byte and the row
 * to decide whether an object's code lies in the room, a flobject or the inventory. LoadFlObject
 * and PickupObject copy blocks out of a room glob while holding the globs in place, and the
 * saved-game functions write each row as fourteen 32-bit fields and check a saved table before it
 * is loaded.
 */
#include "world/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/byte_cursor.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "gfx/polygons.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_load.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/boxes.h"
#include "world/object_state.h"
#include "world/room_background.h"

namespace {

// All table state lives in one file-local value, so ResetObjectTable can clear it with one
// assignment. The rows are sized by AllocateObjectTable and the inventory by AllocateInventory.
struct ObjectTable {
    int maximum = 0;
    std::vector<ObjectRow> rows;  // 0 .. maximum - 1
    // Whole row copies taken by SaveFlObject, so they stay valid after the room's rows are
    // rewritten.
    ObjectRow saved[kMaxSavedFlObjects] = {};
    int savedCount = 0;
    int32_t newNames[kNumNewNames] = {};
    // Object number per inventory slot, 0 = free.
    std::vector<uint32_t> inventory;
    // Local indexes to draw this frame; 32-bit so that any local maximum fits.
    int32_t drawQueue[kMaxDrawQueue] = {};
    int drawCount = 0;
    // The facing that the last walk-to lookup answered (kept in saved games).
    uint8_t lastWalkToFacing = 0;
};

// Four-character ids of the room data blocks, matched by findBlock and the block-finder hooks.
constexpr uint32_t kRMHD = MakeId("RMHD");
constexpr uint32_t kOBCD = MakeId("OBCD");
constexpr uint32_t kCDHD = MakeId("CDHD");
constexpr uint32_t kOBIM = MakeId("OBIM");
// A parent-state byte of 128 stands for state 1 (16 in the row).
constexpr uint8_t kParentStateAlias = 128;
constexpr uint32_t kParentStateUnit = 16;
constexpr uint32_t kVERB = MakeId("VERB");
constexpr uint32_t kIMHD = MakeId("IMHD");

ObjectTable g_objectTable;

// Range-checks against the table size, not against LocalObjectCount. Loops that bound n themselves
// index rows directly.
ObjectRow& Row(int n) {
    CheckRange("Object row %d", n, 0, static_cast<int>(g_objectTable.rows.size()) - 1);
    return g_objectTable.rows[static_cast<size_t>(n)];
}

}  // namespace

// Every row is replaced by a value-initialised one, so number and flobject start at 0. A negative
// maximum gives an empty table.
void AllocateObjectTable(int localObjectMaximum) {
    g_objectTable.maximum = localObjectMaximum > 0 ? localObjectMaximum : 0;
    g_objectTable.rows.assign(static_cast<size_t>(g_objectTable.maximum), ObjectRow{});
}

int LocalObjectMaximum() {
    return g_objectTable.maximum;
}

const ObjectRow& GetObjectRow(int n) {
    return Row(n);
}
ObjectRow& MutableObjectRow(int n) {
    return Row(n);
}

// Scans rows 1 through the local count and also stops before maximum, so a count larger than the
// table cannot run past it. Row 0 is never matched. Answers the first matching row or -1.
int FindLocalObject(int object) {
    const int count = LocalObjectCount();
    for (int n = 1; n <= count && n < g_objectTable.maximum; ++n)
        if (g_objectTable.rows[static_cast<size_t>(n)].number == static_cast<uint32_t>(object)) return n;
    return -1;
}

// Passing n = -1 empties the list instead of adding a row. Overflow past kMaxSavedFlObjects is
// reported before the write.
void SaveFlObject(int n) {
    if (n == -1) {
        g_objectTable.savedCount = 0;
        return;
    }
    if (g_objectTable.savedCount >= kMaxSavedFlObjects)
        DRISKERROR("Too many flobjects saved on room transition.");
    g_objectTable.saved[g_objectTable.savedCount++] = Row(n);
}

// Appends the saved rows after the current last row. For example, with count 5, 3 saved rows and
// maximum 10, 5 + 3 = 8 is at most 9, so rows 6..8 are filled and the count becomes 8. The list is
// emptied afterwards, so a second call adds nothing.
void RestoreFlObjects() {
    const int count = LocalObjectCount();
    // Rows 1 .. maximum - 1 hold objects; the whole list must fit before any
    // row is written.
    if (g_objectTable.savedCount > 0 && count + g_objectTable.savedCount > g_objectTable.maximum - 1)
        DRISKERROR("Too many objects in current room");
    for (int i = 0; i < g_objectTable.savedCount; ++i) Row(count + 1 + i) = g_objectTable.saved[i];
    SetLocalObjectCount(count + g_objectTable.savedCount);
    g_objectTable.savedCount = 0;
}

int SavedFlObjectCount() {
    return g_objectTable.savedCount;
}

// An object with no local row is ignored.
void SetFlObjectKeep(int object, bool on) {
    const int n = FindLocalObject(object);
    if (n < 0) return;
    ObjectRow& row = Row(n);
    if (on)
        row.flags |= kObjectKeepFlObject;
    else
        row.flags &= ~kObjectKeepFlObject;
}

// Entries are local row indexes. Adding beyond kMaxDrawQueue in one frame is reported.
void QueueDrawObject(int index) {
    if (g_objectTable.drawCount >= kMaxDrawQueue) DRISKERROR("Draw object que overflow");
    g_objectTable.drawQueue[g_objectTable.drawCount++] = index;
}

// Matching entries are zeroed, not removed, so positions and drawCount stay as they are.
// DrawQueuedObjects skips the zeros, which means row 0 is never drawn from the queue.
void UnqueueDrawObject(int index) {
    for (int i = 0; i < g_objectTable.drawCount; ++i)
        if (g_objectTable.drawQueue[i] == index) g_objectTable.drawQueue[i] = 0;
}

void ClearDrawObjectQueue() {
    g_objectTable.drawCount = 0;
}

int DrawQueueCount() {
    return g_objectTable.drawCount;
}

// Draws in queue order and then empties the queue.
void DrawQueuedObjects() {
    for (int i = 0; i < g_objectTable.drawCount; ++i)
        if (g_objectTable.drawQueue[i] != 0) DrawObject(g_objectTable.drawQueue[i], 0);
    g_objectTable.drawCount = 0;
}

// Refreshes each row's cached state from the global state list. Free rows (number 0) are left as
// they are.
void CopyObjectStates() {
    const int count = LocalObjectCount();
    for (int n = 1; n <= count && n < g_objectTable.maximum; ++n) {
        ObjectRow& row = g_objectTable.rows[static_cast<size_t>(n)];
        if (row.number != 0) row.state = static_cast<uint32_t>(getState(static_cast<int>(row.number)));
    }
}

// Swaps only when both objects have rows and a's row comes after b's, so a call with a already
// first does nothing. Row order decides which object FindObjectAt meets first.
void SwapObjectOrder(int a, int b) {
    CheckRange("object %d out of range(3)", a, 0, GlobalObjectCount() - 1);
    CheckRange("object %d out of range(4)", b, 0, GlobalObjectCount() - 1);
    const int rowA = FindLocalObject(a);
    const int rowB = FindLocalObject(b);
    if (rowA < 0 || rowB < 0 || rowA <= rowB) return;
    // A moved row would leave the objects' running code pointing at
    // the other object's row.
    StopObjectScript(a);
    StopObjectScript(b);
    std::swap(Row(rowA), Row(rowB));
}

int NewNameObject(int n) {
    CheckRange("New name entry %d", n, 0, kNumNewNames - 1);
    return g_objectTable.newNames[n];
}

void SetNewNameObject(int n, int object) {
    CheckRange("New name entry %d", n, 0, kNumNewNames - 1);
    g_objectTable.newNames[n] = object;
}

// Every slot starts at 0, which marks it free. PickupObject hands out slots from 1, never slot 0.
void AllocateInventory(int slots) {
    g_objectTable.inventory.assign(static_cast<size_t>(slots > 0 ? slots : 0), 0);
}

int InventorySlotCount() {
    return static_cast<int>(g_objectTable.inventory.size());
}

int InventoryObject(int slot) {
    CheckRange("Inventory slot %d", slot, 0, InventorySlotCount() - 1);
    return static_cast<int>(g_objectTable.inventory[static_cast<size_t>(slot)]);
}

void SetInventoryObject(int slot, int object) {
    CheckRange("Inventory slot %d", slot, 0, InventorySlotCount() - 1);
    g_objectTable.inventory[static_cast<size_t>(slot)] = static_cast<uint32_t>(object);
}

// Linear search answering the first slot holding the object, or -1.
int FindInventorySlot(int object) {
    for (size_t k = 0; k < g_objectTable.inventory.size(); ++k)
        if (g_objectTable.inventory[k] == static_cast<uint32_t>(object)) return static_cast<int>(k);
    return -1;
}

// Answers 1 for a room row whose code lies in the room glob, 4 for a row backed by a flobject
// glob, 0 for an object in an inventory slot and -1 otherwise. A room-owned object without a local
// row, or an object with another owner that is in no slot, gives -1.
int GetObjectWhere(int object) {
    if (getOwner(object) == kOwnerInRoom) {
        const int n = FindLocalObject(object);
        if (n < 0) return -1;
        return Row(n).flobject != 0 ? 4 : 1;
    }
    return FindInventorySlot(object) >= 0 ? 0 : -1;
}

// A flobject's code block follows the 8-byte FLOB header that LoadFlObject writes, hence 8. The
// answer is 0 when the object has no room row.
int32_t GetObjectCodeOffset(int object) {
    if (getOwner(object) != kOwnerInRoom) return 0;
    const int n = FindLocalObject(object);
    if (n < 0) return 0;
    const ObjectRow& row = Row(n);
    return row.flobject != 0 ? 8 : static_cast<int32_t>(row.codeOffset);
}

// A room object's address is the glob of CurrentRoom plus the row's code offset, whatever room the
// object's owner byte points to.
uint8_t* GetObjectCodePtr(int object) {
    CheckRange("object %d out of range(5)", object, 0, GlobalObjectCount() - 1);
    switch (GetObjectWhere(object)) {
        case 1:
            return GetGlobAddr(kGlobRoom, CurrentRoom()) + GetObjectCodeOffset(object);
        case 4:
            return GetGlobAddr(kGlobFlobject, GetObjectFlobjectGlob(object)) + 8;
        case 0:
            return GetGlobAddr(kGlobInventory, FindInventorySlot(object));
        default:
            return nullptr;
    }
}

// Entries are 3 bytes from offset 8 of the VERB block: a verb byte, then a little-endian 16-bit
// offset, and verb 255 matches any verb. The answer adds the VERB block's distance from the code
// start, so it is relative to the code pointer. For example, VERB at code + 40 with entry offset
// 20 gives 60. An answer of 0 means no entry.
int32_t GetVerbEntry(int object, int verb) {
    if (GetObjectWhere(object) < 0) return 0;
    uint8_t* code = GetObjectCodePtr(object);
    if (code == nullptr) return 0;
    const uint8_t* block = findBlock(kVERB, code);
    if (block == nullptr) DRISKERROR("No verb block in object %d", object);
    // The entries end with a verb byte 0, or with the block.
    const uint32_t size = BlockSize(block);
    for (uint32_t at = 8; at < size; at += 3) {
        const int entryVerb = block[at];
        if (entryVerb == 0) return 0;
        if (entryVerb != verb && entryVerb != 255) continue;
        // An entry whose offset bytes would pass the block end counts as absent.
        if (at + 3 > size) return 0;
        return ReadLE16(block + at + 1) + static_cast<int32_t>(block - code);
    }
    return 0;
}

// For a flobject, the image block follows the copied code block. The glob must hold at least 16
// bytes (the FLOB header and the code block's header), and the code size must fit the rest before
// it is stepped over. A room object uses the row's image offset. The count is the 16-bit value two
// bytes into the IMHD payload.
int GetObjectImageCount(int object) {
    CheckRange("object %d out of range in getRoom", object, 0, GlobalObjectCount() - 1);
    const int n = FindLocalObject(object);
    if (n < 0) return 0;
    const ObjectRow& row = Row(n);
    uint8_t* image = nullptr;
    if (row.flobject != 0) {
        uint8_t* flob = GetGlobAddr(kGlobFlobject, static_cast<int>(row.flobject));
        if (flob == nullptr || GetGlobHeapSize(kGlobFlobject, static_cast<int>(row.flobject)) < 16) return 0;
        uint8_t* obcd = flob + 8;
        const uint32_t obcdSize = BlockSize(obcd);
        if (obcdSize >
            static_cast<uint32_t>(GetGlobHeapSize(kGlobFlobject, static_cast<int>(row.flobject))) - 8)
            return 0;
        image = obcd + obcdSize;
    } else if (row.imageOffset != 0) {
        image = GetGlobAddr(kGlobRoom, CurrentRoom()) + row.imageOffset;
    }
    if (image == nullptr) return 0;
    const uint8_t* imhd = findBlock(kIMHD, image);
    if (imhd == nullptr) return 0;
    return ReadLE16(RoomBlockPayload(imhd, 4) + 2);
}

int GetObjectFlobjectGlob(int object) {
    const int n = FindLocalObject(object);
    return n < 0 ? 0 : static_cast<int>(Row(n).flobject);
}

// Returns the first row, in row order, whose object is hit; objects with class 32 are skipped.
// When a polygon exists, a point inside it always selects. A point outside it is rejected outright
// while kVarObjectHitTest is non-zero; otherwise it falls back to the row's rectangle, compared in
// 8-pixel cells (x 100 lies in cell 12).
int FindObjectAt(int32_t x, int32_t y, const int32_t* filter) {
    const int count = LocalObjectCount();
    if (count <= 0 || y < 0) return 0;
    for (int n = 1; n <= count && n < g_objectTable.maximum; ++n) {
        const ObjectRow& row = g_objectTable.rows[static_cast<size_t>(n)];
        if (row.number == 0) continue;
        const int object = static_cast<int>(row.number);
        if (getClass(object, 32)) continue;
        bool selected;
        if (PolygonExists(object) && PointInPolygonById(object, x, y)) {
            selected = true;
        } else if (PolygonExists(object) && GetGlobalVar(kVarObjectHitTest) != 0) {
            selected = false;
        } else {
            const int32_t cx = x / 8, cy = y / 8;
            selected = cx >= row.x && cx < row.x + row.width && cy >= row.y && cy < row.y + row.height;
        }
        if (!selected) continue;
        if (filter == nullptr) return object;
        // Filter word: the low seven bits name a class. Bit 128 set means the object must have
        // that class, and clear means it must not.
        const int32_t k = filter[0];
        const bool has = getClass(object, k & 127) != 0;
        if ((k & 128) ? has : !has) return object;
    }
    return 0;
}

// getState range-checks the object before the row lookup. Only room-glob objects read a hot spot
// from their IMHD; flobjects and rows without an image use (0, 0) at the row's corner. Hot spots
// start 18 bytes into the payload, 4 bytes per state, so state 3 reads at 8 + 18 + 8 = 34. With no
// row, the answer is -1 and the outputs are untouched.
int GetObjectWalkTo(int object, int32_t* x, int32_t* y, int32_t* facing) {
    const int state = getState(object);
    const int n = FindLocalObject(object);
    if (n < 0) return -1;
    const ObjectRow& row = Row(n);
    int32_t hotX = 0, hotY = 0;
    uint8_t* image = nullptr;
    if (row.flobject == 0 && row.imageOffset != 0)
        image = GetGlobAddr(kGlobRoom, CurrentRoom()) + row.imageOffset;
    if (image != nullptr) {
        if (const uint8_t* imhd = findBlock(kIMHD, image)) {
            // State 0 uses the hot spot of state 1; one past the block counts
            // as (0, 0).
            const uint32_t at = 8 + 18 + 4 * static_cast<uint32_t>(std::max(state, 1) - 1);
            if (at + 4 <= BlockSize(imhd)) {
                hotX = static_cast<int16_t>(ReadLE16(imhd + at));
                hotY = static_cast<int16_t>(ReadLE16(imhd + at + 2));
            }
        }
    }
    *x = hotX + row.x * 8;
    *y = hotY + row.y * 8;
    // The walk-to point is where the player's actor would stand: the boxes
    // that actor may use decide it.
    AdjustXYToBoxes(GetGlobalVar(kVarFollowedActor), x, y);
    // The facing is kept even when the caller passes no pointer, so SaveWalkToFacing records the
    // latest one.
    g_objectTable.lastWalkToFacing = static_cast<uint8_t>(row.facing & 3);
    if (facing != nullptr) *facing = g_objectTable.lastWalkToFacing;
    return 0;
}

// A room object answers its walk-to point. An inventory object answers the position of its owning
// actor, but only for an owner of 1 or more. Anything else gives -1.
int GetObjectOrActorXY(int number, int32_t* x, int32_t* y) {
    // Only 1..61 are actors, whatever variable 10 says.
    if (number >= 1 && number <= kMaxActor && number <= GetGlobalVar(kVarHighestActor))
        return GetActorXY(number, x, y);
    if (number < 0 || number >= GlobalObjectCount()) return -1;
    const int owner = getOwner(number);
    if (owner == kOwnerInRoom) return GetObjectWalkTo(number, x, y, nullptr);
    if (FindInventorySlot(number) >= 0 && owner >= 1) return GetActorXY(owner, x, y);
    return -1;
}

// The larger of |dx| and |dy|, scaled by 255 over the mean of the two scales, with a mean of at
// least 1. With scales 128 and 128, a distance of 100 gives 100 * 255 / 128 = 199. It is computed
// in 64 bits so the product cannot overflow.
int32_t ScaledDistance(int64_t dx, int64_t dy, int scale1, int scale2) {
    const int64_t far = std::max(std::llabs(dx), std::llabs(dy));
    const int64_t mean = std::max<int64_t>((static_cast<int64_t>(scale1) + scale2) / 2, 1);
    return static_cast<int32_t>(far * 255 / mean);
}

// Kind 0 takes a, ay as a point. Any other kind takes a as an object or actor number and ignores
// ay. Only an actor side uses its horizontal scale; points and objects use 255. Either side
// failing gives -1.
int32_t GetDistance(int kind1, int32_t a, int32_t ay, int kind2, int32_t b, int32_t by) {
    struct Side {
        int32_t x, y;
        int scale;
    };
    auto resolve = [](int kind, int32_t n, int32_t ny, Side* side) {
        side->scale = 255;
        if (kind == 0) {
            side->x = n;
            side->y = ny;
            return true;
        }
        if (GetObjectOrActorXY(n, &side->x, &side->y) != 0) return false;
        if (n >= 1 && n <= kMaxActor && n <= GetGlobalVar(kVarHighestActor)) side->scale = GetActorScaleX(n);
        return true;
    };
    Side one{}, two{};
    if (!resolve(kind1, a, ay, &one) || !resolve(kind2, b, by, &two)) return -1;
    return ScaledDistance(static_cast<int64_t>(one.x) - two.x, static_cast<int64_t>(one.y) - two.y, one.scale,
                          two.scale);
}

namespace {

// The "RMHD" object count of a loaded room glob, 1 .. local maximum.
int RoomObjectCount(uint8_t* room, int roomNumber, const char* tooMany, const char* none) {
    const uint8_t* rmhd = FindBlockHook(kRMHD, room);
    if (!rmhd) DRISKERROR("Can't find ID_RMHD");
    // The object count is the 16-bit value at offset 4 of the RMHD payload. Too many objects is
    // tested before none, and both are fatal reports with the caller's wording.
    const int count = ReadLE16(RoomBlockPayload(rmhd, 6) + 4);
    if (count > g_objectTable.maximum) DRISKERROR(tooMany, g_objectTable.maximum, roomNumber);
    if (count == 0) DRISKERROR(none, roomNumber);
    return count;
}

// The object's "OBCD" among the room glob's first count ones.
uint8_t* FindRoomObjectCode(uint8_t* room, int roomNumber, int count, int object, const char* missing,
                            const char* notFound) {
    // Only the first call hands the room glob to FindBlockHook; later calls pass nullptr. Each
    // round tests one more OBCD, up to count of them, and skips one whose CDHD number differs.
    for (int n = 1; n <= count; ++n) {
        uint8_t* obcd = FindBlockHook(kOBCD, n == 1 ? room : nullptr);
        if (!obcd) DRISKERROR(missing, roomNumber);
        const uint8_t* cdhd = FindBlockNestedHook(kCDHD, obcd);
        if (cdhd && ReadLE16(RoomBlockPayload(cdhd, 2)) == static_cast<uint32_t>(object)) return obcd;
    }
    DRISKERROR(notFound, object, roomNumber);
}

}  // namespace

// Header coordinates are pixels stored divided by 8, so x 100 becomes 12. Parent state 2 becomes
// 32, and 128 becomes 16. Flags, offsets and home room are left for the caller.
void FillRowFromCodeHeader(ObjectRow& row, const uint8_t* cdhd) {
    row.number = ReadLE16(cdhd);
    row.x = ReadLE16(cdhd + 2) / 8;
    row.y = ReadLE16(cdhd + 4) / 8;
    row.width = ReadLE16(cdhd + 6) / 8;
    row.height = ReadLE16(cdhd + 8) / 8;
    const uint8_t parentState = cdhd[10];
    row.parentState = parentState == kParentStateAlias ? kParentStateUnit : kParentStateUnit * parentState;
    row.parent = cdhd[11];
    row.facing = cdhd[16];
    row.flobject = 0;
}

// Copies the object's OBCD and OBIM blocks from its room (from getRoom) into a new flobject glob:
// an 8-byte FLOB header, the code block, then the image block. A local row is then pointed at that
// glob. Nothing happens when the object waits in the saved list, or when rowIndex is -1 and it
// already has a row.
void LoadFlObject(int object, int rowIndex) {
    CheckRange("object %d out of range(2)", object, 0, GlobalObjectCount() - 1);
    const int room = getRoom(object);
    if (rowIndex == -1 && FindLocalObject(object) >= 0) return;
    for (int i = 0; i < g_objectTable.savedCount; ++i)
        if (g_objectTable.saved[i].number == static_cast<uint32_t>(object)) return;

    EnsureGlobLoaded(kGlobRoom, room);
    uint8_t* glob = GetGlobAddr(kGlobRoom, room);
    const int count =
        RoomObjectCount(glob, room, "c) More than %d objects in room %d", "No objects found in room %d");
    uint8_t* obcd =
        FindRoomObjectCode(glob, room, count, object, "Not enough flobject code blocks in room %d",
                           "Object %d code not found in room %d");
    // Offsets are kept so the copy can use the room glob's address as read again after the
    // allocation.
    const int32_t codeOffset = static_cast<int32_t>(obcd - glob);
    uint8_t* obim = nullptr;
    uint32_t flags = 0;
    for (int n = 1; n <= count && obim == nullptr; ++n) {
        uint8_t* block = FindBlockHook(kOBIM, n == 1 ? glob : nullptr);
        if (!block) DRISKERROR("Not enough flobject image blocks in room %d", room);
        const uint8_t* imhd = FindBlockNestedHook(kIMHD, block);
        if (!imhd) continue;
        const uint8_t* header = RoomBlockPayload(imhd, 7);
        if (ReadLE16(header) != static_cast<uint32_t>(object)) continue;
        obim = block;
        // Only the bits of the IMHD byte at 6 selected by kObjectOrDepthPlanes become the row's
        // flags.
        flags = header[6] & kObjectOrDepthPlanes;
    }
    if (obim == nullptr) DRISKERROR("Object %d image not found in room %d", object, room);
    const int32_t imageOffset = static_cast<int32_t>(obim - glob);
    const uint8_t* cdhdBlock = FindBlockNestedHook(kCDHD, obcd);
    ObjectRow filled{};
    FillRowFromCodeHeader(filled, RoomBlockPayload(cdhdBlock, kCodeHeaderPayloadBytes));

    // The row: the given one, the first free one, or a new one at the end.
    int n = rowIndex;
    if (n == -1) {
        const int used = LocalObjectCount();
        for (int k = 1; k <= used && n == -1; ++k)
            if (Row(k).number == 0) n = k;
        if (n == -1) {
            if (used + 1 >= g_objectTable.maximum) DRISKERROR("Too many objects in current room");
            n = used + 1;
            SetLocalObjectCount(n);
        }
    }
    Row(n);  // a given row must lie in the table

    int flob = -1;
    // The search starts at flobject glob 1, so glob 0 is never used and flobject 0 in a row can
    // mean none.
    for (int k = 1; k < GlobCount(kGlobFlobject); ++k)
        if (GetRawGlobAddr(kGlobFlobject, k) == nullptr) {
            flob = k;
            break;
        }
    if (flob < 0) DRISKERROR("Flobject table full, %d max items", GlobCount(kGlobFlobject));

    const uint32_t codeSize = BlockSize(obcd);
    const uint32_t imageSize = BlockSize(obim);
    // For example, a 200-byte code block and a 300-byte image give 508 bytes; the 8 is the FLOB
    // header, which records this total big-endian.
    const auto size = static_cast<int32_t>(codeSize + imageSize + 8);
    AllocateGlob(kGlobFlobject, flob, size);
    // The pair is stuck for the copy and unstuck only after the address checks.
    StickGlobPair(kGlobRoom, room, kGlobFlobject, flob);
    uint8_t* source = GetGlobAddr(kGlobRoom, room);
    uint8_t* target = GetGlobAddr(kGlobFlobject, flob);
    std::memcpy(target, "FLOB", 4);
    WriteBigEndianLong(target + 4, static_cast<uint32_t>(size));
    std::memcpy(target + 8, source + codeOffset, codeSize);
    std::memcpy(target + 8 + codeSize, source + imageOffset, imageSize);
    // Neither glob may have moved while the copy was made.
    if (uint8_t* now = GetGlobAddr(kGlobRoom, room); now != source)
        DRISKERROR("BLECH: %p <> %p", static_cast<void*>(source), static_cast<void*>(now));
    if (uint8_t* now = GetGlobAddr(kGlobFlobject, flob); now != target)
        DRISKERROR("BLECH: %p <> %p", static_cast<void*>(target), static_cast<void*>(now));
    UnstickGlobPair(kGlobRoom, room, kGlobFlobject, flob);

    // Offsets go to 0 because code and image now come from the flobject, which GetObjectWhere
    // reports as 4.
    ObjectRow& row = Row(n);
    row = filled;
    row.flobject = static_cast<uint32_t>(flob);
    row.homeRoom = static_cast<uint32_t>(room);
    row.flags = flags;
    row.imageOffset = 0;
    row.codeOffset = 0;
}

// Copies the object's code block into a new inventory glob in the first free slot from 1. The
// block comes from the object's flobject at offset 8 when the room owns it and it has one;
// otherwise it comes from the matching OBCD in the given room.
void PickupObject(int object, int room) {
    CheckRange("object %d out of range(1)", object, 0, GlobalObjectCount() - 1);
    // Where the block comes from: a glob type and number, and its offset.
    int sourceType = kGlobRoom, sourceNumber = room;
    int32_t offset = 0;
    if (getOwner(object) == kOwnerInRoom && GetObjectFlobjectGlob(object) != 0) {
        sourceType = kGlobFlobject;
        sourceNumber = GetObjectFlobjectGlob(object);
        offset = 8;
    } else {
        EnsureGlobLoaded(kGlobRoom, room);
        uint8_t* glob = GetGlobAddr(kGlobRoom, room);
        const int count =
            RoomObjectCount(glob, room, "b) More than %d objects in room %d", "No object found in room %d");
        uint8_t* obcd = FindRoomObjectCode(glob, room, count, object, "Not enough code blocks in room %d",
                                           "Object %d not found in room %d");
        offset = static_cast<int32_t>(obcd - glob);
    }
    int slot = -1;
    for (int k = 1; k < InventorySlotCount(); ++k)
        if (g_objectTable.inventory[static_cast<size_t>(k)] == 0) {
            slot = k;
            break;
        }
    if (slot < 0) DRISKERROR("Inventory full, %d max items", InventorySlotCount());
    const uint8_t* source = GetGlobAddr(sourceType, sourceNumber);
    const int64_t available = GetGlobHeapSize(sourceType, sourceNumber) - static_cast<int64_t>(offset);
    // The block must hold at least a header and fit in the source glob past the offset. For
    // example, heap 500, offset 100 and block 450 is rejected.
    if (available < 8 || BlockSize(source + offset) < 8 || BlockSize(source + offset) > available)
        DRISKERROR("Bad object code block of object %d", object);
    const auto size = static_cast<int32_t>(BlockSize(source + offset));
    // The slot is claimed before the glob is allocated.
    g_objectTable.inventory[static_cast<size_t>(slot)] = static_cast<uint32_t>(object);
    // The source stays in place while the new glob is made and filled.
    const bool wasStuck = ISGLOBSTUCK(sourceType, sourceNumber);
    GLOBSTUCK(sourceType, sourceNumber);
    uint8_t* copy = AllocateGlob(kGlobInventory, slot, size);
    // The source address is read again after the allocation, and the copy uses that address.
    source = GetGlobAddr(sourceType, sourceNumber);
    std::memcpy(copy, source + offset, static_cast<size_t>(size));
    if (!wasStuck) GLOBUNSTUCK(sourceType, sourceNumber);
}

// The object's script is stopped first. An inventory object loses its glob and slot. A room object
// loses something only when its row is a flobject: the glob is freed, the row is marked free and,
// if it was the last row, the count shrinks by one. A row backed by the room glob itself is kept.
void RemoveObject(int object) {
    StopObjectScript(object);
    if (getOwner(object) != kOwnerInRoom) {
        const int slot = FindInventorySlot(object);
        if (slot >= 0) {
            NukeGlob(kGlobInventory, slot);
            g_objectTable.inventory[static_cast<size_t>(slot)] = 0;
        }
        return;
    }
    const int count = LocalObjectCount();
    for (int n = 1; n <= count && n < g_objectTable.maximum; ++n) {
        ObjectRow& row = Row(n);
        if (row.number != static_cast<uint32_t>(object)) continue;
        if (row.flobject == 0) return;
        NukeGlob(kGlobFlobject, static_cast<int>(row.flobject));
        row.number = 0;
        row.flobject = 0;
        if (n == count) SetLocalObjectCount(count - 1);
    }
}

// Empties everything, including rows and inventory, so AllocateObjectTable and AllocateInventory
// must run again before use.
void ResetObjectTable() {
    g_objectTable = ObjectTable{};
}

// ---- Saved games ----

namespace {

// One field list serves both writing and reading, so SaveObjectTable and ReadRow keep the same
// order. Row may be const when saving.
template <typename Cursor, typename Row>
void ForEachRowField(Row& row, Cursor&& field) {
    // In declared order: image and code offsets, number, position, size, then
    // the rest.
    field(row.imageOffset);
    field(row.codeOffset);
    field(row.number);
    field(row.x);
    field(row.y);
    field(row.width);
    field(row.height);
    field(row.facing);
    field(row.parent);
    field(row.parentState);
    field(row.state);
    field(row.flobject);
    field(row.homeRoom);
    field(row.flags);
}

// Each field is read as a u32 and cast to its own type.
ObjectRow ReadRow(ByteReader& r) {
    ObjectRow row{};
    ForEachRowField(row, [&r](auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(r.U32()); });
    return row;
}

// Positions and sizes in 8-pixel units: what a "CDHD" can give.
constexpr int64_t kMaxRowUnits = 0xFFFF >> 3;

}  // namespace

// The region covers every row of the table, including row 0 and unused rows.
int32_t ObjectTableRegionBytes() {
    return static_cast<int32_t>(g_objectTable.rows.size()) * kObjectRowBytes;
}

void SaveObjectTable(uint8_t* region) {
    ByteWriter w(region);
    for (const ObjectRow& row : g_objectTable.rows)
        ForEachRowField(row, [&w](auto v) { w.U32(static_cast<uint32_t>(v)); });
}

// Reads the saved rows in the same way LoadObjectTable will and stops at the first number,
// position, size, parent or flobject out of range, with the reason in problem. Object numbers are
// checked against the global count and parents against the row count.
bool CheckObjectTable(const uint8_t* region, std::string& problem) {
    ByteReader r(region);
    const int rows = static_cast<int>(g_objectTable.rows.size());
    for (int i = 0; i < rows; ++i) {
        const ObjectRow row = ReadRow(r);
        if (!SavedFieldInRange(problem, row.number, 0, std::max(GlobalObjectCount() - 1, 0),
                               "number of object row", i) ||
            !SavedFieldInRange(problem, row.x, 0, kMaxRowUnits, "x of object row", i) ||
            !SavedFieldInRange(problem, row.y, 0, kMaxRowUnits, "y of object row", i) ||
            !SavedFieldInRange(problem, row.width, 0, kMaxRowUnits, "width of object row", i) ||
            !SavedFieldInRange(problem, row.height, 0, kMaxRowUnits, "height of object row", i) ||
            !SavedFieldInRange(problem, row.parent, 0, rows - 1, "parent of object row", i) ||
            !SavedFieldInRange(problem, row.flobject, 0, std::max(GlobCount(kGlobFlobject) - 1, 0),
                               "flobject of object row", i))
            return false;
    }
    return true;
}

namespace {

// The payload of a header block found in a room, when it holds need bytes.
const uint8_t* HeaderPayload(const uint8_t* block, uint32_t need) {
    // The first size test keeps the subtraction in the second from wrapping below zero.
    if (!block || BlockSize(block) < kBlockHeaderSize || BlockSize(block) - kBlockHeaderSize < need)
        return nullptr;
    return block + kBlockHeaderSize;
}

// What LoadFlObject finds in the room's data, walked as it walks it, without
// its fatal reports: an empty answer when the object can be filled from it.
std::string FlObjectProblemInRoom(int object, int room) {
    GlobLoadRequest request;
    // A room outside the glob table, or one the loader cannot resolve, is reported as a problem
    // instead of being loaded.
    if (room < 1 || room >= GlobCount(kGlobRoom) || !TryResolveGlobLoad(kGlobRoom, room, &request))
        return "room " + std::to_string(room) + " has no data";
    EnsureGlobLoaded(kGlobRoom, room);
    uint8_t* glob = GetGlobAddr(kGlobRoom, room);
    const uint8_t* rmhd = glob ? HeaderPayload(FindBlockHook(kRMHD, glob), 6) : nullptr;
    // A missing RMHD, or one too short, gives count 0 and so a problem.
    const int count = rmhd ? ReadLE16(rmhd + 4) : 0;
    if (count < 1 || count > g_objectTable.maximum)
        return "room " + std::to_string(room) + " has " + std::to_string(count) + " objects";
    // These walks follow FindRoomObjectCode and LoadFlObject's image search, with each fatal case
    // turned into a break that leaves the block unfound.
    bool code = false;
    for (int n = 1; n <= count && !code; ++n) {
        uint8_t* obcd = FindBlockHook(kOBCD, n == 1 ? glob : nullptr);
        if (!obcd) break;
        const uint8_t* cdhd = FindBlockNestedHook(kCDHD, obcd);
        if (!cdhd) continue;
        if (!HeaderPayload(cdhd, 2)) break;
        if (ReadLE16(cdhd + kBlockHeaderSize) != static_cast<uint32_t>(object)) continue;
        if (!HeaderPayload(cdhd, kCodeHeaderPayloadBytes)) break;
        code = true;
    }
    bool image = false;
    for (int n = 1; n <= count && code && !image; ++n) {
        uint8_t* obim = FindBlockHook(kOBIM, n == 1 ? glob : nullptr);
        if (!obim) break;
        const uint8_t* imhd = FindBlockNestedHook(kIMHD, obim);
        if (!imhd) continue;
        const uint8_t* header = HeaderPayload(imhd, 7);
        if (!header) break;
        image = ReadLE16(header) == static_cast<uint32_t>(object);
    }
    if (!code || !image) return "room " + std::to_string(room) + " does not hold it";
    return {};
}

}  // namespace

// Checks rows 1 .. count of the saved table, and only those with a flobject. There must be fewer
// such rows than flobject globs, since glob 0 is never used. The room that rooms gives for each
// row's object must hold the object's code and image.
bool CheckSavedFlObjects(const uint8_t* region, int count, const uint8_t* rooms, std::string& problem) {
    ByteReader r(region);
    const int rows = std::min(count + 1, static_cast<int>(g_objectTable.rows.size()));
    int flobjects = 0;
    for (int i = 0; i < rows; ++i) {
        const ObjectRow row = ReadRow(r);
        if (i == 0 || row.flobject == 0) continue;
        if (++flobjects >= GlobCount(kGlobFlobject)) {
            problem = "flobject of object row " + std::to_string(i) + ": more rows than flobjects";
            return false;
        }
        const int object = static_cast<int>(row.number);
        const std::string where = FlObjectProblemInRoom(object, rooms[object]);
        if (!where.empty()) {
            problem = "flobject of object row " + std::to_string(i) + ": object " + std::to_string(object) +
                      " lies in " + where;
            return false;
        }
    }
    return true;
}

// The row count is the current table's, so the table must already be sized as it was when saved.
void LoadObjectTable(const uint8_t* region) {
    ByteReader r(region);
    for (ObjectRow& row : g_objectTable.rows) row = ReadRow(r);
}

// The region takes kNumNewNames 32-bit words.
void SaveNewNameObjects(uint8_t* region) {
    WriteWords(region, g_objectTable.newNames, kNumNewNames);
}

void LoadNewNameObjects(const uint8_t* region) {
    ReadWords(region, g_objectTable.newNames, kNumNewNames);
}

void SaveWalkToFacing(uint8_t* region) {
    region[0] = g_objectTable.lastWalkToFacing;
}

void LoadWalkToFacing(const uint8_t* region) {
    g_objectTable.lastWalkToFacing = region[0];
}
