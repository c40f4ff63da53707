#include "store/globs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "devices/dialogs.h"
#include "devices/main_window.h"
#include "script/plugin_host.h"
#include "script/scheduler.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_layer.h"
#include "store/background_loader.h"
#include "store/glob_ages.h"
#include "store/glob_heap.h"
#include "store/glob_load.h"
#include "store/rmem.h"
#include "store/room.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "system/sound_output.h"
#include "system/tracked_memory.h"
#include "world/actors.h"

namespace {

constexpr uint32_t kNONE = MakeId("NONE");
constexpr int kNumGlobTypeSlots = kMaxGlobType + 1;

// Activity codes pushed around the loads.
constexpr int kActivityEnsureLoaded = 1;
constexpr int kActivityFinishQueuedLoad = 6;
constexpr int kActivityLoadOnFetch = 7;
constexpr int kActivityLoadAllocate = 19;

constexpr int kLoadAttempts = 5;

// Array handles carry this bit pattern; the glob number is what is left.
constexpr int32_t kArrayHandleBits = 0x33539000;

// Thresholds of the purge by age: 127 down by 4 while at least 40.
constexpr int kFirstPurgeThreshold = 127;
constexpr int kLastPurgeThreshold = 40;
constexpr int kPurgeThresholdStep = 4;

// Score penalties of the purge.
constexpr int kInUsePenalty = 80;
constexpr int kLockedPenalty = 30;
constexpr int kQueuedOrCleanPenalty = 10;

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

struct GlobDirectory {
    int count = 0;
    uint8_t** addrTable = nullptr;
    uint8_t* timeStamp = nullptr;
    // Entries agingBegin .. agingEnd - 1 hold every age that the ageing pass
    // changes (1..126): an age is set only through SetAgeKeepingLock, which
    // widens them, and outside them each age is 0 or 127.
    int agingBegin = 0;
    int agingEnd = 0;
    uint8_t* status = nullptr;
    uint8_t* diskNumber = nullptr;
    uint32_t* diskOffset = nullptr;
    uint32_t* globSize = nullptr;
};

struct RedirectGlobEntry {
    bool inUse = false;
    bool ownsMemory = false;
    int type = 0;
    int number = 0;
    int32_t size = 0;
    uint8_t* address = nullptr;
};

struct PurgeCandidate {
    int type;
    int number;
    int score;
    bool listed;
};

struct GlobStore {
    GlobDirectory dirs[kNumGlobTypeSlots];
    RedirectGlobEntry redirects[kNumRedirectGlobs];
    int allocationDepth = 0;
    bool validateHeapRead = false;
    bool validateHeap = false;
    // Work lists of FreeGlobsForSpace.
    uint32_t spaceList[kHeapMaxBlocks];
    PurgeCandidate candidates[kHeapMaxBlocks];
};

GlobStore g_store;

GlobDirectory& Dir(int type) { return g_store.dirs[type]; }

// CheckGlob's test, made inline on the paths that every resource access
// takes; CheckGlob itself makes the report.
inline void CheckGlobFast(const char* operation, int type, int number) {
    if (type < 1 || type > kMaxGlobType || number < 1 || number >= g_store.dirs[type].count) [[unlikely]]
        CheckGlob(operation, type, number);
}

// GetRawGlobAddr of a checked glob.
inline uint8_t* UncheckedGlobAddr(int type, int number) {
    // Upward: the plug-in may serve a glob from its own memory.
    if (UserCodeServesGlobs())
        if (uint8_t* p = CallUserCodeGetGlobAddr(type, number)) return p;
    return g_store.dirs[type].addrTable[number];
}

const char* SafeTypeName(int type) { return type >= 0 && type <= kMaxGlobType ? kGlobTypes[type].name : ""; }

// Keeps the nesting count right even when a fatal report unwinds (tests).
struct AllocationScope {
    AllocationScope() {
        if (g_store.allocationDepth > 0) {
            int depth = g_store.allocationDepth;
            DRISKERROR("Recursive AllocateGlob() [%d]", depth);
        }
        ++g_store.allocationDepth;
    }
    ~AllocationScope() { --g_store.allocationDepth; }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
};

void SetAgeKeepingLock(int type, int number, int age) {
    GlobDirectory& d = Dir(type);
    uint8_t& ts = d.timeStamp[number];
    ts = static_cast<uint8_t>((ts & kGlobLockedBit) | (age & kGlobAgeMask));
    const int kept = ts & kGlobAgeMask;
    if (kept == 0 || kept == kGlobAgeMask) return;
    if (d.agingBegin == d.agingEnd) {
        d.agingBegin = number;
        d.agingEnd = number + 1;
    } else {
        d.agingBegin = std::min(d.agingBegin, number);
        d.agingEnd = std::max(d.agingEnd, number + 1);
    }
}

void SetStatusBit(const char* operation, int type, int number, uint8_t bit, bool on) {
    CheckGlob(operation, type, number);
    uint8_t& s = Dir(type).status[number];
    s = static_cast<uint8_t>(on ? (s | bit) : (s & ~bit));
}

bool TestStatusBit(const char* operation, int type, int number, uint8_t bit) {
    CheckGlob(operation, type, number);
    return (Dir(type).status[number] & bit) != 0;
}

RedirectGlobEntry* FindRedirect(int type, int number) {
    for (RedirectGlobEntry& r : g_store.redirects)
        if (r.inUse && r.type == type && r.number == number) return &r;
    return nullptr;
}

bool IsResident(int type, int number) { return Dir(type).addrTable[number] != nullptr; }

// Memory of a resident glob goes back where it came from: the heap or the
// tracked allocator.
void ReleaseMemory(uint8_t* address) {
    if (IsHeapAddress(address))
        HeapFreeBlock(address);
    else
        PM_free(address);
}

// Upward: the allocation policy is a system variable that scripts set.
int GlobalVarOrZero(int n) { return n < VariableCount() ? GetGlobalVar(n) : 0; }

// Purge score: the age, lowered for globs that are worth keeping.
int GlobScore(int type, int number) {
    const GlobDirectory& d = Dir(type);
    int score = d.timeStamp[number] & kGlobAgeMask;
    if (IsGlobInUse(type, number))
        score -= kInUsePenalty;
    else if (d.timeStamp[number] & kGlobLockedBit)
        score -= kLockedPenalty;
    else if (d.status[number] & (kGlobQueuedBit | kGlobCleanBit))
        score -= kQueuedOrCleanPenalty;
    return score;
}

// A glob that no purge may free, whatever its score.
bool IsProtectedFromPurge(int type, int number) {
    const GlobDirectory& d = Dir(type);
    if (d.status[number] & (kGlobStuckBit | kGlobModifiedBit)) return true;
    return kGlobTypes[type].soundFlag && IsGlobInUse(type, number);
}

void ReadValidateHeapSetting() {
    if (g_store.validateHeapRead) return;
    g_store.validateHeapRead = true;
    g_store.validateHeap = (GetIniInt("validateHeap", 0) & 1) != 0;
}

// Where a disk glob lies; fatal "%s %d undefined" for a glob outside the
// directory or without a room.
GlobLoadRequest ResolveGlobLoad(int type, int number) {
    if (type >= 1 && type <= kMaxGlobType && number >= GlobCount(type))
        DRISKERROR("%s %d undefined", GlobTypeName(type), number);
    const int room = GetGlobDiskNumber(type, number);
    if (room == 0) DRISKERROR("%s %d undefined", GlobTypeName(type), number);
    return GlobLoadRequest{type, number, room, GetGlobDiskOffset(type, number),
                           GetGlobIndexSize(type, number)};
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
    d.timeStamp = static_cast<uint8_t*>(RMEM_alloc(count, "TimeStamp[]"));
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

uint8_t* GetGlobAddr(int type, int number) {
    CheckGlobFast("GetGlobAddr", type, number);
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
    // and the clean bit ("GLOBDIRTY") are set straight.
    SetAgeKeepingLock(type, number, 1);
    Dir(type).status[number] &= static_cast<uint8_t>(~kGlobCleanBit);
    return UncheckedGlobAddr(type, number);
}

uint8_t* const* GlobDirectoryEntry(int type, int number) {
    CheckGlobFast("GlobDirectoryEntry", type, number);
    return &Dir(type).addrTable[number];
}

uint8_t* GetRawGlobAddr(int type, int number) {
    CheckGlobFast("GetRawGlobAddr", type, number);
    return UncheckedGlobAddr(type, number);
}

uint8_t* AllocateGlob(int type, int number, int32_t size) {
    CheckGlob("Allocating", type, number);
    AllocationScope scope;
    if (RedirectGlobEntry* r = FindRedirect(type, number)) {
        if (r->size < size) DRISKERROR("AllocateGlob():Redirected glob size mismatch (%d < %d)!", r->size, size);
        return r->address;
    }
    const char* name = kGlobTypes[type].name;
    bool offHeap = ISGLOBOFFHEAP(type, number);
    // A negative size is refused for off-heap globs as well: the tracked
    // allocator would take it for an enormous one.
    if ((!offHeap && size > HeapTotalSize()) || size < 0)
        DRISKERROR("Invalid size allocating %s %d size %ld", name, number, static_cast<long>(size));
    GlobDirectory& d = Dir(type);
    uint8_t* p = d.addrTable[number];
    if (!p || GetGlobHeapSize(type, number) != size) {
        NukeGlob(type, number);
        p = nullptr;
        if (offHeap) {
            p = static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(size), "AllocateGlob()"));
            if (!p) DRISKERROR("OUT OF OFF HEAP RAM glob(%s,%d) size %d", name, number, size);
        }
    }
    if (!p) {
        // The heap gives every block at least one byte.
        const int32_t need = size > 0 ? size : 1;
        uint8_t** handle = &d.addrTable[number];
        const uint32_t owner = HeapOwnerTag(type, number);
        // A free block that holds the glob is taken as the allocation below
        // would take it, without first asking for the largest free block.
        p = HeapAllocBlockInPlace(need, owner, handle);
        if (!p && HeapLargestFree() >= need) {
            p = HeapAllocBlock(need, owner, handle);
        } else if (!p) {
            switch (GlobalVarOrZero(kVarGlobAllocation)) {
            case 1:
                if (HeapTotalFree() >= need) {
                    HeapCompactAll();
                    p = HeapAllocBlock(need, owner, handle);
                }
                break;
            case 2:
                if (HeapTotalFree() < need) FreeGlobsForSpace(need);
                HeapCompactAll();
                p = HeapAllocBlock(need, owner, handle);
                break;
            default:
                break;
            }
        }
        for (int threshold = kFirstPurgeThreshold; !p && threshold >= kLastPurgeThreshold;
             threshold -= kPurgeThresholdStep) {
            if (HeapLargestFree() >= need) {
                p = HeapAllocBlock(need, owner, handle);
                break;
            }
            PurgeGlobsByAge(threshold);
        }
        if (!p) {
            if (HeapTotalFree() - 8 < need) FreeGlobsForSpace(need + 8);
            p = HeapAllocBlock(need, owner, handle);
            if (!p)
                DRISKERROR("OUT OF MEMORY(%s %d)! total %dK need %ldK free %ldK", name, number,
                           HeapTotalSize() / 1024, static_cast<long>(size / 1024),
                           static_cast<long>(HeapTotalFree() / 1024));
        }
    }
    d.addrTable[number] = p;
    AgeAllGlobs();
    SetAgeKeepingLock(type, number, 1);
    SetStatusBit("GLOBCLEAN", type, number, kGlobCleanBit, true);
    return p;
}

