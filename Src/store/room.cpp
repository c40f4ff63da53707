/*
 * Keeps the state of the current room in one file-local RoomState: its size, code and image
 * offsets, local object count, the two local-script tables and the depth-plane layout, with
 * setters and getters for the rest of the engine. SetLocalScriptCount sizes both script tables
 * before any entry is set, and SetupZPlaneBuffer needs the current room's image glob loaded and
 * the height already set. For saved games the state goes to fixed regions: eleven 32-bit words for
 * the main record, the two script tables, a byte each for the just-shown flag and the transparent
 * colour, and the plane offsets and count. Each Check function vets a region before the matching
 * Load copies it in.
 */
#include "store/room.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/byte_cursor.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/saved_field_check.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/index_file.h"

namespace {

constexpr uint32_t kRMIH = MakeId("RMIH");
// Rows of a depth plane beyond the room's height.
constexpr int kZPlaneExtraRows = 4;

RoomState g_room;

// True only for valid local-script indexes; both tables have the same size, because
// SetLocalScriptCount assigns them together.
bool InTable(int index) {
    return index >= 0 && index < static_cast<int>(g_room.localScriptsOffset.size());
}
}  // namespace

int CurrentRoom() {
    return g_room.currentRoom;
}
int DataRoom() {
    return g_room.dataRoom;
}

// Setting a room makes it the data room too; in this file the two differ only after
// LoadRoomRecord.
void SetCurrentRoom(int room) {
    g_room.currentRoom = room;
    g_room.dataRoom = room;
}

void ResetRoomState() {
    g_room = RoomState{};
}

void SetRoomSize(int widthPixels, int height) {
    // Width is kept in 8-pixel strips, rounding down: 320 pixels gives 40 strips, and so does 325.
    g_room.widthStrips = widthPixels / 8;
    g_room.height = height;
}
int RoomWidthStrips() {
    return g_room.widthStrips;
}
int RoomHeight() {
    return g_room.height;
}

void SetRoomCodeOffsets(int32_t exitOffset, int32_t entryOffset) {
    g_room.exitCodeOffset = exitOffset;
    g_room.entryCodeOffset = entryOffset;
}
int32_t RoomExitCodeOffset() {
    return g_room.exitCodeOffset;
}
int32_t RoomEntryCodeOffset() {
    return g_room.entryCodeOffset;
}

void SetRoomImageOffset(int32_t offset) {
    g_room.roomImageOffset = offset;
}
int32_t RoomImageOffset() {
    return g_room.roomImageOffset;
}
void SetRoomPaletteOffset(int32_t offset) {
    g_room.paletteOffset = offset;
}
int32_t RoomPaletteOffset() {
    return g_room.paletteOffset;
}
void SetRoomTransparentColour(int colour) {
    g_room.transparentColour = colour;
}
int RoomTransparentColour() {
    return g_room.transparentColour;
}
void SetLocalObjectCount(int count) {
    g_room.localObjectCount = count;
}
int LocalObjectCount() {
    return g_room.localObjectCount;
}

void MarkRoomJustShown() {
    g_room.justShown = true;
}
bool IsRoomJustShown() {
    return g_room.justShown;
}
void ClearRoomJustShown() {
    g_room.justShown = false;
}

void SetupZPlaneBuffer() {
    uint8_t* image = GetGlobAddr(kGlobRoomImage, CurrentRoom());
    if (!image) DRISKERROR("Unable to find room image in room?");
    const uint8_t* rmih = FindBlockHook(kRMIH, image);
    if (!rmih) DRISKERROR("Can't find ID_RMIH");
    // The first 16-bit word of the RMIH payload plus one gives the plane count; a payload under 2
    // bytes is fatal.
    const int planes = ReadLE16(RoomBlockPayload(rmih, 2)) + 1;
    // One plane covers the height plus 4 rows: height 200 gives 204 rows of kZPlaneRowBytes. The
    // 64-bit math keeps planes times size from overflowing before the clamp.
    const int64_t planeSize = int64_t{kZPlaneRowBytes} * (g_room.height + kZPlaneExtraRows);
    // A size past what a glob can hold is refused by the glob store.
    const int64_t bytes = std::min<int64_t>(planes * planeSize, INT32_MAX);
    uint8_t* buffer = AllocateGlob(kGlobBuffer, kZPlaneBuffer, static_cast<int32_t>(bytes));
    std::memset(buffer, 0, static_cast<size_t>(bytes));
    g_room.zPlaneCount = planes;
    // Every slot gets k times the plane size, whatever the plane count, so slot 0 is 0 and slot 1
    // is planeSize.
    for (int k = 0; k < kNumZPlaneOffsets; ++k) g_room.zPlaneOffsets[k] = static_cast<int32_t>(k * planeSize);
}

int ZPlaneCount() {
    return g_room.zPlaneCount;
}

int32_t ZPlaneOffset(int k) {
    CheckRange("Depth plane %d", k, 0, kNumZPlaneOffsets - 1);
    return g_room.zPlaneOffsets[k];
}

