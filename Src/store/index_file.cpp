#include "store/index_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/rmem.h"
#include "store/room.h"
#include "store/room_files.h"
#include "system/file_handles.h"

namespace {

constexpr uint32_t kMAXS = MakeId("MAXS");
constexpr uint32_t kRNAM = MakeId("RNAM");
constexpr uint32_t kDLFL = MakeId("DLFL");
constexpr uint32_t kDISK = MakeId("DISK");
constexpr uint32_t kDOBJ = MakeId("DOBJ");
constexpr uint32_t kAARY = MakeId("AARY");
constexpr uint32_t kINIB = MakeId("INIB");

// The fifteen blocks every index file holds, each once.
constexpr uint32_t kIndexBlockIds[kIndexBlockCount] = {
    kMAXS,          kRNAM,          MakeId("DIRR"), MakeId("DIRS"), MakeId("DIRC"),
    MakeId("DIRN"), MakeId("DIRF"), MakeId("DIRI"), MakeId("DIRM"), MakeId("DIRT"),
    kDLFL,          kDISK,          kDOBJ,          kAARY,          kINIB,
};

// Directory blocks and the glob type each one fills.
struct DirectoryBlock {
    uint32_t id;
    int type;
};
constexpr DirectoryBlock kDirectoryBlocks[] = {
    {MakeId("DIRR"), kGlobRoom},   {MakeId("DIRS"), kGlobScript},  {MakeId("DIRC"), kGlobCostume},
    {MakeId("DIRN"), kGlobSound},  {MakeId("DIRF"), kGlobCharset}, {MakeId("DIRI"), kGlobRoomImage},
    {MakeId("DIRM"), kGlobImages}, {MakeId("DIRT"), kGlobTalkie},
};

// "MAXS" values in file order.
constexpr int kMaxsValueCount = 22;
constexpr uint16_t IndexMaxima::*kMaxsFields[kMaxsValueCount] = {
    &IndexMaxima::variables,    &IndexMaxima::reserved,  &IndexMaxima::roomLocalVariables,
    &IndexMaxima::localObjects, &IndexMaxima::arrays,    &IndexMaxima::skipped1,
    &IndexMaxima::skipped2,     &IndexMaxima::flobjects, &IndexMaxima::inventoryObjects,
    &IndexMaxima::rooms,        &IndexMaxima::scripts,   &IndexMaxima::sounds,
    &IndexMaxima::charsets,     &IndexMaxima::costumes,  &IndexMaxima::globalObjects,
    &IndexMaxima::images,       &IndexMaxima::sprites,   &IndexMaxima::localScripts,
    &IndexMaxima::heapKb,       &IndexMaxima::palettes,  &IndexMaxima::extraCount,
    &IndexMaxima::talkies,
};

// Field sizes inside the blocks.
constexpr int32_t kCountFieldSize = 2;      // the u16 count that starts most blocks
constexpr int32_t kDirectoryEntrySize = 9;  // disk byte, offset u32, size u32
constexpr int32_t kObjectEntrySize = 7;     // state, owner, room bytes and the class word
constexpr int32_t kArrayRecordSize = 8;     // variable, two bounds, type word

// "AARY" type word that makes a bit array; every other word makes 32-bit elements.
constexpr int kAaryBitType = 1;

struct IndexState {
    IndexMaxima maxima{};
    bool read = false;
    // Room tables, rooms 0 .. roomCount - 1.
    int roomCount = 0;
    uint32_t* roomOffsets = nullptr;  // "DLFL"
    uint8_t* roomDisks = nullptr;     // "DISK"
    uint8_t* defaultIniBlock = nullptr;
    // What the engine fills other modules' tables from at every reset
    // (FillTablesFromIndex), as the last second pass read it: the "DOBJ"
    // payload (its count field, then the lists) and the "AARY" records.
    std::vector<uint8_t> objectLists;
    std::vector<IndexStartArray> startArrays;
    // Room names in "RNAM" form put in place by SetRoomTables; they serve
    // while temp glob 7 holds no list.
    std::vector<uint8_t> presetNames;
    // The index file as the reader walking it read it.
    std::vector<uint8_t> fileImage;
    char nameBuffer[kRoomNameBufferSize];
};

IndexState g_index;

struct BlockHeader {
    uint32_t id;
    uint32_t size;        // header included
    int32_t payloadSize;  // size - 8
};

// The index file opened as room 0 on the current resource file. Closing it
// again at the end of the scope also closes it when a fatal report unwinds
// (tests and fuzzing).
class IndexFileReader {
public:
    // The whole file is read at once and walked in memory: a pass reads a
    // few dozen blocks, and each engine reset makes two passes.
    IndexFileReader() : var_(CurrentResourceFileVariable()) {
        OpenRoomFile(-1, var_);
        OpenRoomFile(0, var_);
        size_ = PF_FileSize(*var_);
        PF_Seek(*var_, 0, kSeekStart);
        std::vector<uint8_t>& image = g_index.fileImage;
        image.resize(static_cast<size_t>(std::max(size_, 0)));
        // A read that comes short leaves the rest unread: reading there
        // reports the error as a read from the file would.
        const int32_t got = size_ > 0 ? PF_Read(*var_, image.data(), size_) : 0;
        read_ = std::max(got, 0);
    }
    ~IndexFileReader() { OpenRoomFile(-1, var_); }
    IndexFileReader(const IndexFileReader&) = delete;
    IndexFileReader& operator=(const IndexFileReader&) = delete;