void NukeGlob(int type, int number) {
    CheckGlob("ISGLOBOFFHEAP", type, number);
    if (FindRedirect(type, number)) return;
    GlobDirectory& d = Dir(type);
    if (d.status[number] & kGlobQueuedBit) QL_KillGlobInQueue(type, number);
    if (uint8_t* p = d.addrTable[number]) {
        d.addrTable[number] = nullptr;
        ReleaseMemory(p);
    }
    GLOBUNMODIFIED(type, number);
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
    // Upward: a load may stall the frame; the mixer is filled ahead so that
    // sound goes on meanwhile.
    SoundOutput().Prefill();
    const char* name = GlobTypeName(type);
    // Upward: the debug settings show each load in the main window's title
    // or a message box.
    if (ShowGlobLoadsFlag()) WindowTitlePrintf("Loading %s %d", name, number);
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
            if (ShowGlobLoadsFlag()) WindowTitlePrintf("Loaded %s %d", name, number);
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
    // Upward: scripts read the outcome from the failure-flag variable.
    SetFailureFlagVariable(ok ? 0 : 1);
    if (!ok) NukeGlob(type, number);
    return ok;
}

void LoadGlobFromFile(const char* path, int type, int number) {
    const int slot = OpenLooseGlobFile(path);
    if (slot == kNoFile) return;
    ReadGlobFromFile(slot, type, number);
    CloseLooseGlobFile(slot);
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

bool IsGlobInUse(int type, int number) {
    CheckGlob("IsGlobInUse", type, number);
    // Upward: whether a glob is in use is known to its user (the scheduler,
    // the actors, the sound layer).
    switch (type) {
    case kGlobRoom:
        return number == DataRoom();
    case kGlobScript:
        return IsScriptInAnySlot(number);
    case kGlobCostume:
        return CurrentRoom() != 0 && IsCostumeInUse(number);
    case kGlobSound:
        return SoundOutput().IsOn() && IsSoundRunning(number) != 0;
    case kGlobInventory:
    case kGlobCharset:
    case kGlobArray:
    case kGlobActorName:
    case kGlobBuffer:
    case kGlobScaleTable:
    case kGlobFlobject:
    case kGlobBoxes:
        return IsResident(type, number) || FindRedirect(type, number) != nullptr;
    case kGlobSpoolBuffer:
        return IsSpoolBufferInUse(number) != 0;
    case kGlobRoomImage:
    case kGlobImages:
        return false;
    default:
        return true;
    }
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
    // An entry whose age no longer changes (0 or 127) leaves the window from
    // either end: every allocation ages, and a window of globs long since old
    // would be walked again each time. The ends are read before the pass
    // (an age that the pass takes to 127 leaves at the next one): read right
    // after the pass's vector stores, a byte would wait for them.
    auto ages = [](uint8_t stamp) {
        const int age = stamp & kGlobAgeMask;
        return age != 0 && age != kGlobAgeMask;
    };
    for (int type = 1; type <= kMaxGlobType; ++type) {
        GlobDirectory& d = Dir(type);
        while (d.agingBegin < d.agingEnd && !ages(d.timeStamp[d.agingBegin])) ++d.agingBegin;
        while (d.agingEnd > d.agingBegin && !ages(d.timeStamp[d.agingEnd - 1])) --d.agingEnd;
        if (d.agingBegin == d.agingEnd) continue;
        AgeStamps(d.timeStamp + d.agingBegin, d.agingEnd - d.agingBegin);
    }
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

void MakeGlobOffHeap(int type, int number, int flag) {
    bool offHeap = ISGLOBOFFHEAP(type, number);
    if (FindRedirect(type, number) || offHeap == (flag != 0)) return;
    GlobDirectory& d = Dir(type);
    uint8_t* p = d.addrTable[number];
    if (!p) {
        SetStatusBit("SETGLOBOFFHEAP", type, number, kGlobOffHeapBit, flag != 0);
        return;
    }
    if (flag) {
        int32_t size = GetGlobHeapSize(type, number);
        uint8_t* q = static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(size), "MakeGlobOffHeap()"));
        if (!q) {
            DRISKWARNING("Unable to make glob (%s,%d) off heap", kGlobTypes[type].name, number);
            return;
        }
        std::memcpy(q, p, static_cast<size_t>(size));
        HeapFreeBlock(p);
        d.addrTable[number] = q;
        SetStatusBit("SETGLOBOFFHEAP", type, number, kGlobOffHeapBit, true);
    } else {
        int32_t size = PM_size(p);
        uint8_t status = d.status[number];
        d.addrTable[number] = nullptr;
        d.status[number] = 0;
        uint8_t* q = AllocateGlob(type, number, size);
        std::memcpy(q, p, static_cast<size_t>(size));
        PM_free(p);
        d.status[number] = static_cast<uint8_t>(status & ~kGlobOffHeapBit);
    }
}