const uint8_t* RoomBlockPayload(const uint8_t* block, uint64_t need) {
    // BlockSize counts the header, so a block only one byte longer than its header has one payload
    // byte and fails a need of 2.
    if (BlockSize(block) - kBlockHeaderSize < need)
        DRISKERROR("Room %d has a short %s block", CurrentRoom(), GetIdString(BlockId(block)));
    return block + kBlockHeaderSize;
}

void SetLocalScriptCount(int count) {
    // A negative count becomes 0, giving empty tables; assign also zeroes every entry.
    count = std::max(count, 0);
    g_room.localScriptsOffset.assign(static_cast<size_t>(count), 0);
    g_room.localScriptsDataOffset.assign(static_cast<size_t>(count), 0);
}

int LocalScriptCount() {
    return static_cast<int>(g_room.localScriptsOffset.size());
}

void ClearLocalScriptTables() {
    // Keeps the table sizes and zeroes only the entries.
    std::fill(g_room.localScriptsOffset.begin(), g_room.localScriptsOffset.end(), 0);
    std::fill(g_room.localScriptsDataOffset.begin(), g_room.localScriptsDataOffset.end(), 0);
}

void SetLocalScriptEntry(int index, int32_t blockOffset, int32_t dataOffset) {
    // With empty tables the range is 0 to -1, so no index lies in it.
    CheckRange("(1)Invalid local script index %d", index, 0, LocalScriptCount() - 1);
    g_room.localScriptsOffset[static_cast<size_t>(index)] = blockOffset;
    g_room.localScriptsDataOffset[static_cast<size_t>(index)] = dataOffset;
}

int32_t LocalScriptsOffset(int index) {
    // An index outside the tables reads as 0 instead of failing.
    return InTable(index) ? g_room.localScriptsOffset[static_cast<size_t>(index)] : 0;
}

int32_t LocalScriptsDataOffset(int index) {
    return InTable(index) ? g_room.localScriptsDataOffset[static_cast<size_t>(index)] : 0;
}

// ---- Saved games ----

namespace {

template <typename Room, typename Field>
void ForEachRoomWord(Room& room, Field&& field) {
    field(room.currentRoom);
    field(room.dataRoom);
    field(room.localObjectCount);
    field(room.widthStrips);
    field(room.height);
    field(room.exitCodeOffset);
    field(room.entryCodeOffset);
    field(room.roomImageOffset);
    field(room.reservedWords[0]);
    field(room.paletteOffset);
    field(room.reservedWords[1]);
}

// The room's width in strips as its "RMHD" block gives it; -1 when the room
// has no such block.
int32_t HeaderWidthStrips(int room) {
    uint8_t* data = GetGlobAddr(kGlobRoom, room);
    const uint8_t* rmhd = data ? FindBlockHook(MakeId("RMHD"), data) : nullptr;
    // At least the 2-byte pixel width must follow the header; it becomes strips the same way
    // SetRoomSize does it.
    if (!rmhd || BlockSize(rmhd) < kBlockHeaderSize + 2) return -1;
    return ReadLE16(rmhd + kBlockHeaderSize) / 8;
}

// Decodes into a separate RoomState, so a record can be checked without touching the live state.
RoomState ReadRoomRecord(const uint8_t* region) {
    RoomState room;
    ByteReader r(region);
    ForEachRoomWord(room, [&r](auto& v) { v = r.I32(); });
    return room;
}

}  // namespace

void SaveRoomRecord(uint8_t* region) {
    ByteWriter w(region);
    ForEachRoomWord(g_room, [&w](auto v) { w.I32(v); });
}

