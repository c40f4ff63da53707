#include "store/globs.h"

#include <algorithm>
#include <bit>
#include <cctype>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "script/plugin_host.h"
#include "store/background_loader.h"
#include "store/glob_ages.h"
#include "store/glob_heap.h"
#include "store/glob_internal.h"
#include "store/glob_load.h"
#include "store/rmem.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "system/sound_output.h"
#include "system/tracked_memory.h"

using namespace glob_store;

namespace {

constexpr uint32_t kNONE = MakeId("NONE");
constexpr int kNumGlobTypeSlots = kMaxGlobType + 1;

// Activity codes pushed around the loads.
constexpr int kActivityEnsureLoaded = 1;
constexpr int kActivityFinishQueuedLoad = 6;
constexpr int kActivityLoadOnFetch = 7;
constexpr int kActivityLoadAllocate = 19;

constexpr int kLoadAttempts = 5;

// The time stamps are aged in chunks of this many bytes (one AVX2 vector).
constexpr int kAgeChunk = 32;
static_assert(kMaxGlobType < 32, "one bit per glob type");
// A bit for each type whose ageing window may be non-empty.
uint32_t g_agingTypes = 0;
// The plain paths for tests: every allocation ages every stamp of every
// type one by one, and every fetch goes the whole way.
bool g_plainPaths = false;

// Array handles carry this bit pattern; the glob number is what is left.
constexpr int32_t kArrayHandleBits = 0x33539000;

const GlobType kGlobTypes[kNumGlobTypeSlots] = {
    {0, "", 0, false, false},
    {MakeId("RMDA"), "room", 0, true, false},
    {MakeId("SCRP"), "script", 0, true, false},
    {MakeId("AKOS"), "costume", 0, true, false},
    {MakeId("SOUN"), "sound", 0, true, true},
    {kNONE, "inventory", 0, false, false},
    {MakeId("CHAR"), "charset", 0, true, false},
    {kNONE, "array", 0, false, false},
    {0, "", 0, false, false},
    {kNONE, "actor name", 62, false, false},
    {kNONE, "buffer", 10, false, false},
    {kNONE, "scale table", 5, false, false},
    {kNONE, "temp", 10, false, false},
    {kNONE, "flobject", 0, false, false},
    {kNONE, "boxes", 10, false, false},
    {0, "", 0, false, false},
    {kNONE, "new name", 10, false, false},
    {kNONE, "spool buffer", 9, false, false},
    {MakeId("RMIM"), "room image", 0, true, false},
    {MakeId("AWIZ"), "images", 0, true, false},
    {MakeId("TLKE"), "talkie", 0, true, false},
};

struct GlobStore {
    GlobDirectory dirs[kNumGlobTypeSlots];
    bool validateHeapRead = false;
    bool validateHeap = false;
};

GlobStore g_store;

// Makes the fetch columns of every type follow the directories and the
// switches: empty for the buffer type and while the common fetch is off.
void UpdateFetchColumns() {
    const bool on = g_store.validateHeapRead && !g_store.validateHeap && !g_plainPaths;
    for (int type = 0; type <= kMaxGlobType; ++type) {
        const GlobDirectory& d = g_store.dirs[type];
        GlobFetchColumns& c = g_globFetchColumns[type];
        if (on && type != kGlobBuffer && d.count > 0)
            c = {d.addrTable, d.timeStamp, d.status, d.count};
        else
            c = {};
    }
}

// CheckGlob's test, made inline on the paths that every resource access
// takes; CheckGlob itself makes the report.
inline void CheckGlobFast(const char* operation, int type, int number) {
    if (type < 1 || type > kMaxGlobType || number < 1 || number >= g_store.dirs[type].count) [[unlikely]]
        CheckGlob(operation, type, number);
}

// GetRawGlobAddr of a checked glob.
inline uint8_t* UncheckedGlobAddr(int type, int number) {
    // Upward: the plug-in may serve a glob from its own memory. Few games
    // have such a plug-in: its call is kept off the common path.
    if (PluginServesGlobs()) [[unlikely]]
        if (uint8_t* p = CallUserCodeGetGlobAddr(type, number)) return p;
    return g_store.dirs[type].addrTable[number];
}

const char* SafeTypeName(int type) { return type >= 0 && type <= kMaxGlobType ? kGlobTypes[type].name : ""; }

bool TestStatusBit(const char* operation, int type, int number, uint8_t bit) {
    CheckGlob(operation, type, number);
    return (Dir(type).status[number] & bit) != 0;
}

void ReadValidateHeapSetting() {
    if (g_store.validateHeapRead) return;
    g_store.validateHeapRead = true;
    g_store.validateHeap = (GetIniInt("validateHeap", 0) & 1) != 0;
    UpdateFetchColumns();
}

void FreeDirectory(GlobDirectory& d) {
    RMEM_free(d.addrTable);
    RMEM_free(d.timeStamp);
    RMEM_free(d.status);
    RMEM_free(d.diskNumber);
    RMEM_free(d.diskOffset);
    RMEM_free(d.globSize);
    d = GlobDirectory{};
}

}  // namespace

