// Tracked memory: every long-lived block that is not a resource comes from
// here. Each block is recorded with a label in a table of 512 entries and is
// wrapped in guard words that are checked when it is freed.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kPMTableSize = 512;
inline constexpr int32_t kPMStartBudget = 33554432;  // 32 MB, advisory

struct PM_AllocationRecord {
    bool inUse;
    uint8_t* raw;        // what the system heap returned
    uint8_t* userStart;  // raw + 8
    uint8_t* userEnd;    // userStart + size - 1
    uint32_t size;
    const char* label;
};

bool PM_init();
void* PM_malloc(size_t size, const char* label);
void* PM_calloc(size_t count, size_t elementSize, const char* label);
void PM_free(void* address);
// PM_free of a block allocated with this label only; any other address gets
// the report of an address that is not in the list, and nothing is freed.
void PM_freeLabelled(void* address, const char* label);
int32_t PM_size(const void* address);
char* PM_strdup(const char* text);
void PM_freeAll();

// Bytes of the advisory budget left; negative once overdrawn.
int64_t PM_budget();
// Number of live tracked blocks.
int PM_liveCount();
// Record n (0..511) of the allocation table, for the memory-access checker.
const PM_AllocationRecord& PM_record(int n);

// Test switch: with plain on, PM_free, PM_freeLabelled and PM_size find a
// block by scanning the table instead of through the address index, which is
// kept in step either way. Results are the same; tests compare the two.
void PM_usePlainLookups(bool plain);

// For fuzz targets that size a whole engine again for each of thousands of
// inputs: while kept, a block freed whose size is at least
// kPMKeptBlockMinimum is not handed back to the system but set aside, and a
// later allocation of exactly its size takes it again: PM_calloc's cleared
// to zero, PM_malloc's filled with 0xbe as the sanitizer fills a fresh one. The
// sanitizers then see the same exact-size block without the system mapping
// fresh pages each time. Blocks set aside stay set aside when keeping stops;
// PM_dropKeptBlocks hands them back. The programs never keep blocks.
inline constexpr size_t kPMKeptBlockMinimum = 8;
void PM_keepFreedBlocks(bool keep);
void PM_dropKeptBlocks();
