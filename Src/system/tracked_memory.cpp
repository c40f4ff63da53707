#include "system/tracked_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "system/dialogs.h"

namespace {

constexpr uint32_t kGuard = MakeId("TURD");
constexpr size_t kOverhead = 16;

struct TrackedMemory {
    PM_AllocationRecord table[kPMTableSize];
    // Kept wider than the system's 32-bit count so that the arithmetic cannot
    // overflow; the report reads the same.
    int64_t budget = kPMStartBudget;
    // Every record below firstFree is in use; lastTaken is the record the
    // latest allocation took. Both only shorten the searches: an allocation
    // freed soon after (a draw's buffer) is found at once.
    int firstFree = 0;
    int lastTaken = 0;
};

TrackedMemory g_pm;

// Freed blocks set aside while keeping is on: what the system heap returned,
// and the user size it was taken for. A plain table, so that nothing frees
// it at exit while the blocks are still set aside.
struct KeptBlock {
    uint8_t* raw;
    size_t size;
};
constexpr int kKeptBlocks = 256;
struct KeptBlocks {
    bool keep = false;
    int count = 0;
    KeptBlock blocks[kKeptBlocks];
};
KeptBlocks g_kept;

// A kept block of exactly size user bytes, cleared; nullptr when none.
uint8_t* TakeKeptBlock(size_t size) {
    for (int i = 0; i < g_kept.count; ++i) {
        if (g_kept.blocks[i].size != size) continue;
        uint8_t* raw = g_kept.blocks[i].raw;
        g_kept.blocks[i] = g_kept.blocks[--g_kept.count];
        std::memset(raw, 0, size + kOverhead);
        return raw;
    }
    return nullptr;
}

// Sets the block aside; false when it must go back to the system.
bool KeepBlock(uint8_t* raw, size_t size) {
    if (!g_kept.keep || size < kPMKeptBlockMinimum || g_kept.count == kKeptBlocks) return false;
    g_kept.blocks[g_kept.count++] = {raw, size};
    return true;
}

PM_AllocationRecord* FindRecord(const void* address) {
    if (!address) return nullptr;
    PM_AllocationRecord& last = g_pm.table[g_pm.lastTaken];
    if (last.inUse && last.userStart == address) return &last;
    for (PM_AllocationRecord& r : g_pm.table)
        if (r.inUse && r.userStart == address) return &r;
    return nullptr;
}

void ChangeBudget(int64_t delta) {
    int64_t before = g_pm.budget;
    g_pm.budget += delta;
    if (g_pm.budget < 0)
        xprintf("_pmHeapAllocLimit went negitive (%lld from %lld)!", static_cast<long long>(g_pm.budget),
                static_cast<long long>(before));
}

// Steps 2 and 3 of a free: check the guards, release, clear the record.
void Release(PM_AllocationRecord& r) {
    uint8_t* raw = r.raw;
    uint32_t headGuard = ReadLE32(raw), headSize = ReadLE32(raw + 4);
    uint32_t tailSize = ReadLE32(raw + 8 + r.size), tailGuard = ReadLE32(raw + 12 + r.size);
    if (headGuard != tailGuard || headSize != tailSize)
        MessageBoxPrintf("PM_free():Allocation %p failed integrity check! (%s)",
                         static_cast<void*>(r.userStart), r.label ? r.label : "");
    if (!KeepBlock(raw, r.size)) std::free(raw);
    ChangeBudget(r.size);
    r = PM_AllocationRecord{};
    g_pm.firstFree = std::min(g_pm.firstFree, static_cast<int>(&r - g_pm.table));
}

}  // namespace

bool PM_init() {
    g_pm = TrackedMemory{};
    return true;
}

namespace {

// PM_malloc; cleared tells whether the block came back cleared (a kept one).
void* Allocate(size_t size, const char* label, bool* cleared) {
    *cleared = false;
    if (size > UINT32_MAX - kOverhead) return nullptr;
    int n = g_pm.firstFree;
    while (n < kPMTableSize && g_pm.table[n].inUse) ++n;
    g_pm.firstFree = n;
    if (n == kPMTableSize) return nullptr;
    PM_AllocationRecord* r = &g_pm.table[n];
    uint8_t* raw = g_kept.count == 0 ? nullptr : TakeKeptBlock(size);
    *cleared = raw != nullptr;
    if (!raw) raw = static_cast<uint8_t*>(std::malloc(size + kOverhead));
    if (!raw) return nullptr;
    uint32_t size32 = static_cast<uint32_t>(size);
    *r = PM_AllocationRecord{true, raw, raw + 8, raw + 8 + size - 1, size32, label};
    g_pm.firstFree = n + 1;
    g_pm.lastTaken = n;
    ChangeBudget(-static_cast<int64_t>(size));
    WriteLE32(raw, kGuard);
    WriteLE32(raw + 4, size32);
    WriteLE32(raw + 8 + size, size32);
    WriteLE32(raw + 12 + size, kGuard);
    return r->userStart;
}

}  // namespace

void* PM_malloc(size_t size, const char* label) {
    bool cleared;
    return Allocate(size, label, &cleared);
}

void* PM_calloc(size_t count, size_t elementSize, const char* label) {
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return nullptr;
    size_t total = count * elementSize;
    bool cleared;
    void* p = Allocate(total, label, &cleared);
    if (p && !cleared) std::memset(p, 0, total);
    return p;
}

void PM_free(void* address) {
    PM_AllocationRecord* r = FindRecord(address);
    if (!r) {
        MessageBoxPrintf("PM_free():Unable to find %p in list!", address);
        return;
    }
    Release(*r);
}

void PM_freeLabelled(void* address, const char* label) {
    PM_AllocationRecord* r = FindRecord(address);
    if (!r || !r->label || std::strcmp(r->label, label) != 0) {
        MessageBoxPrintf("PM_free():Unable to find %p in list!", address);
        return;
    }
    Release(*r);
}

int32_t PM_size(const void* address) {
    PM_AllocationRecord* r = FindRecord(address);
    return r ? static_cast<int32_t>(r->size) : -1;
}

char* PM_strdup(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(PM_malloc(n, "strdup"));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void PM_freeAll() {
    for (PM_AllocationRecord& r : g_pm.table)
        if (r.inUse) Release(r);
}

int64_t PM_budget() {
    return g_pm.budget;
}

int PM_liveCount() {
    int n = 0;
    for (const PM_AllocationRecord& r : g_pm.table) n += r.inUse;
    return n;
}

const PM_AllocationRecord& PM_record(int n) {
    CheckRange("PM_record %d", n, 0, kPMTableSize - 1);
    return g_pm.table[n];
}

void PM_keepFreedBlocks(bool keep) {
    g_kept.keep = keep;
}

void PM_dropKeptBlocks() {
    for (int i = 0; i < g_kept.count; ++i) std::free(g_kept.blocks[i].raw);
    g_kept.count = 0;
}