GlobFetchColumns g_globFetchColumns[kMaxGlobType + 1];

GlobDirectory& glob_store::Dir(int type) { return g_store.dirs[type]; }

void glob_store::SetAgeKeepingLock(int type, int number, int age) {
    GlobDirectory& d = Dir(type);
    uint8_t& ts = d.timeStamp[number];
    ts = static_cast<uint8_t>((ts & kGlobLockedBit) | (age & kGlobAgeMask));
    const int kept = ts & kGlobAgeMask;
    if (kept == 0 || kept == kGlobAgeMask) return;
    g_agingTypes |= 1u << type;
    if (d.agingBegin == d.agingEnd) {
        d.agingBegin = number;
        d.agingEnd = number + 1;
    } else {
        d.agingBegin = std::min(d.agingBegin, number);
        d.agingEnd = std::max(d.agingEnd, number + 1);
    }
}

void glob_store::SetStatusBit(const char* operation, int type, int number, uint8_t bit, bool on) {
    CheckGlob(operation, type, number);
    uint8_t& s = Dir(type).status[number];
    s = static_cast<uint8_t>(on ? (s | bit) : (s & ~bit));
}

bool glob_store::IsResident(int type, int number) { return Dir(type).addrTable[number] != nullptr; }

void glob_store::ReleaseMemory(uint8_t* address) {
    if (IsHeapAddress(address))
        HeapFreeBlock(address);
    else
        PM_free(address);
}

bool TryResolveGlobLoad(int type, int number, GlobLoadRequest* request) {
    const int room = GetGlobDiskNumber(type, number);
    *request = GlobLoadRequest{type, number, room, 0, kGlobSizeNotGiven};
    if (room == 0) return false;
    request->offset = GetGlobDiskOffset(type, number);
    request->indexSize = GetGlobIndexSize(type, number);
    return true;
}

GlobLoadRequest ResolveGlobLoad(int type, int number) {
    if (type >= 1 && type <= kMaxGlobType && number >= GlobCount(type))
        DRISKERROR("%s %d undefined", GlobTypeName(type), number);
    GlobLoadRequest request{};
    if (!TryResolveGlobLoad(type, number, &request))
        DRISKERROR("%s %d undefined", GlobTypeName(type), number);
    return request;
}

const GlobType& GetGlobType(int type) { return kGlobTypes[type >= 0 && type <= kMaxGlobType ? type : 0]; }