uint8_t* AllocateRedirectGlob(int type, int number, int32_t size, uint8_t* memory) {
    if (type != kGlobBuffer) DRISKERROR("Unable to redirect glob (%s,%d)", SafeTypeName(type), number);
    if (RedirectGlobEntry* old = FindRedirect(type, number)) {
        if (old->ownsMemory) PM_free(old->address);
        *old = RedirectGlobEntry{};
    }
    RedirectGlobEntry* row = nullptr;
    for (RedirectGlobEntry& r : g_store.redirects)
        if (!r.inUse) {
            row = &r;
            break;
        }
    if (!row) DRISKERROR("AllocateRedirectGlob():Out of handles!");
    bool owns = memory == nullptr;
    if (owns) {
        memory = size >= 0 ? static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(size), "Redirected glob")) : nullptr;
        if (!memory) DRISKERROR("AllocateRedirectGlob():Out of memory!");
    }
    *row = RedirectGlobEntry{true, owns, type, number, size, memory};
    return memory;
}

bool IsGlobRedirected(int type, int number) { return FindRedirect(type, number) != nullptr; }

void InitRedirectGlobs() {
    for (RedirectGlobEntry& r : g_store.redirects) r = RedirectGlobEntry{};
}

int PurgeGlobsByAge(int threshold) {
    int freed = 0;
    for (int type = 1; type <= kMaxGlobType; ++type) {
        if (!kGlobTypes[type].onDisk) continue;
        GlobDirectory& d = Dir(type);
        for (int n = 1; n < d.count; ++n) {
            if (!d.addrTable[n] || (d.status[n] & kGlobOffHeapBit)) continue;
            if (GlobScore(type, n) < threshold || IsProtectedFromPurge(type, n)) continue;
            NukeGlob(type, n);
            ++freed;
        }
    }
    return freed;
}

