// Allocation of globs in the glob heap, and freeing for space: a glob that
// does not fit makes room by the allocation policy scripts choose, then by
// purging globs by age and score, least useful first. Moving a glob off the
// heap and back is here too.
#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "store/background_loader.h"
#include "store/glob_heap.h"
#include "store/glob_internal.h"
#include "store/globs.h"
#include "system/tracked_memory.h"

using namespace glob_store;

namespace {

// Thresholds of the purge by age: 127 down by 4 while at least 40.
constexpr int kFirstPurgeThreshold = 127;
constexpr int kLastPurgeThreshold = 40;
constexpr int kPurgeThresholdStep = 4;

// Score penalties of the purge.
constexpr int kInUsePenalty = 80;
constexpr int kLockedPenalty = 30;
constexpr int kQueuedOrCleanPenalty = 10;

struct PurgeCandidate {
    int type;
    int number;
    int score;
    bool listed;
};

struct GlobAllocation {
    int allocationDepth = 0;
    // Work lists of FreeGlobsForSpace.
    uint32_t spaceList[kHeapMaxBlocks];
    PurgeCandidate candidates[kHeapMaxBlocks];
};

GlobAllocation g_alloc;

// Keeps the nesting count right even when a fatal report unwinds (tests).
struct AllocationScope {
    AllocationScope() {
        if (g_alloc.allocationDepth > 0) {
            int depth = g_alloc.allocationDepth;
            DRISKERROR("Recursive AllocateGlob() [%d]", depth);
        }
        ++g_alloc.allocationDepth;
    }
    ~AllocationScope() { --g_alloc.allocationDepth; }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
};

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
    return GetGlobType(type).soundFlag && IsGlobInUse(type, number);
}

}  // namespace

namespace {

// The allocation of AllocateGlob. With refuse set, a size that the heap can
// never hold and a heap that cannot make room answer nullptr instead of the
// fatal reports; the glob is then absent.
uint8_t* Allocate(int type, int number, int32_t size, bool refuse) {
    CheckGlob("Allocating", type, number);
    AllocationScope scope;
    if (RedirectGlobEntry* r = FindRedirect(type, number)) {
        if (r->size < size) DRISKERROR("AllocateGlob():Redirected glob size mismatch (%d < %d)!", r->size, size);
        return r->address;
    }
    const char* name = GetGlobType(type).name;
    bool offHeap = ISGLOBOFFHEAP(type, number);
    // A negative size is refused for off-heap globs as well: the tracked
    // allocator would take it for an enormous one.
    if ((!offHeap && size > HeapTotalSize()) || size < 0) {
        if (refuse) {
            NukeGlob(type, number);
            return nullptr;
        }
        DRISKERROR("Invalid size allocating %s %d size %ld", name, number, static_cast<long>(size));
    }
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
            switch (GlobAllocationPolicy()) {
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
            if (!p && refuse) return nullptr;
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

}  // namespace

uint8_t* AllocateGlob(int type, int number, int32_t size) {
    return Allocate(type, number, size, false);
}

uint8_t* TryAllocateGlob(int type, int number, int32_t size) {
    return Allocate(type, number, size, true);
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
            DRISKWARNING("Unable to make glob (%s,%d) off heap", GetGlobType(type).name, number);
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

int PurgeGlobsByAge(int threshold) {
    int freed = 0;
    for (int type = 1; type <= kMaxGlobType; ++type) {
        if (!GetGlobType(type).onDisk) continue;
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

namespace {

// The glob types whose blocks a purge for space may free.
constexpr uint32_t kPurgeableTypes[] = {
    HeapOwnerTag(kGlobRoom, 0),   HeapOwnerTag(kGlobRoomImage, 0), HeapOwnerTag(kGlobSound, 0),
    HeapOwnerTag(kGlobScript, 0), HeapOwnerTag(kGlobCostume, 0),   HeapOwnerTag(kGlobImages, 0),
};

}  // namespace

bool CanAllocateGlob(int type, int number, int32_t size) {
    CheckGlob("Allocating", type, number);
    if (FindRedirect(type, number) || ISGLOBOFFHEAP(type, number)) return true;
    if (size < 0 || size > HeapTotalSize()) return false;
    // The free bytes, the glob's own block (freed before a new one is taken)
    // and every block that FreeGlobsForSpace could free.
    int64_t space = HeapTotalFree();
    if (IsResident(type, number)) space += GetGlobHeapSize(type, number);
    uint32_t* tags = g_alloc.spaceList;
    const int listed = HeapListBlocks(tags, kHeapMaxBlocks, kPurgeableTypes, 6, 0xFFFF0000u);
    for (int i = 0; i < listed; ++i) {
        const int t = static_cast<int>(tags[i] >> 16);
        const int n = static_cast<int>(tags[i] & 0xFFFF);
        if (n >= GlobCount(t) || (t == type && n == number) || !IsResident(t, n)) continue;
        if (Dir(t).status[n] & (kGlobStuckBit | kGlobOffHeapBit) || IsProtectedFromPurge(t, n)) continue;
        space += GetGlobHeapSize(t, n);
    }
    return space >= std::max<int32_t>(size, 1);
}

void FreeGlobsForSpace(int32_t size) {
    uint32_t* tags = g_alloc.spaceList;
    int listed = HeapListBlocks(tags, kHeapMaxBlocks, kPurgeableTypes, 6, 0xFFFF0000u);
    PurgeCandidate* candidates = g_alloc.candidates;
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
        if (!GetGlobType(type).onDisk) continue;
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

bool IsGlobAllocationInProgress() { return g_alloc.allocationDepth > 0; }

void glob_store::ResetGlobAllocation() { g_alloc.allocationDepth = 0; }