void RegisterGlobType(int type, int count) {
    if (type < 1 || type > kMaxGlobType || kGlobTypes[type].name[0] == '\0')
        DRISKERROR("Unable to register glob type %d", type);
    if (count < 0 || count > 0x10000) DRISKERROR("Illegal count %d for glob type %s", count, kGlobTypes[type].name);
    GlobDirectory& d = Dir(type);
    for (int n = 0; n < d.count; ++n)
        if (d.addrTable[n]) ReleaseMemory(d.addrTable[n]);
    FreeDirectory(d);
    d.count = count;
    d.addrTable = static_cast<uint8_t**>(RMEM_alloc(count * static_cast<int32_t>(sizeof(uint8_t*)), "AddrTable[]"));
    // Padded to whole ageing chunks; the padding stays at age 0.
    d.timeStamp = static_cast<uint8_t*>(RMEM_alloc((count + kAgeChunk - 1) / kAgeChunk * kAgeChunk, "TimeStamp[]"));
    d.status = static_cast<uint8_t*>(RMEM_alloc(count, "Status[]"));
    if (kGlobTypes[type].onDisk) {
        d.diskNumber = static_cast<uint8_t*>(RMEM_alloc(count, "DiskNumber[]"));
        d.diskOffset = static_cast<uint32_t*>(RMEM_alloc(count * 4, "DiskOffset[]"));
        d.globSize = static_cast<uint32_t*>(RMEM_alloc(count * 4, "GlobSize[]"));
        for (int n = 0; n < count; ++n) {
            d.diskOffset[n] = kGlobNotOnDisk;
            d.globSize[n] = kGlobSizeNotGiven;
        }
    }
    UpdateFetchColumns();
}

int GlobCount(int type) { return type >= 0 && type <= kMaxGlobType ? Dir(type).count : 0; }

const char* GlobTypeName(int type) { return SafeTypeName(type); }

void SetGlobDiskEntry(int type, int index, uint8_t diskNumber, uint32_t diskOffset, uint32_t globSize) {
    if (type < 1 || type > kMaxGlobType || !kGlobTypes[type].onDisk)
        DRISKERROR("SetGlobDiskEntry Illegal Glob type %d, %d (min 1, max %d)", type, index, kMaxGlobType);
    GlobDirectory& d = Dir(type);
    CheckRange("Directory entry %d", index, 0, d.count - 1);
    d.diskNumber[index] = diskNumber;
    d.diskOffset[index] = diskOffset;
    d.globSize[index] = globSize;
}

uint32_t GetGlobDiskOffset(int type, int number) {
    CheckGlob("GetGlobDiskOffset", type, number);
    return kGlobTypes[type].onDisk ? Dir(type).diskOffset[number] : kGlobNotOnDisk;
}

uint32_t GetGlobIndexSize(int type, int number) {
    CheckGlob("GetGlobSize", type, number);
    return kGlobTypes[type].onDisk ? Dir(type).globSize[number] : kGlobSizeNotGiven;
}

void CheckGlob(const char* operation, int type, int number) {
    if (type < 1 || type > kMaxGlobType)
        DRISKERROR("%s Illegal Glob type %d, %d (min %d, max %d)", operation, type, number, 1, kMaxGlobType);
    int count = Dir(type).count;
    if (number < 1 || number > count - 1)
        DRISKERROR("%s Illegal Glob %s %d (min %d, max %d)", operation, kGlobTypes[type].name, number, 1, count - 1);
}

