#include "engine/save_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "devices/display_fade.h"
#include "engine/engine.h"
#include "engine/save_state.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/large_pages.h"
#include "platform/win_path.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "store/room_files.h"
#include "store/save_request.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/tracked_memory.h"
#include "world/boxes.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"

namespace {

constexpr uint32_t kSAVE = MakeId("SAVE");
constexpr uint32_t kVARS = MakeId("VARS");
constexpr uint32_t kDBGL = MakeId("DBGL");
constexpr uint32_t kHBGL = MakeId("HBGL");
constexpr int32_t kHeaderBytes = 8;
// "SAVE" and "VARS" headers before the state image.
constexpr int32_t kImageStart = 2 * kHeaderBytes;

// Variables that keep their values through a load: they belong to this run
// of the game, not to the saved one.
constexpr int kKeptVariables[] = {6, 7};

// Temp glob 3 is freed after a load of slot 0.
constexpr int kSlotZeroTempGlob = 3;
// Temp globs that outlive a load (and a restart): the room names, the
// message stack and one other.
constexpr int kKeptTempGlobs[] = {2, 6, 7};

// ---- Writing ----

void PutId(std::vector<uint8_t>& f, uint32_t id) {
    const size_t at = f.size();
    f.resize(at + 4);
    WriteLE32(f.data() + at, id);
}
void PutBE32(std::vector<uint8_t>& f, uint32_t v) {
    const size_t at = f.size();
    f.resize(at + 4);
    WriteBigEndianLong(f.data() + at, v);
}
void PutLE32(std::vector<uint8_t>& f, uint32_t v) {
    const size_t at = f.size();
    f.resize(at + 4);
    WriteLE32(f.data() + at, v);
}
void PutLE16(std::vector<uint8_t>& f, uint32_t v) {
    const size_t at = f.size();
    f.resize(at + 2);
    WriteLE16(f.data() + at, static_cast<uint16_t>(v));
}

bool IsNeverSaved(int type) {
    return type == kGlobFlobject || type == kGlobTemp || type == kGlobBuffer || type == kGlobSpoolBuffer;
}

uint8_t TimeStampByte(int type, int number) {
    return static_cast<uint8_t>((ISGLOBLOCKED(type, number) ? kGlobLockedBit : 0) |
                                (GetGlobAge(type, number) & kGlobAgeMask));
}

// A held glob's bytes, left where the glob lies: they go into the file
// before the built bytes from at on.
struct GlobRun {
    size_t at;
    const uint8_t* bytes;
    int32_t size;
};

// Appends the glob's block (or nothing) to f, the glob's own bytes through
// putBytes(bytes, size).
template <typename PutBytes>
void PutGlobBlock(std::vector<uint8_t>& f, int type, int number, PutBytes&& putBytes) {
    if (IsNeverSaved(type) || IsGlobRedirected(type, number)) return;
    if (GetGlobType(type).onDisk && !ISGLOBMODIFIED(type, number)) {
        // Only locked sounds are kept: every other sound counts as old.
        if (type == kGlobSound) SetGlobAge(type, number, 2);
        if (GetGlobAge(type, number) != 1 && !ISGLOBLOCKED(type, number)) return;
        if (type == kGlobSound && number == 1) return;
        PutId(f, kDBGL);
        PutBE32(f, kDbglBytes);
        PutLE16(f, static_cast<uint32_t>(type));
        PutLE16(f, static_cast<uint32_t>(number));
        f.push_back(TimeStampByte(type, number));
        return;
    }
    const uint8_t* p = GetRawGlobAddr(type, number);
    if (p == nullptr) return;
    const int32_t size = GetGlobHeapSize(type, number);
    if (size < 0) DRISKERROR("Invalid glob %s %d found while saving", GlobTypeName(type), number);
    const bool inventory = type == kGlobInventory;
    PutId(f, kHBGL);
    PutBE32(f,
            static_cast<uint32_t>(kHbglHeaderBytes + int64_t{size} + (inventory ? kHbglInventoryBytes : 0)));
    PutLE32(f, static_cast<uint32_t>(size));
    PutLE16(f, static_cast<uint32_t>(type));
    PutLE16(f, static_cast<uint32_t>(number));
    f.push_back(ISGLOBMODIFIED(type, number) ? 1 : 0);
    putBytes(p, size);
    if (inventory) PutLE16(f, static_cast<uint32_t>(InventoryObject(number)));
}

// Builds the file into f. Without runs the held globs' bytes are copied
// into f as well; with runs they are named there instead, to be written
// from where they lie.
void BuildSaveFileInto(std::vector<uint8_t>& f, std::vector<GlobRun>* runs) {
    // Room for everything at once: the headers, the image, a block header
    // per directory entry and, when they are copied, every glob of the heap.
    int64_t entries = 0;
    for (int type = 1; type <= kMaxGlobType; ++type) entries += GlobCount(type);
    const int32_t imageBytes = StateImageBytes();
    f.reserve(static_cast<size_t>(kImageStart + int64_t{imageBytes} +
                                  (runs ? 0 : HeapTotalSize() - HeapTotalFree()) +
                                  entries * (kHbglHeaderBytes + kHbglInventoryBytes)));
    f.assign(static_cast<size_t>(kImageStart + int64_t{imageBytes}), 0);
    WriteLE32(f.data(), kSAVE);
    WriteLE32(f.data() + kHeaderBytes, kVARS);
    WriteBigEndianLong(f.data() + kHeaderBytes + 4, static_cast<uint32_t>(kHeaderBytes + imageBytes));
    SaveStateImage(f.data() + kImageStart);
    int64_t runBytes = 0;
    for (int type = 1; type <= kMaxGlobType; ++type) {
        const int count = GlobCount(type);
        for (int n = 1; n < count; ++n) {
            if (runs == nullptr) {
                SaveGlob(f, type, n);
                continue;
            }
            PutGlobBlock(f, type, n, [&](const uint8_t* p, int32_t size) {
                runs->push_back({f.size(), p, size});
                runBytes += size;
            });
        }
    }
    WriteBigEndianLong(f.data() + 4, static_cast<uint32_t>(static_cast<int64_t>(f.size()) + runBytes));
}

// ---- Reading and checking ----

// One glob block of a file that passed the checks.
struct SavedGlob {
    bool held;  // "HBGL"; else "DBGL"
    int type;
    int number;
    uint8_t stamp;        // "DBGL"
    bool modified;        // "HBGL"
    size_t at;            // "HBGL": where the glob's bytes start in the file
    int32_t length;       // "HBGL": how many
    int inventoryObject;  // "HBGL" of an inventory glob
};

struct CheckedSave {
    const uint8_t* image;  // the "VARS" payload, inside the file's bytes
    std::vector<SavedGlob> globs;
};

// The four characters of a block ID as text, a stand-in for any that is not
// printable.
std::string IdText(const uint8_t* at, size_t available) {
    std::string text;
    for (size_t i = 0; i < 4 && i < available; ++i)
        text += std::isprint(at[i]) ? static_cast<char>(at[i]) : '?';
    return text;
}

bool RefuseId(const uint8_t* at, size_t available, const char* wanted) {
    DRISKWARNING("Illegal ID (%s) in savegame, looking for '%s'", IdText(at, available).c_str(), wanted);
    return false;
}

bool Refuse(const std::string& problem) {
    DRISKWARNING("Saved game not loaded: %s", problem.c_str());
    return false;
}

// Whether the glob's bytes can stand where the engine reads them: arrays
// and names (held as arrays) with their header's bounds inside, boxes with their
// records, and glob data in one block inside the bytes.
bool GlobBytesConsistent(int type, int number, const uint8_t* bytes, int32_t length) {
    switch (type) {
        case kGlobArray:
        case kGlobActorName:
        case kGlobNewName:
            return IsArrayGlobConsistent(bytes, length);
        case kGlobBoxes:
            return IsBoxGlobConsistent(number, bytes, length);
        case kGlobScaleTable:
            return true;
        default:
            if (length < kHeaderBytes) return false;
            return BlockSize(bytes) >= static_cast<uint32_t>(kHeaderBytes) &&
                   BlockSize(bytes) <= static_cast<uint32_t>(length);
    }
}

std::string GlobName(int type, int number) {
    return std::string(GlobTypeName(type)) + " " + std::to_string(number);
}

// Heap bytes and blocks of the globs that a load leaves where they are:
// the buffers and kept temp globs, and the disk globs that no purge for
// room frees (stuck ones, charsets and talkies). Off-heap and redirected
// globs have no block of the heap.
void KeptHeapUse(int64_t& bytes, int64_t& blocks) {
    for (int i = 0; i < HeapBlockCount(); ++i) {
        const HeapBlock& b = GetHeapBlock(i);
        if (b.state != kHeapBlockUsed) continue;
        const int type = static_cast<int>(b.owner >> 16);
        const int number = static_cast<int>(b.owner & 0xFFFF);
        if (type < 1 || type > kMaxGlobType || number < 1 || number >= GlobCount(type)) continue;
        const bool kept =
            type == kGlobBuffer || type == kGlobCharset || type == kGlobTalkie ||
            (type == kGlobTemp && std::find(std::begin(kKeptTempGlobs), std::end(kKeptTempGlobs), number) !=
                                      std::end(kKeptTempGlobs)) ||
            (GetGlobType(type).onDisk && ISGLOBSTUCK(type, number));
        if (!kept) continue;
        bytes += b.size;
        ++blocks;
    }
}

// Reads every block of the file and checks it; true when the file can be
// loaded whole. Nothing of the game changes here.
bool CheckSaveFile(const uint8_t* f, size_t fileBytes, int64_t imageBytes, CheckedSave& out) {
    if (fileBytes < kHeaderBytes || BlockId(f) != kSAVE) return RefuseId(f, fileBytes, "SAVE");
    const uint32_t saveBytes = BlockSize(f);
    if (saveBytes < static_cast<uint32_t>(kImageStart) || saveBytes > fileBytes)
        return Refuse("SAVE size " + std::to_string(saveBytes) + " outside the file's " +
                      std::to_string(fileBytes) + " bytes");
    const uint8_t* vars = f + kHeaderBytes;
    if (BlockId(vars) != kVARS) return RefuseId(vars, 4, "VARS");
    const uint32_t varsBytes = BlockSize(vars);
    if (varsBytes != kHeaderBytes + imageBytes)
        return Refuse("VARS size " + std::to_string(varsBytes) + " is not " +
                      std::to_string(kHeaderBytes + imageBytes));
    if (kHeaderBytes + int64_t{varsBytes} > saveBytes) return Refuse("VARS runs past the end of SAVE");
    // The image's regions are checked by the load of the state itself,
    // before any of them takes effect.
    out.image = f + kImageStart;

    // One flag per directory entry, the types' entries back to back.
    std::array<size_t, kMaxGlobType + 2> firstEntry{};
    for (int type = 1; type <= kMaxGlobType; ++type)
        firstEntry[type + 1] = firstEntry[type] + static_cast<size_t>(GlobCount(type));
    std::vector<uint8_t> seen(firstEntry[kMaxGlobType + 1], 0);
    int64_t heapBytes = 0;
    int64_t heapBlocks = 0;
    size_t at = kHeaderBytes + varsBytes;
    while (at + kHeaderBytes <= saveBytes) {
        const uint8_t* block = f + at;
        const uint32_t id = BlockId(block);
        if (id != kDBGL && id != kHBGL) break;
        const uint32_t size = BlockSize(block);
        // Named only in a warning.
        auto where = [&] { return IdText(block, 4) + " at " + std::to_string(at); };
        if (size < static_cast<uint32_t>(kHeaderBytes) || size > saveBytes - at)
            return Refuse(where() + " of " + std::to_string(size) + " bytes runs past the end of SAVE");
        SavedGlob g{};
        g.held = id == kHBGL;
        if (g.held) {
            if (size < static_cast<uint32_t>(kHbglHeaderBytes)) return Refuse(where() + " is too short");
            g.length = static_cast<int32_t>(std::min<uint32_t>(ReadLE32(block + 8), INT32_MAX));
            g.type = ReadLE16(block + 12);
            g.number = ReadLE16(block + 14);
            if (block[16] > 1) return Refuse(where() + ": modified flag " + std::to_string(block[16]));
            g.modified = block[16] == 1;
            g.at = at + kHbglHeaderBytes;
        } else {
            if (size != static_cast<uint32_t>(kDbglBytes))
                return Refuse(where() + " of " + std::to_string(size) + " bytes, not 13");
            g.type = ReadLE16(block + 8);
            g.number = ReadLE16(block + 10);
            g.stamp = block[12];
        }
        if (g.type < 1 || g.type > kMaxGlobType || g.number < 1 || g.number >= GlobCount(g.type))
            return Refuse(where() + ": glob type " + std::to_string(g.type) + " number " +
                          std::to_string(g.number) + " outside the directory");
        if (IsNeverSaved(g.type))
            return Refuse(where() + ": " + GlobName(g.type, g.number) + " is never saved");
        uint8_t& savedBefore = seen[firstEntry[g.type] + static_cast<size_t>(g.number)];
        if (savedBefore) return Refuse(where() + ": " + GlobName(g.type, g.number) + " saved twice");
        savedBefore = 1;
        if (g.held) {
            const int64_t trailer = g.type == kGlobInventory ? kHbglInventoryBytes : 0;
            if (kHbglHeaderBytes + int64_t{g.length} + trailer != size)
                return Refuse(where() + ": " + GlobName(g.type, g.number) + " of " +
                              std::to_string(g.length) + " bytes in a block of " + std::to_string(size));
            if (!GlobBytesConsistent(g.type, g.number, f + g.at, g.length))
                return Refuse(where() + ": " + GlobName(g.type, g.number) + " is not whole");
            if (g.type == kGlobInventory) {
                g.inventoryObject = ReadLE16(block + size - kHbglInventoryBytes);
                if (g.number >= InventorySlotCount() || g.inventoryObject >= GlobalObjectCount())
                    return Refuse(where() + ": inventory slot " + std::to_string(g.number) +
                                  " holds object " + std::to_string(g.inventoryObject));
            }
            if (!ISGLOBOFFHEAP(g.type, g.number)) {
                heapBytes += std::max(g.length, 1);
                ++heapBlocks;
            }
        }
        out.globs.push_back(g);
        at += size;
    }
    int64_t keptBytes = 0;
    int64_t keptBlocks = 0;
    KeptHeapUse(keptBytes, keptBlocks);
    if (heapBytes + keptBytes > HeapTotalSize() || heapBlocks + keptBlocks >= kHeapMaxBlocks)
        return Refuse("the saved globs need " + std::to_string(heapBytes) + " bytes in " +
                      std::to_string(heapBlocks) + " blocks beside the " + std::to_string(keptBytes) +
                      " bytes kept, in a heap of " + std::to_string(HeapTotalSize()));
    return true;
}

// The state image's regions that the code check reads.
constexpr int kRoomRecordRegion = 1;
constexpr int kScriptSlotsRegion = 3;

// The bytes that code held in bytes..bytes + length may run: the glob,
// narrowed to the size its block header gives (as the script machine
// narrows it).
int64_t CodeBytes(const uint8_t* bytes, int32_t length) {
    if (length >= kHeaderBytes && BlockSize(bytes) >= static_cast<uint32_t>(kHeaderBytes) &&
        BlockSize(bytes) < static_cast<uint32_t>(length))
        return BlockSize(bytes);
    return length;
}

// The size of the code of glob (type, number) after the load: its saved
// bytes, else the data this game has for it; -1 when there is neither.
int64_t LoadedCodeBytes(const uint8_t* f, const CheckedSave& save, int type, int number) {
    if (number < 1 || number >= GlobCount(type)) return -1;
    for (const SavedGlob& g : save.globs)
        if (g.held && g.type == type && g.number == number) return CodeBytes(f + g.at, g.length);
    // No data file, or marked as missing: the glob cannot be loaded.
    if (GetGlobDiskNumber(type, number) == 0 || GetGlobDiskOffset(type, number) == kGlobNotOnDisk) return -1;
    return GetGlobSize(type, number);
}

// Every slot in use of the saved game must run code that this game has,
// and its position must lie inside that code: the script, the room or the
// inventory object that it names must exist here. A save of another game
// whose state has the same size passes every other check, and its first
// fetch would end the game. Flobject code comes back from its object's
// room after the load; its object must exist.
bool CheckSavedScriptCode(const uint8_t* f, const CheckedSave& save, const StateImageLayout& layout) {
    const int room = SavedCurrentRoom(save.image + layout[kRoomRecordRegion]);
    for (int i = 0; i < kNumScriptSlots; ++i) {
        const ScriptSlot slot = SavedScriptSlot(save.image + layout[kScriptSlotsRegion], i);
        if ((slot.state & ~kSlotFrozenBit) == kSlotFree) continue;
        const std::string which = "slot " + std::to_string(i);
        int64_t code = -1;
        std::string what;
        switch (slot.kind) {
            case kKindGlobal:
                what = "script " + std::to_string(slot.number);
                code = LoadedCodeBytes(f, save, kGlobScript, slot.number);
                break;
            case kKindRoomCode:
            case kKindRoomLocal:
                what = "the code of room " + std::to_string(room);
                code = LoadedCodeBytes(f, save, kGlobRoom, room);
                break;
            case kKindInventoryObject:
            case kKindFlobject:
                what = "the code of object " + std::to_string(slot.number);
                if (slot.number < 1 || slot.number >= GlobalObjectCount())
                    return Refuse(which + ": object " + std::to_string(slot.number) +
                                  " is not one of this game");
                if (slot.kind == kKindFlobject) continue;
                for (const SavedGlob& g : save.globs)
                    if (g.held && g.type == kGlobInventory && g.inventoryObject == slot.number)
                        code = CodeBytes(f + g.at, g.length);
                break;
            default:
                continue;  // the slot table's own check names it
        }
        if (code < 0) return Refuse(which + ": " + what + " is not in this game");
        if (slot.pc < 0 || slot.pc >= code)
            return Refuse(which + ": position " + std::to_string(slot.pc) + " lies outside the " +
                          std::to_string(code) + " bytes of " + what);
    }
    return true;
}

// The longest save of this game, whose image has imageBytes. Globs a script
// moved off the heap are saved too; they live in tracked memory, whose
// budget bounds them beside the heap.
int64_t MaxSaveBytes(int32_t imageBytes) {
    int64_t entries = 0;
    for (int type = 1; type <= kMaxGlobType; ++type) entries += GlobCount(type);
    return kImageStart + int64_t{imageBytes} + HeapTotalSize() + kPMStartBudget +
           entries * (kHbglHeaderBytes + kHbglInventoryBytes);
}

// The buffer that a load reads the whole file into, kept from one load to
// the next and never cleared. It is laid out in large pages where the system
// grants them: the checks and the copies of the saved globs out of it then go
// through one page-table entry per 2 MB instead of one per 4 KB, which takes
// 0.05 to 0.1 of one read's time off a load of a 2.5 MB save. It is kept
// because the system clears a new large page on its first use, which costs
// more than the pages save.
struct LoadBuffer {
    platform::LargePageBlock bytes;
    size_t capacity = 0;
};

LoadBuffer g_loadBuffer;

// A buffer of at least size bytes: the kept one, replaced when too small.
uint8_t* LoadBufferFor(size_t size) {
    if (size > g_loadBuffer.capacity) {
        g_loadBuffer = LoadBuffer{};
        g_loadBuffer.bytes = platform::AllocateLargePageBlock(size);
        if (!g_loadBuffer.bytes)
            DRISKERROR("Out of memory reading a saved game of %lld bytes", static_cast<long long>(size));
        g_loadBuffer.capacity = platform::LargePageRounded(size);
    }
    return g_loadBuffer.bytes.get();
}

// The whole file, read at once into the load buffer.
struct SaveFileBytes {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The pieces in which the saved globs' bytes are read, the last first.
constexpr int32_t kReadPieceBytes = 256 * 1024;

// Reads the size bytes of the open file into bytes, each once, in the order
// that leaves in the processor's caches what the load goes over next: the
// saved globs' bytes (from head on) in pieces from the last to the first,
// then the head (the headers and the state image), which the checks and the
// image's load read right after; the copies of the globs into the heap then
// start on the pieces read last. On a 2.5 MB save this takes 0.1 to 0.15 of
// one read's time off the load. False when a read comes short.
bool ReadGlobsBackwardsThenHead(int slot, uint8_t* bytes, int32_t size, int32_t head) {
    if (size <= head) return size == 0 || PF_Read(slot, bytes, size) == size;
    const int32_t pieces = (size - head - 1) / kReadPieceBytes + 1;
    for (int32_t k = pieces - 1; k >= 0; --k) {
        const int32_t from = head + k * kReadPieceBytes;
        const int32_t count = std::min(kReadPieceBytes, size - from);
        if (PF_Seek(slot, from, kSeekStart) != from || PF_Read(slot, bytes + from, count) != count) return false;
    }
    return PF_Seek(slot, 0, kSeekStart) == 0 && PF_Read(slot, bytes, head) == head;
}

// Reads the whole file; false when it cannot be opened or read, or is
// longer than any save of this game (whose image has imageBytes).
bool ReadSaveFile(const std::string& name, int32_t imageBytes, SaveFileBytes& f) {
    const int slot = PF_Open(name.c_str(), "rb", 0);
    if (slot == kNoFile) {
        // A folder or a FIFO is not opened at all; saying so tells it from
        // a save that is missing.
        if (platform::IsOtherThanFile(platform::HostPath(name)))
            return Refuse("'" + name + "' is not a file");
        return false;
    }
    const int32_t size = PF_FileSize(slot);
    bool ok = size >= 0;
    if (ok && size > MaxSaveBytes(imageBytes)) {
        ok = Refuse("the file's " + std::to_string(size) + " bytes are more than a save of this game holds");
    }
    if (ok) {
        f.size = static_cast<size_t>(size);
        uint8_t* into = LoadBufferFor(f.size > 0 ? f.size : 1);
        f.bytes = into;
        ok = ReadGlobsBackwardsThenHead(slot, into, size, kImageStart + imageBytes);
    }
    PF_Close(slot);
    return ok;
}

// The saved globs take their place: a "DBGL" gives its glob the lock and
// age (the glob itself is loaded when first used), an "HBGL" its bytes.
void ReadSavedGlobs(const uint8_t* f, const std::vector<SavedGlob>& globs) {
    for (const SavedGlob& g : globs) {
        if (!g.held) {
            SetGlobAge(g.type, g.number, g.stamp & kGlobAgeMask);
            if (g.stamp & kGlobLockedBit)
                GLOBLOCKED(g.type, g.number);
            else
                GLOBUNLOCKED(g.type, g.number);
            continue;
        }
        uint8_t* p = AllocateGlob(g.type, g.number, g.length);
        // The library's copy: 64-byte vector loops, "rep movsb" and streaming
        // stores were no faster on an AMD processor with AVX-512 either; the
        // copy runs at the speed of the caches and memory.
        if (g.length > 0) std::memcpy(p, f + g.at, static_cast<size_t>(g.length));
        if (g.modified)
            GLOBMODIFIED(g.type, g.number);
        else
            GLOBUNMODIFIED(g.type, g.number);
        if (g.type == kGlobInventory) SetInventoryObject(g.number, g.inventoryObject);
    }
}

// Flobject globs are not saved: each row that held one is filled again
// from its object's room, keeping the position and flags it was saved with.
void ReloadFlObjects() {
    for (int n = 1; n <= LocalObjectCount(); ++n) {
        const ObjectRow& row = GetObjectRow(n);
        if (row.flobject == 0) continue;
        const int32_t x = row.x;
        const int32_t y = row.y;
        const uint32_t flags = row.flags;
        LoadFlObject(static_cast<int>(row.number), n);
        ObjectRow& filled = MutableObjectRow(n);
        filled.x = x;
        filled.y = y;
        filled.flags = flags;
    }
}

// The screens, the camera, the depth planes and the palette of the loaded
// game: the screens are laid out over the whole screen and blanked by a
// fade, then laid out again with the loaded band. Screens 0..2 are filled
// only by the second layout: before it, nothing reads their buffers but the
// fade, which blanks screen 0's pixels first. When the second layout fills
// all the pixels that the fade would blank, the fade blanks only the window.
void ShowLoadedGame() {
    const VirtualScreen& main = GetVirtualScreen(0);
    const int top = static_cast<int>(main.top);
    const int bottom = static_cast<int>(main.top + main.height);
    SetupVirtualScreens(0, 0, ScreenWidth(), ScreenHeight(), ScreenFill::kUnfilled);
    SetFadeNeeded(0);
    DoFade(1, LayoutRefillsFadedPixels(top, bottom) ? FadeBlank::kWindowOnly : FadeBlank::kScreenPixels);
    SetupVirtualScreens(0, top, ScreenWidth(), bottom);
    // Without a room there is no camera to move and no room image to take
    // the depth planes from.
    if (CurrentRoom() != 0) {
        MoveCamera();
        SetupZPlaneBuffer();
    }
    ClearDrawObjectQueue();
    // The whole palette, not the colours of the last room palette loaded:
    // in a run that has loaded none yet, that would be none at all.
    MarkWholePaletteChanged();
    UpdatePalette();
}

}  // namespace

std::string SaveFileName(int slot, const char* name) {
    std::string file;
    if (name != nullptr && name[0] != '\0') {
        file = name;
    } else {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%03d", slot & 0xFF);
        file = std::string(BasePath()) + digits;
    }
    if (file.size() >= kMaxPathLength) DRISKERROR("SaveGame: 'forceSaveGameName' too long for buffer");
    return file;
}

int64_t MaxSaveFileBytes() {
    return MaxSaveBytes(StateImageBytes());
}

void SaveGlob(std::vector<uint8_t>& f, int type, int number) {
    PutGlobBlock(f, type, number, [&f](const uint8_t* p, int32_t size) { f.insert(f.end(), p, p + size); });
}

std::vector<uint8_t> BuildSaveFile() {
    std::vector<uint8_t> f;
    BuildSaveFileInto(f, nullptr);
    return f;
}

bool SaveGameFile(int slot, const char* name) {
    StopAllSounds();
    const std::string file = SaveFileName(slot, name);
    // The next resource load opens its room file again.
    OpenRoom(-1);
    // The held globs' bytes are written from the heap: nothing between the
    // build and the write can move or change them.
    std::vector<uint8_t> built;
    std::vector<GlobRun> runs;
    BuildSaveFileInto(built, &runs);
    std::vector<platform::FilePiece> pieces;
    pieces.reserve(2 * runs.size() + 1);
    size_t from = 0;
    for (const GlobRun& r : runs) {
        pieces.push_back({built.data() + from, r.at - from});
        pieces.push_back({r.bytes, static_cast<size_t>(r.size)});
        from = r.at;
    }
    pieces.push_back({built.data() + from, built.size() - from});
    int error = 0;
    if (!platform::ReplaceFile(platform::HostPath(file), pieces.data(), pieces.size(), &error)) return false;
    NoteSaveLoadDone();
    return true;
}

bool LoadGameFile(int slot, const char* name) {
    const std::string file = SaveFileName(slot, name);
    OpenRoom(-1);
    // The image's layout asks every table region for its allocation: once,
    // for the file's checks and the image's load alike.
    const StateImageLayout layout = CurrentStateImageLayout();
    const int32_t imageBytes = layout[kNumStateRegions + 1];
    SaveFileBytes f;
    CheckedSave save;
    if (!ReadSaveFile(file, imageBytes, f) || !CheckSaveFile(f.bytes, f.size, imageBytes, save) ||
        !CheckSavedScriptCode(f.bytes, save, layout))
        return false;

    int32_t kept[std::size(kKeptVariables)];
    for (size_t i = 0; i < std::size(kKeptVariables); ++i) kept[i] = GetGlobalVar(kKeptVariables[i]);
    // The image's regions are all checked before any takes effect: a bad
    // one leaves the game as it was, the file's blocks having passed their
    // checks above. Loading the running slot leaves the script machine
    // without a code base: every slot resolves its own again before it runs.
    // The loaded screens are laid out again by ShowLoadedGame.
    if (!LoadStateImage(save.image, static_cast<size_t>(imageBytes), layout, ScreenFill::kUnfilled))
        return false;
    for (size_t i = 0; i < std::size(kKeptVariables); ++i) SetGlobalVar(kKeptVariables[i], kept[i]);
    // The inventory table and the sounds are not part of the image.
    for (int k = 0; k < InventorySlotCount(); ++k) SetInventoryObject(k, 0);
    StopAllSounds();
    SetSystemCounts();
    NukeNonDiskGlobs();
    // A disk glob that this game changed would otherwise stand in for the
    // saved game's: it is read from disk again when next used (a changed
    // glob of the saved game comes back from its "HBGL").
    NukeModifiedDiskGlobs();
    ReadSavedGlobs(f.bytes, save.globs);
    if (slot == 0) NukeGlob(kGlobTemp, kSlotZeroTempGlob);
    ReloadFlObjects();
    ShowLoadedGame();
    NoteSaveLoadDone();
    SetFadeNeeded(0);
    return true;
}