    int32_t Left() const { return size_ - at_; }
    bool AtEnd() const { return Left() <= 0; }

    // The next block's header. Every block must hold its own header and end
    // inside the file; so each step moves forward and the walk ends.
    BlockHeader Next() {
        const int32_t at = at_;
        if (Left() < static_cast<int32_t>(kBlockHeaderSize))
            DRISKERROR("Block header cut short at %d in directory", at);
        const uint8_t* header = ReadExactly(kBlockHeaderSize, "header");
        BlockHeader h{ReadLE32(header), ReadBigEndianLong(header + 4), 0};
        if (h.size < kBlockHeaderSize)
            DRISKERROR("Bad block size %u for %s at %d in directory", h.size, GetIdString(h.id), at);
        if (h.size - kBlockHeaderSize > static_cast<uint32_t>(Left()))
            DRISKERROR("Block %s size %u at %d runs past the end of the directory", GetIdString(h.id), h.size,
                       at);
        h.payloadSize = static_cast<int32_t>(h.size - kBlockHeaderSize);
        return h;
    }

    void Skip(const BlockHeader& h) { at_ += h.payloadSize; }

    // The block's payload, valid while the reader lives.
    const uint8_t* Payload(const BlockHeader& h) { return ReadExactly(h.payloadSize, GetIdString(h.id)); }

    // The whole block, header included, into memory of its size.
    void WholeBlock(const BlockHeader& h, uint8_t* into) {
        at_ -= static_cast<int32_t>(kBlockHeaderSize);
        const uint8_t* from = ReadExactly(static_cast<int32_t>(h.size), GetIdString(h.id));
        std::memcpy(into, from, h.size);
    }

private:
    // The next count bytes of the file; the walk moves past them.
    const uint8_t* ReadExactly(int32_t count, const char* what) {
        if (count > 0 && (at_ < 0 || count > read_ - at_)) DRISKERROR("Error reading %s in directory", what);
        const uint8_t* p = g_index.fileImage.data() + at_;
        at_ += std::max(count, 0);
        return p;
    }

    int* var_;
    int32_t size_ = 0;
    int32_t read_ = 0;
    int32_t at_ = 0;
};

// Counts the blocks of one pass and checks that the fifteen are all there.
class BlockTally {
public:
    void Count(uint32_t id) {
        ++total_;
        for (int i = 0; i < kIndexBlockCount; ++i)
            if (kIndexBlockIds[i] == id) {
                ++seen_[i];
                return;
            }
        if (!hasUnknown_) {
            unknown_ = id;
            hasUnknown_ = true;
        }
    }

