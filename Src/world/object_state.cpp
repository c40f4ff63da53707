/*
 * Holds four parallel per-object tables in one file-local ObjectState and checks every object
 * index with CheckRange before it is used. AllocateObjectStateTables must run before
 * LoadObjectStateLists or any accessor, and it frees any earlier tables first. Class membership
 * packs classes 1..32 into one 32-bit word per object, at bit class - 1. The saved-game functions
 * treat list numbers 0..2 as the byte tables and 3 as the class words, and size each copy by the
 * allocation's recorded size rather than by the count.
 */
#include "world/object_state.h"

#include <cstring>

#include "core/byte_cursor.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "store/rmem.h"

namespace {

// Classes 1..32 map onto the 32 bits of one class word, owners fit 0..15 and states fit a byte.
constexpr int kFirstClass = 1;
constexpr int kLastClass = 32;
constexpr int kClassNumberMask = 127;
constexpr int kMaxOwner = 15;
constexpr int kMaxState = 255;

// Four tables of count entries each, indexed by global object number; pointers are null and count
// is zero until allocation.
struct ObjectState {
    int count = 0;
    uint8_t* states = nullptr;
    uint8_t* owners = nullptr;
    uint8_t* rooms = nullptr;
    uint32_t* classes = nullptr;
};

ObjectState g_objects;

void CheckObject(const char* format, int object) {
    CheckRange(format, object, 0, g_objects.count - 1);
}

uint32_t ClassBit(const char* format, int aclass) {
    int number = aclass & kClassNumberMask;
    CheckRange(format, number, kFirstClass, kLastClass);
    return 1u << (number - 1);
}

}  // namespace

// The old tables are freed first, so a second call replaces them. A negative count becomes zero.
// The class table takes four bytes per object.
void AllocateObjectStateTables(int count) {
    ResetObjectStates();
    if (count < 0) count = 0;
    g_objects.count = count;
    g_objects.states = static_cast<uint8_t*>(RMEM_alloc(count, "MasterObjectStateList"));
    g_objects.owners = static_cast<uint8_t*>(RMEM_alloc(count, "MasterObjectOwnerList"));
    g_objects.rooms = static_cast<uint8_t*>(RMEM_alloc(count, "MasterObjectRoomList"));
    g_objects.classes = static_cast<uint32_t*>(RMEM_alloc(count * 4, "MasterObjectClassList"));
}

// After freeing, count returns to 0, so every later accessor's range check 0 .. -1 rejects any
// object.
void ResetObjectStates() {
    RMEM_free(g_objects.states);
    RMEM_free(g_objects.owners);
    RMEM_free(g_objects.rooms);
    RMEM_free(g_objects.classes);
    g_objects = ObjectState{};
}

int GlobalObjectCount() {
    return g_objects.count;
}

// The runs lie back to back. With count 3, the owners start at runs + 3, the rooms at runs + 6 and
// the class words at runs + 9, read four little-endian bytes each. A count mismatch is reported
// before any copy.
void LoadObjectStateLists(const uint8_t* runs, int count) {
    if (count != g_objects.count)
        DRISKERROR("Object lists of %d objects do not fit %d global objects", count, g_objects.count);
    const size_t n = static_cast<size_t>(count);
    std::memcpy(g_objects.states, runs, n);
    std::memcpy(g_objects.owners, runs + n, n);
    std::memcpy(g_objects.rooms, runs + 2 * n, n);
    const uint8_t* classWords = runs + 3 * n;
    for (size_t i = 0; i < n; ++i) g_objects.classes[i] = ReadLE32(classWords + 4 * i);
}

int getRoom(int object) {
    CheckObject("object %d out of range in getRoom", object);
    return g_objects.rooms[object];
}

int getState(int object) {
    CheckObject("object %d out of range in getState", object);
    return g_objects.states[object];
}

void putState(int object, int state) {
    CheckObject("object %d out of range in putState", object);
    CheckRange("state %d out of range in putState", state, 0, kMaxState);
    g_objects.states[object] = static_cast<uint8_t>(state);
}

int getOwner(int object) {
    CheckObject("object %d out of range in getOwner", object);
    return g_objects.owners[object];
}

void putOwner(int object, int owner) {
    CheckObject("object %d out of range in putOwner", object);
    CheckRange("owner %d out of range in putOwner", owner, 0, kMaxOwner);
    g_objects.owners[object] = static_cast<uint8_t>(owner);
}

// Class -1 bypasses ClassBit and returns the whole word as a signed value, so an object with class
// 32 gets a negative answer.
int32_t getClass(int object, int aclass) {
    CheckObject("object %d out of range in getClass", object);
    if (aclass == -1) return static_cast<int32_t>(g_objects.classes[object]);
    return (g_objects.classes[object] & ClassBit("aclass %d out of range in getClass", aclass)) != 0 ? 1 : 0;
}

void putClass(int object, int aclass, bool on) {
    CheckObject("object %d out of range in putClass", object);
    uint32_t bit = ClassBit("aclass %d out of range in putClass", aclass);
    if (on)
        g_objects.classes[object] |= bit;
    else
        g_objects.classes[object] &= ~bit;
}

// The static_assert keeps zeroing the word equal to clearing every class 1..32.
void ClearClasses(int object) {
    CheckObject("object %d out of range in putClass", object);
    static_assert(kLastClass - kFirstClass + 1 == 32, "the class word holds every class");
    g_objects.classes[object] = 0;
}

namespace {

// List 0 gives states, 1 gives owners, and every other number, including 2, gives rooms. Callers
// route list 3 to the class words before reaching this.
uint8_t* ByteList(int list) {
    switch (list) {
        case 0:
            return g_objects.states;
        case 1:
            return g_objects.owners;
        default:
            return g_objects.rooms;
    }
}

}  // namespace

// Answers the byte size RMEM recorded for the table; before allocation the pointer is null and the
// answer is 0.
int32_t ObjectListRegionBytes(int list) {
    const void* table = list == 3 ? static_cast<const void*>(g_objects.classes) : ByteList(list);
    return table != nullptr ? RMEM_sizeof(table) : 0;
}

// List 3 goes out as bytes / 4 words through WriteWords, so a 40-byte class allocation writes 10
// words. The byte lists are copied raw.
void SaveObjectList(int list, uint8_t* region) {
    const int32_t bytes = ObjectListRegionBytes(list);
    if (list == 3)
        WriteWords(region, reinterpret_cast<const int32_t*>(g_objects.classes), bytes / 4);
    else if (bytes > 0)
        std::memcpy(region, ByteList(list), bytes);
}

// The region is read by the current allocation's size, so the tables must already be sized for the
// saved game's object count.
void LoadObjectList(int list, const uint8_t* region) {
    const int32_t bytes = ObjectListRegionBytes(list);
    if (list == 3)
        ReadWords(region, reinterpret_cast<int32_t*>(g_objects.classes), bytes / 4);
    else if (bytes > 0)
        std::memcpy(ByteList(list), region, bytes);
}