void FreeGlobsForSpace(int32_t size) {
    static const uint32_t kPurgeableTypes[] = {
        HeapOwnerTag(kGlobRoom, 0),    HeapOwnerTag(kGlobRoomImage, 0), HeapOwnerTag(kGlobSound, 0),
        HeapOwnerTag(kGlobScript, 0),  HeapOwnerTag(kGlobCostume, 0),   HeapOwnerTag(kGlobImages, 0),
    };
    uint32_t* tags = g_store.spaceList;
    int listed = HeapListBlocks(tags, kHeapMaxBlocks, kPurgeableTypes, 6, 0xFFFF0000u);
    PurgeCandidate* candidates = g_store.candidates;
    int count = 0;
    for (int i = 0; i < listed; ++i) {
        int type = static_cast<int>(tags[i] >> 16);
        int number = static_cast<int>(tags[i] & 0xFFFF);
        if (number >= GlobCount(type)) continue;
        if (Dir(type).status[number] & (kGlobStuckBit | kGlobOffHeapBit)) continue;
        candidates[count++] = PurgeCandidate{type, number, GlobScore(type, number), true};
    }
    for (int pass = 0; pass < count; ++pass) {
        if (HeapTotalFree() >= size) return;
        int best = -1;
        for (int i = 0; i < count; ++i) {
            const PurgeCandidate& c = candidates[i];
            if (!c.listed || !IsResident(c.type, c.number) || IsProtectedFromPurge(c.type, c.number)) continue;
            if (best < 0 || c.score >= candidates[best].score) best = i;  // the later one on a tie
        }
        if (best < 0) continue;
        candidates[best].listed = false;
        NukeGlob(candidates[best].type, candidates[best].number);
    }
}