namespace {

// GetGlobAddr of a checked glob, every case.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
uint8_t* FetchCheckedGlob(int type, int number) {
    if (!g_store.validateHeapRead) [[unlikely]]
        ReadValidateHeapSetting();
    if (g_store.validateHeap) [[unlikely]]
        ValidateGlobHeap();
    if (type == kGlobBuffer) {
        if (RedirectGlobEntry* r = FindRedirect(type, number)) {
            SetAgeKeepingLock(type, number, 1);
            Dir(type).status[number] &= static_cast<uint8_t>(~kGlobCleanBit);
            return r->address;
        }
    }
    if (Dir(type).status[number] & kGlobQueuedBit) [[unlikely]] {
        TraceScope trace(kActivityFinishQueuedLoad);
        QL_FinishGlobRead(type, number);
    }
    if (!UncheckedGlobAddr(type, number) && kGlobTypes[type].onDisk) {
        TraceScope trace(kActivityLoadOnFetch);
        EnsureGlobLoaded(type, number);
    }
    // The glob was checked above and no load re-registers its type: the age
    // and the clean bit ("GLOBDIRTY") are set straight. An age that is 1
    // already lies inside the ageing window, so the common repeated fetch
    // writes nothing but the status.
    GlobDirectory& d = Dir(type);
    if ((d.timeStamp[number] & kGlobAgeMask) != 1) SetAgeKeepingLock(type, number, 1);
    d.status[number] &= static_cast<uint8_t>(~kGlobCleanBit);
    return UncheckedGlobAddr(type, number);
}

// Whether the common fetch may serve a glob of this type at all: the heap
// validation setting read and off, not a buffer, no plug-in serving globs,
// the plain paths off.
inline bool CommonFetchMayServe(int type) {
    return g_store.validateHeapRead && !g_store.validateHeap && type != kGlobBuffer && !PluginServesGlobs() &&
           !g_plainPaths;
}

// The common fetch of a checked glob: a resident glob fetched lately, with
// nothing to validate, finish, redirect or ask the plug-in, whose fetch only
// clears the clean bit, as the whole fetch would. Anything else answers
// nullptr, with nothing changed.
inline uint8_t* FetchYoungCheckedGlob(int type, int number) {
    if (CommonFetchMayServe(type)) [[likely]] {
        GlobDirectory& d = Dir(type);
        uint8_t* const base = d.addrTable[number];
        uint8_t& status = d.status[number];
        if (base != nullptr && (status & kGlobQueuedBit) == 0 && (d.timeStamp[number] & kGlobAgeMask) == 1)
            [[likely]] {
            status &= static_cast<uint8_t>(~kGlobCleanBit);
            return base;
        }
    }
    return nullptr;
}

// Whether the inline fetch may serve a glob of this type: as the common
// fetch, but with or without a plug-in that serves globs.
inline bool InlineFetchMayServe(int type) {
    return g_store.validateHeapRead && !g_store.validateHeap && type != kGlobBuffer && !g_plainPaths;
}

// FetchCheckedGlob with the common fetch inline: a resident glob with
// nothing to validate, finish, redirect or load is made young (an age of 1
// is not written again) and loses its clean bit, as the whole fetch would
// do. With a plug-in that serves globs, the whole fetch asks it twice: once
// to learn whether the glob must be loaded, which a resident glob never
// must, whatever the plug-in answers, and once for the address it returns.
// Here only the second question is asked.
inline uint8_t* FetchGlob(int type, int number) {
    if (InlineFetchMayServe(type)) [[likely]] {
        GlobDirectory& d = Dir(type);
        uint8_t* const base = d.addrTable[number];
        uint8_t& status = d.status[number];
        if (base != nullptr && (status & kGlobQueuedBit) == 0) [[likely]] {
            if ((d.timeStamp[number] & kGlobAgeMask) != 1) SetAgeKeepingLock(type, number, 1);
            status &= static_cast<uint8_t>(~kGlobCleanBit);
            if (PluginServesGlobs()) [[unlikely]]
                if (uint8_t* served = CallUserCodeGetGlobAddr(type, number)) return served;
            return base;
        }
    }
    return FetchCheckedGlob(type, number);
}

}  // namespace

uint8_t* GetGlobAddr(int type, int number) {
    CheckGlobFast("GetGlobAddr", type, number);
    return FetchGlob(type, number);
}

uint8_t* GetGlobAddr(int type, int number, uint8_t* const*& entry) {
    CheckGlobFast("GetGlobAddr", type, number);
    // A load does not register the type again: the entry stays where it is.
    entry = &Dir(type).addrTable[number];
    return FetchGlob(type, number);
}

uint8_t* FetchYoungGlob(int type, int number, uint8_t* const*& entry) {
    if (type < 1 || type > kMaxGlobType || number < 1 || number >= g_store.dirs[type].count) return nullptr;
    entry = &Dir(type).addrTable[number];
    return FetchYoungCheckedGlob(type, number);
}

uint8_t* const* GlobDirectoryEntry(int type, int number) {
    CheckGlobFast("GlobDirectoryEntry", type, number);
    return &Dir(type).addrTable[number];
}

uint8_t* GetRawGlobAddr(int type, int number) {
    CheckGlobFast("GetRawGlobAddr", type, number);
    return UncheckedGlobAddr(type, number);
}

int FirstAbsentGlob(int type) {
    if (type < 1 || type > kMaxGlobType) return 0;
    const GlobDirectory& d = Dir(type);
    if (PluginServesGlobs()) {
        for (int n = 1; n < d.count; ++n)
            if (!UncheckedGlobAddr(type, n)) return n;
        return 0;
    }
    // Without a plug-in serving globs the directory alone answers.
    uint8_t* const* const table = d.addrTable;
    const int count = d.count;
    for (int n = 1; n < count; ++n)
        if (!table[n]) return n;
    return 0;
}