bool CheckRoomRecord(const uint8_t* region, std::string& problem) {
    const RoomState room = ReadRoomRecord(region);
    const IndexMaxima& maxima = GetIndexMaxima();
    // With no rooms in the maxima, the last valid room is clamped to 0 rather than -1.
    const int lastRoom = std::max(maxima.rooms - 1, 0);
    if (!SavedFieldInRange(problem, room.currentRoom, 0, lastRoom, "current room")) return false;
    // Rooms of another game: a number the directory marks as missing.
    for (const auto& [number, field] :
         {std::pair{room.currentRoom, "current room"}, {room.dataRoom, "data room"}}) {
        // Room 0 and numbers at or past the room glob count are skipped here; the range checks at
        // the end cover them.
        if (number > 0 && number < GlobCount(kGlobRoom) &&
            GetGlobDiskOffset(kGlobRoom, number) == kGlobNotOnDisk) {
            problem = std::string(field) + " " + std::to_string(number) + " is not a room of this game";
            return false;
        }
    }
    // The room picture is found at the offset: it must be where the room
    // image's "IM00" block lies.
    if (room.currentRoom != 0 && room.roomImageOffset != 0) {
        uint8_t* image = GetGlobAddr(kGlobRoomImage, room.currentRoom);
        const uint8_t* im00 = image ? FindBlockHook(MakeId("IM00"), image) : nullptr;
        // With no image or no IM00 block the expected offset is -1, which no saved offset can
        // match. With IM00 at 40 bytes into the image, only 40 passes.
        const int64_t at = im00 ? im00 - image : -1;
        if (!SavedFieldInRange(problem, room.roomImageOffset, at, at, "room image offset")) return false;
    }
    // The camera and the screens are laid out for the room's own width.
    if (room.currentRoom != 0) {
        // A room without a usable RMHD expects -1 strips, so any saved width fails.
        const int32_t strips = HeaderWidthStrips(room.currentRoom);
        if (!SavedFieldInRange(problem, room.widthStrips, strips, strips, "room width")) return false;
    }
    // The width bound of 8191 strips is 0xFFFF / 8, the widest a 16-bit pixel width allows.
    return SavedFieldInRange(problem, room.currentRoom, 0, lastRoom, "current room") &&
           SavedFieldInRange(problem, room.dataRoom, 0, lastRoom, "data room") &&
           SavedFieldInRange(problem, room.localObjectCount, 0, std::max(maxima.localObjects - 1, 0),
                             "local object count") &&
           SavedFieldInRange(problem, room.widthStrips, 0, 0xFFFF / 8, "room width") &&
           SavedFieldInRange(problem, room.height, 0, 0xFFFF, "room height") &&
           SavedFieldInRange(problem, room.exitCodeOffset, 0, INT32_MAX, "exit code offset") &&
           SavedFieldInRange(problem, room.entryCodeOffset, 0, INT32_MAX, "entry code offset") &&
           SavedFieldInRange(problem, room.roomImageOffset, 0, INT32_MAX, "room image offset") &&
           SavedFieldInRange(problem, room.paletteOffset, 0, INT32_MAX, "palette offset");
}

int SavedCurrentRoom(const uint8_t* region) {
    return ReadRoomRecord(region).currentRoom;
}

int SavedLocalObjectCount(const uint8_t* region) {
    return ReadRoomRecord(region).localObjectCount;
}

void LoadRoomRecord(const uint8_t* region) {
    ByteReader r(region);
    ForEachRoomWord(g_room, [&r](auto& v) { v = r.I32(); });
}

// Bytes in one table's region: 4 per entry, so 25 scripts take 100 bytes. Each of the two lists
// uses a region of this size.
int32_t LocalScriptsRegionBytes() {
    return static_cast<int32_t>(g_room.localScriptsOffset.size() * 4);
}

void SaveLocalScripts(int list, uint8_t* region) {
    // List 0 selects the block offsets, and any other value the data offsets.
    const auto& table = list == 0 ? g_room.localScriptsOffset : g_room.localScriptsDataOffset;
    WriteWords(region, table.data(), table.size());
}

void LoadLocalScripts(int list, const uint8_t* region) {
    auto& table = list == 0 ? g_room.localScriptsOffset : g_room.localScriptsDataOffset;
    // Reads as many words as the table holds now, so SetLocalScriptCount must already have given
    // it the saved game's count.
    ReadWords(region, table.data(), table.size());
}

void SaveRoomJustShown(uint8_t* region) {
    region[0] = g_room.justShown ? 1 : 0;
}

void LoadRoomJustShown(const uint8_t* region) {
    g_room.justShown = region[0] != 0;
}

void SaveTransparentColour(uint8_t* region) {
    // Only the low byte is stored, so a colour above 255 comes back modulo 256.
    region[0] = static_cast<uint8_t>(g_room.transparentColour);
}

void LoadTransparentColour(const uint8_t* region) {
    g_room.transparentColour = region[0];
}

void SaveZPlaneOffsets(uint8_t* region) {
    WriteWords(region, g_room.zPlaneOffsets, kNumZPlaneOffsets);
}

bool CheckZPlaneOffsets(const uint8_t* region, std::string& problem) {
    int32_t offsets[kNumZPlaneOffsets];
    ReadWords(region, offsets, kNumZPlaneOffsets);
    for (int k = 0; k < kNumZPlaneOffsets; ++k)
        if (!SavedFieldInRange(problem, offsets[k], k > 0 ? offsets[k - 1] : 0, INT32_MAX,
                               "offset of depth plane", k))
            return false;
    return true;
}

void LoadZPlaneOffsets(const uint8_t* region) {
    ReadWords(region, g_room.zPlaneOffsets, kNumZPlaneOffsets);
}

void SaveZPlaneCount(uint8_t* region) {
    WriteLE32(region, static_cast<uint32_t>(g_room.zPlaneCount));
}

bool CheckZPlaneCount(const uint8_t* region, std::string& problem) {
    // Accepts counts from 0 up to kNumZPlaneOffsets + 1.
    return SavedFieldInRange(problem, static_cast<int32_t>(ReadLE32(region)), 0, kNumZPlaneOffsets + 1,
                             "depth plane count");
}

void LoadZPlaneCount(const uint8_t* region) {
    g_room.zPlaneCount = static_cast<int32_t>(ReadLE32(region));
}