    // countFormat takes the count and 15. With fifteen blocks, an unknown ID
    // or an ID seen twice means one of the fifteen is missing.
    void Check(const char* countFormat) const {
        if (total_ != kIndexBlockCount) DRISKERROR(countFormat, total_, kIndexBlockCount);
        if (hasUnknown_) DRISKERROR("Bad ID (%08x) %s found in directory", unknown_, GetIdString(unknown_));
        for (int i = 0; i < kIndexBlockCount; ++i)
            if (seen_[i] == 0) DRISKERROR("Missing block %s in directory", GetIdString(kIndexBlockIds[i]));
    }

private:
    int total_ = 0;
    int seen_[kIndexBlockCount] = {};
    uint32_t unknown_ = 0;
    bool hasUnknown_ = false;
};

void NeedPayload(const BlockHeader& h, int64_t needed) {
    if (h.payloadSize < needed)
        DRISKERROR("Block %s too small (%d bytes, need %lld) in directory", GetIdString(h.id), h.payloadSize,
                   static_cast<long long>(needed));
}

void FreeRoomTables() {
    RMEM_free(g_index.roomOffsets);
    RMEM_free(g_index.roomDisks);
    g_index.roomOffsets = nullptr;
    g_index.roomDisks = nullptr;
    g_index.roomCount = 0;
    g_index.presetNames.clear();
}

void AllocateRoomTables(int count) {
    FreeRoomTables();
    g_index.roomCount = count > 0 ? count : 0;
    g_index.roomOffsets = static_cast<uint32_t*>(RMEM_alloc(g_index.roomCount * 4, "MasterLFLOffsets"));
    g_index.roomDisks = static_cast<uint8_t*>(RMEM_alloc(g_index.roomCount, "MasterLFLOffsets"));
}

bool InRoomTable(int room) {
    return room >= 0 && room < g_index.roomCount;
}

// ---- First pass -------------------------------------------------------------

IndexMaxima ParseMaxima(const BlockHeader& h, const uint8_t* p) {
    NeedPayload(h, kMaxsValueCount * 2);
    IndexMaxima m{};
    for (int i = 0; i < kMaxsValueCount; ++i) m.*kMaxsFields[i] = ReadLE16(p + 2 * i);
    return m;
}

}  // namespace

void RegisterGlobTypes(const IndexMaxima& m) {
    struct Registration {
        int type;
        int count;
    };
    auto fixed = [](int type) { return Registration{type, GetGlobType(type).fixedCount}; };
    const Registration order[] = {
        {kGlobCostume, m.costumes}, {kGlobRoom, m.rooms},         {kGlobRoomImage, m.rooms},
        {kGlobSound, m.sounds},     {kGlobScript, m.scripts},     {kGlobCharset, m.charsets},
        {kGlobImages, m.images},    {kGlobTalkie, m.talkies},     {kGlobInventory, m.inventoryObjects},
        {kGlobArray, m.arrays},     {kGlobFlobject, m.flobjects}, fixed(kGlobTemp),
        fixed(kGlobScaleTable),     fixed(kGlobActorName),        fixed(kGlobBuffer),
        fixed(kGlobBoxes),          fixed(kGlobNewName),          fixed(kGlobSpoolBuffer),
    };
    for (const Registration& r : order) RegisterGlobType(r.type, r.count);
}

