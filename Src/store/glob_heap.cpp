#include "store/glob_heap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/sound_output.h"
#include "system/tracked_memory.h"

namespace {

// Bytes written over the space that blocks left when the test setting moves
// them, so that a stale address reads this pattern instead of the glob.
constexpr uint8_t kVacatedFill = 0xDD;

// How many of the last records found are remembered: the code globs of a
// script and of the scripts it starts, and the arrays it reads.
constexpr int kFindHints = 4;

struct GlobHeap {
    uint8_t* area = nullptr;
    int32_t totalSize = 0;
    int32_t granule = 1;
    int count = 0;
    HeapBlock blocks[kHeapMaxBlocks];
    bool compactOnEveryAllocation = false;
    bool packAtTopNext = true;
    // FindRecord's last finds, tried first; any index (each is verified).
    int lastFound[kFindHints] = {};
    int nextHint = 0;
    // The free bytes, kept up to date by every allocation and free, and the
    // largest free block while it is known (an allocation from the largest
    // block or a move of blocks forgets it; the next question walks the table).
    int32_t freeBytes = 0;
    int32_t largestFree = 0;
    bool largestKnown = true;
};

GlobHeap g_heap;

bool IsFree(int i) { return g_heap.blocks[i].state == kHeapBlockFree; }
bool IsUsed(int i) { return g_heap.blocks[i].state == kHeapBlockUsed; }

void RemoveRecord(int i) {
    std::memmove(&g_heap.blocks[i], &g_heap.blocks[i + 1], sizeof(HeapBlock) * (g_heap.count - i - 1));
    --g_heap.count;
    g_heap.blocks[g_heap.count] = HeapBlock{};
}

void InsertRecord(int i, const HeapBlock& record) {
    std::memmove(&g_heap.blocks[i + 1], &g_heap.blocks[i], sizeof(HeapBlock) * (g_heap.count - i));
    g_heap.blocks[i] = record;
    ++g_heap.count;
}

HeapBlock FreeRecord(uint8_t* address, int32_t size) { return HeapBlock{address, nullptr, 0, size, kHeapBlockFree}; }

// The table is in address order and its blocks cover the area, so the
// record that starts at address is found by halving. The records found
// last are tried first: the same globs are asked for again and again (the
// code of a running script each time it is resolved).
int FindRecord(const uint8_t* address) {
    if (!address || !IsHeapAddress(address)) return -1;
    for (const int hint : g_heap.lastFound)
        if (hint < g_heap.count && g_heap.blocks[hint].address == address && g_heap.blocks[hint].state != 0)
            return hint;
    int low = 0, high = g_heap.count - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const uint8_t* start = g_heap.blocks[mid].address;
        if (start == address) {
            if (g_heap.blocks[mid].state == 0) return -1;
            g_heap.lastFound[g_heap.nextHint] = mid;
            g_heap.nextHint = (g_heap.nextHint + 1) % kFindHints;
            return mid;
        }
        if (start < address)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

// The free block of at least size bytes that comes last in the table.
int FindLastFit(int32_t size) {
    for (int i = g_heap.count - 1; i >= 0; --i)
        if (IsFree(i) && g_heap.blocks[i].size >= size) return i;
    return -1;
}

// The test setting's repacking: every used block, in order, into one run
// that starts offset bytes into the area, with the free space before and
// behind it. The bytes go through a copy, so blocks may move either way.
void PackAt(int32_t offset) {
    std::vector<uint8_t> copy;
    std::vector<HeapBlock> used;
    for (int i = 0; i < g_heap.count; ++i) {
        if (!IsUsed(i)) continue;
        const HeapBlock& b = g_heap.blocks[i];
        copy.insert(copy.end(), b.address, b.address + b.size);
        used.push_back(b);
    }
    std::memset(g_heap.area, kVacatedFill, static_cast<size_t>(g_heap.totalSize));
    if (!copy.empty()) std::memcpy(g_heap.area + offset, copy.data(), copy.size());
    for (int i = 0; i < g_heap.count; ++i) g_heap.blocks[i] = HeapBlock{};
    g_heap.count = 0;
    if (offset > 0) g_heap.blocks[g_heap.count++] = FreeRecord(g_heap.area, offset);
    uint8_t* cursor = g_heap.area + offset;
    for (HeapBlock b : used) {
        b.address = cursor;
        if (b.handle) *b.handle = cursor;
        g_heap.blocks[g_heap.count++] = b;
        cursor += b.size;
    }
    int32_t rest = static_cast<int32_t>(g_heap.area + g_heap.totalSize - cursor);
    if (rest > 0) g_heap.blocks[g_heap.count++] = FreeRecord(cursor, rest);
    g_heap.largestKnown = false;
}

// The test setting's step after each allocation: the used blocks are packed
// against the other end of the area than last time, so every block that was
// there before the allocation moves and the free space stays in one block.
// Returns the new address of the block just allocated (record index).
uint8_t* ShakeHeap(int allocated) {
    if (HeapTotalFree() == 0) return g_heap.blocks[allocated].address;
    HeapBlock& b = g_heap.blocks[allocated];
    uint8_t** ownerHandle = b.handle;
    uint8_t* address = b.address;
    b.handle = &address;
    // Moving blocks may stall the frame: the sound output is filled ahead so that sound goes on.
    SoundOutput().Prefill();
    PackAt(g_heap.packAtTopNext ? HeapTotalFree() : 0);
    g_heap.packAtTopNext = !g_heap.packAtTopNext;
    for (int i = 0; i < g_heap.count; ++i)
        if (g_heap.blocks[i].handle == &address) g_heap.blocks[i].handle = ownerHandle;
    if (ownerHandle) *ownerHandle = address;
    return address;
}

}  // namespace

bool InitHeap(int32_t totalSize, int32_t granule) {
    DeinitHeap();
    if (totalSize < 1) return false;
    uint8_t* area = static_cast<uint8_t*>(PM_calloc(static_cast<size_t>(totalSize), 1, "InitHeap"));
    if (!area) return false;
    bool compactEvery = g_heap.compactOnEveryAllocation;
    if (const char* env = std::getenv("BRELT_COMPACT_EVERY_ALLOC"); env && std::atoi(env) != 0) compactEvery = true;
    g_heap.area = area;
    g_heap.totalSize = totalSize;
    g_heap.granule = granule < 1 ? 1 : granule;
    g_heap.count = 1;
    g_heap.blocks[0] = FreeRecord(area, totalSize);
    g_heap.freeBytes = totalSize;
    g_heap.largestFree = totalSize;
    g_heap.largestKnown = true;
    g_heap.compactOnEveryAllocation = compactEvery;
    g_heap.packAtTopNext = true;
    return true;
}

void DeinitHeap() {
    if (g_heap.area) PM_free(g_heap.area);
    bool compactEvery = g_heap.compactOnEveryAllocation;
    g_heap.area = nullptr;
    g_heap.totalSize = 0;
    g_heap.granule = 1;
    for (int i = 0; i < g_heap.count; ++i) g_heap.blocks[i] = HeapBlock{};
    g_heap.count = 0;
    g_heap.freeBytes = 0;
    g_heap.largestFree = 0;
    g_heap.largestKnown = true;
    g_heap.compactOnEveryAllocation = compactEvery;
}

void ResetGlobHeap() {
    DeinitHeap();
    g_heap.compactOnEveryAllocation = false;
}

namespace {

// The size a block of size bytes takes: at least one byte, so that no two
// blocks start at the same address and an address always names one block,
// rounded up to the granule. false when no block of the heap can have it.
bool BlockBytes(int32_t& size) {
    if (!g_heap.area || size < 0) return false;
    if (size == 0) size = 1;
    if (g_heap.granule > 1) {
        int64_t rounded = (static_cast<int64_t>(size) + g_heap.granule - 1) / g_heap.granule * g_heap.granule;
        if (rounded > g_heap.totalSize) return false;
        size = static_cast<int32_t>(rounded);
    }
    return true;
}

// Free block i, of at least size bytes, becomes the used block of size
// bytes at its start; the rest stays free behind it.
uint8_t* TakeBlock(int i, int32_t size, uint32_t owner, uint8_t** handle) {
    HeapBlock& b = g_heap.blocks[i];
    b.state = kHeapBlockUsed;
    b.owner = owner;
    b.handle = handle;
    if (b.size >= g_heap.largestFree) g_heap.largestKnown = false;
    int32_t rest = b.size - size;
    if (rest >= g_heap.granule && g_heap.count < kHeapMaxBlocks) {
        b.size = size;
        InsertRecord(i + 1, FreeRecord(b.address + size, rest));
    }
    g_heap.freeBytes -= g_heap.blocks[i].size;
    if (g_heap.compactOnEveryAllocation) return ShakeHeap(i);
    return g_heap.blocks[i].address;
}

}  // namespace

uint8_t* HeapAllocBlock(int32_t size, uint32_t owner, uint8_t** handle) {
    if (!BlockBytes(size)) return nullptr;
    if (HeapTotalFree() < size) return nullptr;
    int i = FindLastFit(size);
    if (i < 0) {
        HeapCompact(size);
        i = FindLastFit(size);
        if (i < 0) {
            HeapCompact(size);
            return nullptr;
        }
    }
    return TakeBlock(i, size, owner, handle);
}

uint8_t* HeapAllocBlockInPlace(int32_t size, uint32_t owner, uint8_t** handle) {
    if (!BlockBytes(size)) return nullptr;
    const int i = FindLastFit(size);
    return i < 0 ? nullptr : TakeBlock(i, size, owner, handle);
}

void HeapFreeBlock(const uint8_t* address) {
    int i = FindRecord(address);
    if (i < 0) return;
    HeapBlock& b = g_heap.blocks[i];
    b.state = kHeapBlockFree;
    b.owner = 0;
    b.handle = nullptr;
    g_heap.freeBytes += b.size;
    if (i + 1 < g_heap.count && IsFree(i + 1)) {
        b.size += g_heap.blocks[i + 1].size;
        RemoveRecord(i + 1);
    }
    if (i > 0 && IsFree(i - 1)) {
        g_heap.blocks[i - 1].size += g_heap.blocks[i].size;
        RemoveRecord(i);
        --i;
    }
    if (g_heap.blocks[i].size > g_heap.largestFree) g_heap.largestFree = g_heap.blocks[i].size;
}

int32_t HeapLargestFree() {
    if (!g_heap.largestKnown) {
        int32_t largest = 0;
        for (int i = 0; i < g_heap.count; ++i)
            if (IsFree(i) && g_heap.blocks[i].size > largest) largest = g_heap.blocks[i].size;
        g_heap.largestFree = largest;
        g_heap.largestKnown = true;
    }
    return g_heap.largestFree;
}

int32_t HeapTotalFree() {
    return g_heap.freeBytes;
}

int32_t HeapTotalSize() { return g_heap.totalSize; }

int32_t HeapBlockSize(const uint8_t* address) {
    int i = FindRecord(address);
    return i < 0 ? -1 : g_heap.blocks[i].size;
}

int HeapListBlocks(uint32_t* list, int capacity, const uint32_t* filter, int filterCount, uint32_t mask) {
    int n = 0;
    for (int i = 0; i < g_heap.count && n < capacity; ++i) {
        if (!IsUsed(i)) continue;
        uint32_t owner = g_heap.blocks[i].owner;
        if (filter) {
            bool match = false;
            for (int k = 0; k < filterCount && !match; ++k) match = (owner & mask) == filter[k];
            if (!match) continue;
        }
        list[n++] = owner;
    }
    return n;
}

void HeapCompact(int32_t needed) {
    // Moving blocks may stall the frame: the sound output is filled ahead so that sound goes on.
    SoundOutput().Prefill();
    // The first free block travels up the table: each run of used blocks
    // behind it slides down by its size, and it takes in the free block that
    // ends the run. Free blocks only grow on the way, so the largest one is
    // kept up to date here instead of being searched for at every step. The
    // table is rewritten in one pass (read index r, write index w).
    int32_t largest = HeapLargestFree();
    if (largest >= needed) return;
    int first = 0;
    while (first < g_heap.count && !IsFree(first)) ++first;
    if (first + 1 >= g_heap.count) return;
    uint8_t* gapAddress = g_heap.blocks[first].address;
    int32_t gap = g_heap.blocks[first].size;
    int r = first + 1, w = first;
    while (r < g_heap.count && largest < needed) {
        int end = r;
        while (end < g_heap.count && IsUsed(end)) ++end;
        if (end > r) {
            uint8_t* runStart = g_heap.blocks[r].address;
            uint8_t* runEnd = g_heap.blocks[end - 1].address + g_heap.blocks[end - 1].size;
            std::memmove(gapAddress, runStart, static_cast<size_t>(runEnd - runStart));
            for (int k = r; k < end; ++k) {
                HeapBlock b = g_heap.blocks[k];
                b.address -= gap;
                if (b.handle) *b.handle = b.address;
                g_heap.blocks[w++] = b;
            }
            gapAddress = runEnd - gap;
        }
        if (end < g_heap.count) {  // the free block behind the run joins the gap
            gap += g_heap.blocks[end].size;
            if (gap > largest) largest = gap;
        }
        r = end + 1;
    }
    if (r > g_heap.count) r = g_heap.count;
    g_heap.blocks[w++] = FreeRecord(gapAddress, gap);
    const int rest = g_heap.count - r;
    if (rest > 0 && w != r) std::memmove(&g_heap.blocks[w], &g_heap.blocks[r], sizeof(HeapBlock) * rest);
    for (int i = w + rest; i < g_heap.count; ++i) g_heap.blocks[i] = HeapBlock{};
    g_heap.count = w + rest;
    g_heap.largestKnown = false;
}

void HeapCompactAll() { HeapCompact(HeapTotalFree()); }

int HeapBlockCount() { return g_heap.count; }

const HeapBlock& GetHeapBlock(int n) { return g_heap.blocks[n]; }

bool IsHeapAddress(const void* address) {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    return g_heap.area && p >= g_heap.area && p < g_heap.area + g_heap.totalSize;
}

void SetCompactOnEveryAllocation(bool on) { g_heap.compactOnEveryAllocation = on; }
bool CompactOnEveryAllocation() { return g_heap.compactOnEveryAllocation; }
