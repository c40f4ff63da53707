/*
 * Hands out tracked blocks with an 8-byte header, the "RMEM" ID and then the byte count, both
 * little-endian, and returns the address just past that header. Sizeof, clear and free step back 8
 * bytes and check the ID first, so a pointer whose header lacks the ID is fatal.
 */
#include "store/rmem.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "system/tracked_memory.h"

namespace {

constexpr uint32_t kRMEM = MakeId("RMEM");

uint8_t* CheckedBase(const void* address) {
    // The tag lies 8 bytes before the caller's bytes, inside the tracked block.
    uint8_t* base = address ? static_cast<uint8_t*>(const_cast<void*>(address)) - 8 : nullptr;
    if (!base || PM_size(base) < 8 || ReadLE32(base) != kRMEM) DRISKERROR("RMEM_sizeof pointer mis-match");
    return base;
}

}  // namespace

void* RMEM_alloc(int32_t size, const char* label) {
    // A negative size gets no block and so falls into the fatal report below.
    uint8_t* base = size >= 0 ? static_cast<uint8_t*>(PM_malloc(static_cast<size_t>(size) + 8, label)) : nullptr;
    if (!base) DRISKERROR("Out of memory for array alloc of size %d", size);
    WriteLE32(base, kRMEM);
    WriteLE32(base + 4, static_cast<uint32_t>(size));
    std::memset(base + 8, 0, static_cast<size_t>(size));
    return base + 8;
}

int32_t RMEM_sizeof(const void* address) { return static_cast<int32_t>(ReadLE32(CheckedBase(address) + 4)); }

void RMEM_clear(void* address) {
    uint8_t* base = CheckedBase(address);
    std::memset(base + 8, 0, ReadLE32(base + 4));
}

void RMEM_free(void* address) {
    if (address) PM_free(CheckedBase(address));
}