void FreeAllUnusedGlobs() {
    for (int type = 1; type <= kMaxGlobType; ++type) {
        if (!kGlobTypes[type].onDisk) continue;
        GlobDirectory& d = Dir(type);
        for (int n = 1; n < d.count; ++n) {
            if (!d.addrTable[n]) continue;
            if (IsGlobInUse(type, n) || ISGLOBLOCKED(type, n) || ISGLOBSTUCK(type, n) || ISGLOBMODIFIED(type, n))
                continue;
            NukeGlob(type, n);
        }
    }
    HeapCompactAll();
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
    const bool served = UserCodeServesGlobs();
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

bool IsScriptInAnySlot(int script) {
    for (int i = 1; i < kNumScriptSlots; ++i) {
        // Upward: a script's code is in use while a scheduler slot runs it.
        const ScriptSlot& s = GetScriptSlot(i);
        if (s.state != 0 && s.number == script) return true;
    }
    return false;
}

bool IsGlobAllocationInProgress() { return g_store.allocationDepth > 0; }

void ResetGlobStore() {
    for (int type = 1; type <= kMaxGlobType; ++type) {
        GlobDirectory& d = Dir(type);
        for (int n = 0; n < d.count; ++n)
            if (d.addrTable[n]) ReleaseMemory(d.addrTable[n]);
        FreeDirectory(d);
    }
    for (RedirectGlobEntry& r : g_store.redirects)
        if (r.inUse && r.ownsMemory) PM_free(r.address);
    InitRedirectGlobs();
    g_store.allocationDepth = 0;
    g_store.validateHeapRead = false;
    g_store.validateHeap = false;
}