int32_t GetGlobSize(int type, int number) {
    CheckGlob("GetGlobSize", type, number);
    if (!kGlobTypes[type].onDisk) return -1;
    uint32_t size = Dir(type).globSize[number];
    if (size != kGlobSizeNotGiven) return static_cast<int32_t>(size);
    return ReadGlobSizeFromFile(ResolveGlobLoad(type, number));
}

void EnsureGlobLoaded(int type, int number) {
    if (number == 0) return;
    CheckGlob("Load glob:", type, number);
    // A glob queued for background loading is finished first; a read that
    // came up short drops it, and it is loaded as any other then.
    if (GetRawGlobAddr(type, number) && IsGlobQueued(type, number)) QL_FinishGlobRead(type, number);
    if (!GetRawGlobAddr(type, number)) {
        TraceScope trace(kActivityEnsureLoaded);
        LoadGlob(type, number);
    }
}

bool LoadGlob(int type, int number) {
    // A load may stall the frame: the sound output is filled ahead so that
    // sound goes on meanwhile.
    SoundOutput().Prefill();
    const char* name = GlobTypeName(type);
    // The debug settings show each load as a notice or in a message box.
    if (ShowGlobLoadsFlag()) NoticePrintf("Loading %s %d", name, number);
    if (StopOnGlobLoadsFlag()) MessageBoxPrintf("Loading %s %d", name, number);
    const GlobLoadRequest request = ResolveGlobLoad(type, number);
    if (request.offset == kGlobNotOnDisk) return false;
    PauseForLoadWarning();

    for (;;) {
        for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
            GlobBlockPlace place{};
            if (!LocateGlobBlock(request, &place)) continue;
            bool filled;
            {
                TraceScope trace(kActivityLoadAllocate);
                filled = FillGlob(place, AllocateGlob(type, number, static_cast<int32_t>(place.size)));
                if (!filled) NukeGlob(type, number);
            }
            if (!filled) continue;
            if (ShowGlobLoadsFlag()) NoticePrintf("Loaded %s %d", name, number);
            return true;
        }
        ReportGlobReadError(request, CurrentResourceFile());
    }
}

bool ReadGlobFromFile(int slot, int type, int number) {
    CheckGlob("ReadGlobFromFile", type, number);
    GlobBlockPlace place{};
    bool ok = LocateGlobBlockHere(slot, type, &place);
    if (ok) ok = FillGlob(place, AllocateGlob(type, number, static_cast<int32_t>(place.size)));
    if (!ok) NukeGlob(type, number);
    return ok;
}

LooseGlobRead LoadGlobFromFile(const char* path, int type, int number) {
    const int slot = OpenLooseGlobFile(path);
    if (slot == kNoFile) return LooseGlobRead::kNotOpened;
    const bool read = ReadGlobFromFile(slot, type, number);
    CloseLooseGlobFile(slot);
    return read ? LooseGlobRead::kRead : LooseGlobRead::kFailed;
}

int32_t GetGlobHeapSize(int type, int number) {
    CheckGlobFast("GetGlobHeapSize", type, number);
    uint8_t* p = Dir(type).addrTable[number];
    if (!p) return -1;
    return IsHeapAddress(p) ? HeapBlockSize(p) : PM_size(p);
}

int GetGlobDiskNumber(int type, int number) {
    CheckGlob("GetGlobDiskNumber", type, number);
    if (type == kGlobRoom || type == kGlobRoomImage) return number;
    return kGlobTypes[type].onDisk ? Dir(type).diskNumber[number] : 0;
}

void GLOBLOCKED(int type, int number) {
    CheckGlob("GLOBLOCKED", type, number);
    Dir(type).timeStamp[number] |= kGlobLockedBit;
}

void GLOBUNLOCKED(int type, int number) {
    CheckGlob("GLOBUNLOCKED", type, number);
    Dir(type).timeStamp[number] &= static_cast<uint8_t>(~kGlobLockedBit);
}

bool ISGLOBLOCKED(int type, int number) {
    CheckGlob("ISGLOBLOCKED", type, number);
    return (Dir(type).timeStamp[number] & kGlobLockedBit) != 0;
}

