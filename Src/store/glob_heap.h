// The glob heap: one contiguous area of fixed size holding every glob that is
// not off heap. Blocks are taken from the last free block that fits; each used
// block remembers where its owner keeps its address (the handle), so that
// compaction can slide blocks down and rewrite those addresses.
#pragma once

#include <cstdint>

inline constexpr int kHeapMaxBlocks = 2048;
inline constexpr uint32_t kHeapBlockFree = 12345;
inline constexpr uint32_t kHeapBlockUsed = 54321;

// One record of the block table; the table is kept in address order and its
// blocks cover the whole area.
struct HeapBlock {
    uint8_t* address;
    uint8_t** handle;  // where the owner keeps the address; none for free blocks
    uint32_t owner;    // glob type << 16 | glob number; 0 for free blocks
    int32_t size;
    uint32_t state;    // kHeapBlockFree or kHeapBlockUsed
};

// Owner tag of glob (type, number).
constexpr uint32_t HeapOwnerTag(int type, int number) {
    return (static_cast<uint32_t>(type) << 16) | (static_cast<uint32_t>(number) & 0xFFFF);
}

// Takes the area from the tracked allocator; false when it cannot be had.
bool InitHeap(int32_t totalSize, int32_t granule);
void DeinitHeap();
// Frees the heap and turns the compaction test setting off (tests).
void ResetGlobHeap();

// A used block of at least size bytes, or none.
uint8_t* HeapAllocBlock(int32_t size, uint32_t owner, uint8_t** handle);
// HeapAllocBlock when a free block already holds size bytes (the same block,
// at the same place); otherwise none, and the heap is left as it was,
// uncompacted. No walk of the table for the largest free block first.
uint8_t* HeapAllocBlockInPlace(int32_t size, uint32_t owner, uint8_t** handle);
// Frees the block that starts at address; any other address is ignored.
void HeapFreeBlock(const uint8_t* address);

int32_t HeapLargestFree();
int32_t HeapTotalFree();
int32_t HeapTotalSize();
// Size of the block that starts at address; -1 when none does.
int32_t HeapBlockSize(const uint8_t* address);

// Owner tags of the used blocks in address order, at most capacity of them;
// with a filter only tags whose value ANDed with mask equals a filter value.
int HeapListBlocks(uint32_t* list, int capacity, const uint32_t* filter, int filterCount, uint32_t mask);

// Slides used blocks down until a free block holds needed bytes or the table
// has been walked.
void HeapCompact(int32_t needed);
// Compacts until all free space lies in one block.
void HeapCompactAll();

// The block table, for validation and tests.
int HeapBlockCount();
const HeapBlock& GetHeapBlock(int n);
// Whether address lies inside the heap area.
bool IsHeapAddress(const void* address);

// Test setting: every allocation ends by moving all used blocks, packed
// alternately against the end and the start of the area, and overwriting the
// free space, so that a caller still holding an address from before the
// allocation reads garbage. InitHeap turns it on when the environment
// variable BRELT_COMPACT_EVERY_ALLOC is set to a non-zero value.
void SetCompactOnEveryAllocation(bool on);
bool CompactOnEveryAllocation();
