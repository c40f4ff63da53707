// Tagged allocations: tracked blocks that carry "RMEM" and their size in front
// of the caller's bytes, for the tables sized from the index file.
#pragma once

#include <cstdint>

// Zeroed bytes of the given size; failure is fatal.
void* RMEM_alloc(int32_t size, const char* label);
// The stored size; a block without the "RMEM" ID in front is fatal.
int32_t RMEM_sizeof(const void* address);
// Zeroes the bytes, with the same check.
void RMEM_clear(void* address);
// Frees a tagged block (nullptr does nothing).
void RMEM_free(void* address);