void GLOBSTUCK(int type, int number) { SetStatusBit("GLOBSTUCK", type, number, kGlobStuckBit, true); }
void GLOBUNSTUCK(int type, int number) { SetStatusBit("GLOBUNSTUCK", type, number, kGlobStuckBit, false); }
bool ISGLOBSTUCK(int type, int number) { return TestStatusBit("ISGLOBSTUCK", type, number, kGlobStuckBit); }
void GLOBMODIFIED(int type, int number) { SetStatusBit("GLOBMODIFIED", type, number, kGlobModifiedBit, true); }
void GLOBUNMODIFIED(int type, int number) { SetStatusBit("GLOBUNMODIFIED", type, number, kGlobModifiedBit, false); }
bool ISGLOBMODIFIED(int type, int number) { return TestStatusBit("ISGLOBMODIFIED", type, number, kGlobModifiedBit); }
bool ISGLOBCLEAN(int type, int number) { return TestStatusBit("ISGLOBCLEAN", type, number, kGlobCleanBit); }
bool ISGLOBOFFHEAP(int type, int number) { return TestStatusBit("ISGLOBOFFHEAP", type, number, kGlobOffHeapBit); }

void SetGlobQueued(int type, int number, bool queued) {
    SetStatusBit("QL_IsGlobInQueue", type, number, kGlobQueuedBit, queued);
}

bool IsGlobQueued(int type, int number) { return TestStatusBit("QL_IsGlobInQueue", type, number, kGlobQueuedBit); }

void SetGlobAge(int type, int number, int age) {
    CheckGlob("SetGlobAge", type, number);
    SetAgeKeepingLock(type, number, age);
}

int GetGlobAge(int type, int number) {
    CheckGlob("GetGlobAge", type, number);
    return Dir(type).timeStamp[number] & kGlobAgeMask;
}

void AgeAllGlobs() {
    if (g_plainPaths) {
        for (int type = 1; type <= kMaxGlobType; ++type) AgeStampsPlain(Dir(type).timeStamp, Dir(type).count);
        return;
    }
    // An entry whose age no longer changes (0 or 127) leaves the window from
    // either end: every allocation ages, and a window of globs long since old
    // would be walked again each time. The ends are read before the pass
    // (an age that the pass takes to 127 leaves at the next one): read right
    // after the pass's vector stores, a byte would wait for them.
    auto ages = [](uint8_t stamp) {
        const int age = stamp & kGlobAgeMask;
        return age != 0 && age != kGlobAgeMask;
    };
    // AgeStamps's choice of kernel, made once rather than on every pass.
    static void (*const kernel)(uint8_t*, int) = HasAgeStampsAvx512() ? AgeStampsAvx512
                                                 : HasAgeStampsAvx2()   ? AgeStampsAvx2
                                                                        : AgeStampsPlain;
    // Only the types whose window may hold ages are visited; a type leaves
    // the set when its window is found empty.
    for (uint32_t pending = g_agingTypes; pending != 0; pending &= pending - 1) {
        const int type = std::countr_zero(pending);
        GlobDirectory& d = Dir(type);
        while (d.agingBegin < d.agingEnd && !ages(d.timeStamp[d.agingBegin])) ++d.agingBegin;
        while (d.agingEnd > d.agingBegin && !ages(d.timeStamp[d.agingEnd - 1])) --d.agingEnd;
        if (d.agingBegin == d.agingEnd) {
            g_agingTypes &= ~(1u << type);
            continue;
        }
        // The pass runs over whole chunks around the window: every stamp
        // outside it is 0 or 127 (the padding 0), which ageing leaves as it
        // is, and the kernels need no one-byte tail.
        const int from = d.agingBegin / kAgeChunk * kAgeChunk;
        const int to = (d.agingEnd + kAgeChunk - 1) / kAgeChunk * kAgeChunk;
        kernel(d.timeStamp + from, to - from);
    }
}

void SetPlainGlobPaths(bool plain) {
    g_plainPaths = plain;
    UpdateFetchColumns();
}