namespace {

// ---- Second pass ------------------------------------------------------------

const DirectoryBlock* FindDirectoryBlock(uint32_t id) {
    for (const DirectoryBlock& d : kDirectoryBlocks)
        if (d.id == id) return &d;
    return nullptr;
}

void ReadDirectory(IndexFileReader& file, const BlockHeader& h, int type) {
    const uint8_t* p = file.Payload(h);
    NeedPayload(h, kCountFieldSize);
    const int n = ReadLE16(p);
    const int maximum = GlobCount(type);
    if (n > maximum) DRISKERROR("Directory %s count %d above its maximum %d", GetIdString(h.id), n, maximum);
    NeedPayload(h, kCountFieldSize + int64_t{n} * kDirectoryEntrySize);
    const uint8_t* disks = p + kCountFieldSize;
    const uint8_t* offsets = disks + n;
    const uint8_t* sizes = offsets + 4 * n;
    for (int i = 0; i < n; ++i)
        SetGlobDiskEntry(type, i, disks[i], ReadLE32(offsets + 4 * i), ReadLE32(sizes + 4 * i));
}

void ReadRoomOffsets(IndexFileReader& file, const BlockHeader& h) {
    const uint8_t* p = file.Payload(h);
    NeedPayload(h, kCountFieldSize + int64_t{g_index.roomCount} * 4);
    for (int r = 0; r < g_index.roomCount; ++r)
        g_index.roomOffsets[r] = ReadLE32(p + kCountFieldSize + 4 * r);
}

void ReadRoomDisks(IndexFileReader& file, const BlockHeader& h) {
    const uint8_t* p = file.Payload(h);
    NeedPayload(h, kCountFieldSize + int64_t{g_index.roomCount});
    std::memcpy(g_index.roomDisks, p + kCountFieldSize, static_cast<size_t>(g_index.roomCount));
}

// The lists are kept as they are: how many objects they hold is the object
// table's to say when the engine fills it.
void ReadObjectLists(IndexFileReader& file, const BlockHeader& h) {
    const uint8_t* p = file.Payload(h);
    g_index.objectLists.assign(p, p + h.payloadSize);
}

void ReadDefaultIniBlock(IndexFileReader& file, const BlockHeader& h) {
    RMEM_free(g_index.defaultIniBlock);
    g_index.defaultIniBlock = nullptr;
    auto* block = static_cast<uint8_t*>(RMEM_alloc(static_cast<int32_t>(h.size), "DefaultINIBlock"));
    g_index.defaultIniBlock = block;
    file.WholeBlock(h, block);
}

// Each record makes an array: 0..first bound by 0..second bound.
void ReadStartArrays(IndexFileReader& file, const BlockHeader& h) {
    const uint8_t* p = file.Payload(h);
    const int32_t size = h.payloadSize;
    for (int32_t at = 0;; at += kArrayRecordSize) {
        if (at + kCountFieldSize > size) DRISKERROR("Array list without its end in directory");
        const int variable = ReadLE16(p + at);
        if (variable == 0) return;
        if (at + kArrayRecordSize > size) DRISKERROR("Array list without its end in directory");
        const int firstBound = ReadLE16(p + at + 2);
        const int secondBound = ReadLE16(p + at + 4);
        const bool bits = ReadLE16(p + at + 6) == kAaryBitType;
        g_index.startArrays.push_back(IndexStartArray{variable, firstBound, secondBound, bits});
    }
}

// ---- Room names -------------------------------------------------------------

struct NameList {
    const uint8_t* data;
    size_t size;
};

// The list in temp glob 7, or else the names put in place without an index.
NameList CurrentNames() {
    if (GlobCount(kGlobTemp) > kRoomNameGlob) {
        if (const uint8_t* p = GetGlobAddr(kGlobTemp, kRoomNameGlob))
            return {p, static_cast<size_t>(GetGlobHeapSize(kGlobTemp, kRoomNameGlob))};
    }
    if (!g_index.presetNames.empty()) return {g_index.presetNames.data(), g_index.presetNames.size()};
    return {nullptr, 0};
}

// Walks the entries (u16 room number, zero-terminated name) until room
// number 0 or the end of the list, whichever comes first; visit returns true
// to stop. Returns whether the end marker was reached.
template <typename Visit>
bool WalkNames(const NameList& list, Visit&& visit) {
    size_t at = 0;
    while (at + 2 <= list.size) {
        const int number = ReadLE16(list.data + at);
        if (number == 0) return true;
        const char* name = reinterpret_cast<const char*>(list.data + at + 2);
        const size_t room = list.size - at - 2;
        const void* end = std::memchr(name, 0, room);
        if (!end) return false;
        if (visit(number, name)) return true;
        at = static_cast<size_t>(static_cast<const uint8_t*>(end) - list.data) + 1;
    }
    return false;
}

}  // namespace

void ReadIndexFile() {
    IndexMaxima maxima{};
    {
        IndexFileReader file;
        BlockTally tally;
        while (!file.AtEnd()) {
            BlockHeader h = file.Next();
            tally.Count(h.id);
            if (h.id == kMAXS)
                maxima = ParseMaxima(h, file.Payload(h));
            else
                file.Skip(h);
        }
        tally.Check("Not enough blocks read from directory max got %d need %d");
    }
    g_index.maxima = maxima;
    RegisterGlobTypes(maxima);
    AllocateRoomTables(maxima.rooms);
    g_index.read = true;
}

void ReadIndexBlocks() {
    g_index.objectLists.clear();
    g_index.startArrays.clear();
    IndexFileReader file;
    BlockTally tally;
    while (!file.AtEnd()) {
        BlockHeader h = file.Next();
        tally.Count(h.id);
        if (const DirectoryBlock* d = FindDirectoryBlock(h.id)) {
            ReadDirectory(file, h, d->type);
            continue;
        }
        switch (h.id) {
            case kDLFL:
                ReadRoomOffsets(file, h);
                break;
            case kDISK:
                ReadRoomDisks(file, h);
                break;
            case kDOBJ:
                ReadObjectLists(file, h);
                break;
            case kINIB:
                ReadDefaultIniBlock(file, h);
                break;
            case kAARY:
                ReadStartArrays(file, h);
                break;
            case kMAXS:
            case kRNAM:
                file.Skip(h);
                break;
            default:
                DRISKERROR("Bad ID (%08x) %s found in directory", h.id, GetIdString(h.id));
        }
    }
    tally.Check("Not enough blocks read from directory got %d need %d");
}

