// The library's allocation wrappers. Every block of the library comes from
// the C heap through these, with the name of the module that asked for it,
// and goes back through TOOLMEM_Free.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A zeroed block of count x size bytes, or none.
void* TOOLMEM_Calloc(size_t count, size_t size, const char* source);
// A block of size bytes, or none.
void* TOOLMEM_Malloc(size_t size, const char* source);
// Returns a block; none is allowed.
void TOOLMEM_Free(void* block);

// Test hooks. TOOLMEM_FailAfter(n) makes the n-th allocation from now (1 =
// the next one) answer none, once; 0 turns it off. TOOLMEM_LiveSources lists
// the source name of every block still allocated, so that a test can tell
// which module left one behind.
void TOOLMEM_FailAfter(int n);
// True while the allocation TOOLMEM_FailAfter named has not come yet.
bool TOOLMEM_FailPending();
// Makes every allocation of more than bytes answer none (0 = no limit): a
// fuzzer keeps a picture header's huge sizes on the failure path instead of
// filling gigabytes.
void TOOLMEM_LimitBlockSize(size_t bytes);
std::vector<std::string> TOOLMEM_LiveSources();