uint8_t* GetStuckGlobAddr(int type, int number) {
    GLOBSTUCK(type, number);
    return GetGlobAddr(type, number);
}

void StickGlobPair(int typeA, int numberA, int typeB, int numberB) {
    GLOBSTUCK(typeA, numberA);
    GLOBSTUCK(typeB, numberB);
    // Loading b may have moved a; fetching a again after b leaves both
    // resident, and stuck globs are never purged to make room.
    GetGlobAddr(typeA, numberA);
    GetGlobAddr(typeB, numberB);
    GetGlobAddr(typeA, numberA);
}

void UnstickGlobPair(int typeA, int numberA, int typeB, int numberB) {
    GLOBUNSTUCK(typeA, numberA);
    GLOBUNSTUCK(typeB, numberB);
}

void NukeNonDiskGlobs() {
    for (int type = 1; type <= kMaxGlobType; ++type) {
        GlobDirectory& d = Dir(type);
        if (kGlobTypes[type].onDisk) {
            // The count and the table held apart: a byte written through the
            // table could otherwise be taken to change them, and the loop
            // would not be vectorised.
            uint8_t* const stamps = d.timeStamp;
            const int count = d.count;
            for (int n = 1; n < count; ++n) stamps[n] &= static_cast<uint8_t>(~kGlobLockedBit);
            continue;
        }
        if (type == kGlobBuffer) continue;
        for (int n = 1; n < d.count; ++n) {
            if (type == kGlobTemp && (n == 2 || n == 6 || n == 7)) continue;
            // An entry that holds nothing and is neither queued nor marked
            // modified has nothing for NukeGlob to do.
            if (!d.addrTable[n] && !(d.status[n] & (kGlobQueuedBit | kGlobModifiedBit))) continue;
            NukeGlob(type, n);
        }
    }
}

void NukeModifiedDiskGlobs() {
    // Without a plug-in that serves globs, asking for an address does
    // nothing but read the table: the status is tested first, and only the
    // few modified entries are looked at further.
    const bool served = PluginServesGlobs();
    for (int type = 1; type <= kMaxGlobType; ++type) {
        if (!kGlobTypes[type].onDisk) continue;
        GlobDirectory& d = Dir(type);
        auto modified = [&d](int n) {
            return (d.status[n] & (kGlobModifiedBit | kGlobStuckBit)) == kGlobModifiedBit;
        };
        for (int n = 1; n < d.count; ++n) {
            if (!served && !modified(n)) continue;
            if (UncheckedGlobAddr(type, n) && modified(n)) NukeGlob(type, n);
        }
    }
}

void ValidateGlobHeap() {
    for (int type = 1; type <= kMaxGlobType; ++type) {
        if (!kGlobTypes[type].onDisk) continue;
        GlobDirectory& d = Dir(type);
        for (int n = 1; n < d.count; ++n) {
            const uint8_t* p = d.addrTable[n];
            if (!p || (d.status[n] & kGlobQueuedBit)) continue;
            // A block too small to hold an ID fails without being read past.
            int32_t size = GetGlobHeapSize(type, n);
            if (size >= 0 && size < 4)
                DRISKERROR("Glob %s number %d failed ID check (0x%08lx)", kGlobTypes[type].name, n, 0ul);
            for (int k = 0; k < 4; ++k)
                if (!std::isalnum(p[k]))
                    DRISKERROR("Glob %s number %d failed ID check (0x%08lx)", kGlobTypes[type].name, n,
                               static_cast<unsigned long>(ReadLE32(p)));
        }
    }
}

uint8_t* GetArrayDataAddr(int type, int number) {
    uint8_t* p = GetGlobAddr(type, number & ~kArrayHandleBits);
    return p ? p + Build().arrayHeaderSize : nullptr;
}

void ResetGlobStore() {
    for (int type = 1; type <= kMaxGlobType; ++type) {
        GlobDirectory& d = Dir(type);
        for (int n = 0; n < d.count; ++n)
            if (d.addrTable[n]) ReleaseMemory(d.addrTable[n]);
        FreeDirectory(d);
    }
    ResetGlobRedirects();
    ResetGlobAllocation();
    g_store.validateHeapRead = false;
    g_store.validateHeap = false;
    UpdateFetchColumns();
}
