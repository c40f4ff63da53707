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

// Where each live block's record lies, found from its user start: open
// addressing with linear probing over twice as many slots as records, so a
// probe run stays short even with the table full. A slot's key is nullptr
// when it is empty; deletion shifts the run back, so there are no
// tombstones. The table of records stays what the checker and the reports
// read; the index only finds a record in it.
constexpr int kIndexBits = 10;
constexpr int kIndexSlots = 1 << kIndexBits;
static_assert(kIndexSlots >= 2 * kPMTableSize, "at most half the slots in use");

struct AddressIndex {
    const uint8_t* key[kIndexSlots];
    int16_t record[kIndexSlots];
};

inline int HomeSlot(const void* address) {
    // Fibonacci hashing: the top bits of the product depend on every bit of
    // the address, so blocks 16 bytes apart spread over the slots.
    return static_cast<int>((reinterpret_cast<uintptr_t>(address) * UINT64_C(0x9E3779B97F4A7C15)) >>
                            (64 - kIndexBits));
}

struct TrackedMemory {
    PM_AllocationRecord table[kPMTableSize];
    AddressIndex index;
    // Kept wider than the system's 32-bit count so that the arithmetic cannot
    // overflow; the report reads the same.
    int64_t budget = kPMStartBudget;
    // Every record below firstFree is in use; it only shortens the search.
    int firstFree = 0;
    int live = 0;
};

TrackedMemory g_pm;

// Test switch: find blocks by scanning the table; the index is kept in step
// all the same, so the switch may change at any time.
bool g_plainLookups = false;

// Freed blocks set aside while keeping is on: what the system heap returned,
// and the user size it was taken for. A plain table, so that nothing frees
// it at exit while the blocks are still set aside.
struct KeptBlock {
    uint8_t* raw;
    size_t size;
};
constexpr int kKeptBlocks = 1024;
struct KeptBlocks {
    bool keep = false;
    int count = 0;
    KeptBlock blocks[kKeptBlocks];
};
KeptBlocks g_kept;

// What a kept block taken again by PM_malloc holds: the bytes the
// sanitizer's allocator fills a fresh block with, so that code that reads a
// table before writing it reads the same garbage as from a fresh block, not
// zeros that could hide the fault.
constexpr uint8_t kFreshFill = 0xbe;

// A kept block of exactly size user bytes, filled with fill; nullptr when
// none.
uint8_t* TakeKeptBlock(size_t size, uint8_t fill) {
    for (int i = 0; i < g_kept.count; ++i) {
        if (g_kept.blocks[i].size != size) continue;
        uint8_t* raw = g_kept.blocks[i].raw;
        g_kept.blocks[i] = g_kept.blocks[--g_kept.count];
        std::memset(raw, fill, size + kOverhead);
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

void IndexInsert(const uint8_t* address, int record) {
    AddressIndex& x = g_pm.index;
    int i = HomeSlot(address);
    while (x.key[i]) i = (i + 1) & (kIndexSlots - 1);
    x.key[i] = address;
    x.record[i] = static_cast<int16_t>(record);
}

void IndexRemove(const uint8_t* address) {
    AddressIndex& x = g_pm.index;
    int hole = HomeSlot(address);
    while (x.key[hole] != address) {
        if (!x.key[hole]) return;  // not indexed: nothing to remove
        hole = (hole + 1) & (kIndexSlots - 1);
    }
    // Move back each later key of the run whose home slot does not lie
    // between the hole and itself (cyclically), so that every key stays
    // reachable from its home slot without passing an empty slot.
    for (int j = (hole + 1) & (kIndexSlots - 1); x.key[j]; j = (j + 1) & (kIndexSlots - 1)) {
        const int home = HomeSlot(x.key[j]);
        const bool homeInGap = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (homeInGap) continue;
        x.key[hole] = x.key[j];
        x.record[hole] = x.record[j];
        hole = j;
    }
    x.key[hole] = nullptr;
}

PM_AllocationRecord* ScanForRecord(const void* address) {
    for (PM_AllocationRecord& r : g_pm.table)
        if (r.inUse && r.userStart == address) return &r;
    return nullptr;
}

// The record in use whose user start is address; nullptr for nullptr and for
// any address that starts no live block.
PM_AllocationRecord* FindRecord(const void* address) {
    if (!address) return nullptr;
    if (g_plainLookups) [[unlikely]]
        return ScanForRecord(address);
    const AddressIndex& x = g_pm.index;
    for (int i = HomeSlot(address); x.key[i]; i = (i + 1) & (kIndexSlots - 1))
        if (x.key[i] == address) return &g_pm.table[x.record[i]];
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
    IndexRemove(r.userStart);
    if (!KeepBlock(raw, r.size)) std::free(raw);
    ChangeBudget(r.size);
    r = PM_AllocationRecord{};
    --g_pm.live;
    g_pm.firstFree = std::min(g_pm.firstFree, static_cast<int>(&r - g_pm.table));
}

}  // namespace

bool PM_init() {
    g_pm = TrackedMemory{};
    return true;
}

namespace {

// PM_malloc, or with zero PM_calloc's block cleared to zero.
void* Allocate(size_t size, const char* label, bool zero) {
    if (size > UINT32_MAX - kOverhead) return nullptr;
    int n = g_pm.firstFree;
    while (n < kPMTableSize && g_pm.table[n].inUse) ++n;
    g_pm.firstFree = n;
    if (n == kPMTableSize) return nullptr;
    PM_AllocationRecord* r = &g_pm.table[n];
    uint8_t* raw = g_kept.count == 0 ? nullptr : TakeKeptBlock(size, zero ? 0 : kFreshFill);
    if (!raw) {
        raw = static_cast<uint8_t*>(std::malloc(size + kOverhead));
        if (!raw) return nullptr;
        if (zero) std::memset(raw + 8, 0, size);
    }
    uint32_t size32 = static_cast<uint32_t>(size);
    *r = PM_AllocationRecord{true, raw, raw + 8, raw + 8 + size - 1, size32, label};
    IndexInsert(r->userStart, n);
    ++g_pm.live;
    g_pm.firstFree = n + 1;
    ChangeBudget(-static_cast<int64_t>(size));
    WriteLE32(raw, kGuard);
    WriteLE32(raw + 4, size32);
    WriteLE32(raw + 8 + size, size32);
    WriteLE32(raw + 12 + size, kGuard);
    return r->userStart;
}

}  // namespace

void* PM_malloc(size_t size, const char* label) {
    return Allocate(size, label, false);
}

void* PM_calloc(size_t count, size_t elementSize, const char* label) {
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return nullptr;
    size_t total = count * elementSize;
    return Allocate(total, label, true);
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
    return g_pm.live;
}

const PM_AllocationRecord& PM_record(int n) {
    CheckRange("PM_record %d", n, 0, kPMTableSize - 1);
    return g_pm.table[n];
}

void PM_usePlainLookups(bool plain) {
    g_plainLookups = plain;
}

void PM_keepFreedBlocks(bool keep) {
    g_kept.keep = keep;
}

void PM_dropKeptBlocks() {
    for (int i = 0; i < g_kept.count; ++i) std::free(g_kept.blocks[i].raw);
    g_kept.count = 0;
}