void ReadRoomNames() {
    IndexFileReader file;
    if (file.AtEnd()) return;
    BlockHeader h = file.Next();
    if (h.id != kRNAM) return;
    const uint8_t* p = file.Payload(h);
    const NameList list{p, static_cast<size_t>(h.payloadSize)};
    if (!WalkNames(list, [](int, const char*) { return false; }))
        DRISKERROR("Room name list without its end in directory");
    uint8_t* glob = AllocateGlob(kGlobTemp, kRoomNameGlob, h.payloadSize);
    std::memcpy(glob, p, list.size);
}

bool IsIndexRead() {
    return g_index.read;
}

const IndexMaxima& GetIndexMaxima() {
    return g_index.maxima;
}

const uint8_t* DefaultINIBlock() {
    return g_index.defaultIniBlock;
}

const uint8_t* IndexObjectLists(int count) {
    const int32_t payloadSize = static_cast<int32_t>(g_index.objectLists.size());
    const BlockHeader h{kDOBJ, static_cast<uint32_t>(payloadSize) + kBlockHeaderSize, payloadSize};
    NeedPayload(h, kCountFieldSize + int64_t{count} * kObjectEntrySize);
    return g_index.objectLists.data() + kCountFieldSize;
}

std::span<const IndexStartArray> IndexStartArrays() {
    return g_index.startArrays;
}

int NumberOfRooms() {
    return g_index.roomCount > 1 ? g_index.roomCount : 1;
}

int RoomDiskNumber(int room) {
    return InRoomTable(room) ? g_index.roomDisks[room] : 0;
}

int32_t RoomFileOffset(int room) {
    return InRoomTable(room) ? static_cast<int32_t>(g_index.roomOffsets[room]) : 0;
}

const char* RoomNumberToName(int room) {
    g_index.nameBuffer[0] = '\0';
    WalkNames(CurrentNames(), [room](int number, const char* name) {
        if (number != room) return false;
        std::strncpy(g_index.nameBuffer, name, kRoomNameBufferSize - 1);
        g_index.nameBuffer[kRoomNameBufferSize - 1] = '\0';
        return true;
    });
    return g_index.nameBuffer;
}

int RoomNameToNumber(const char* text) {
    if (!text) return -1;
    const size_t length = std::strlen(text);
    int found = -1;
    WalkNames(CurrentNames(), [&](int number, const char* name) {
        if (std::strncmp(name, text, length) != 0) return false;
        found = number;
        return true;
    });
    return found;
}

void SetRoomTables(int count, const int32_t* offsets, const uint8_t* disks, const char* const* names) {
    AllocateRoomTables(count);
    for (int r = 0; r < g_index.roomCount; ++r) {
        g_index.roomOffsets[r] = static_cast<uint32_t>(offsets[r]);
        g_index.roomDisks[r] = disks[r];
    }
    if (!names) return;
    std::vector<uint8_t>& list = g_index.presetNames;
    for (int r = 1; r < g_index.roomCount && r <= 0xFFFF; ++r) {
        if (!names[r]) continue;
        list.push_back(static_cast<uint8_t>(r));
        list.push_back(static_cast<uint8_t>(r >> 8));
        list.insert(list.end(), names[r], names[r] + std::strlen(names[r]) + 1);
    }
    list.push_back(0);
    list.push_back(0);
}

void ResetRoomTables() {
    FreeRoomTables();
}

void ResetIndexFile() {
    FreeRoomTables();
    RMEM_free(g_index.defaultIniBlock);
    g_index.defaultIniBlock = nullptr;
    g_index.maxima = IndexMaxima{};
    g_index.read = false;
    g_index.fileImage.clear();
    g_index.fileImage.shrink_to_fit();
    g_index.objectLists.clear();
    g_index.objectLists.shrink_to_fit();
    g_index.startArrays.clear();
    g_index.startArrays.shrink_to_fit();
}
