// The zoom-1 row of 8-bit picture pixels through a 256-colour lookup into
// 32-bit window pixels, 64 pixels at a time where the processor has the
// AVX-512 byte permutes: the lookup is held as four planes of 256 bytes (byte
// k of every colour in plane k), each plane looked up by two permutes of 128
// entries, and the four bytes of each pixel put back together.
#pragma once

#include <cstdint>

namespace platform {

struct LookupPlanes {
    alignas(64) uint8_t bytes[4][256];
};

// The planes of a 256-entry lookup.
void MakeLookupPlanes(LookupPlanes& planes, const uint32_t* lookup);

// Whether ConvertRowByPlanes may be used here.
bool HasLookupRowKernel();

// dst[i] = the colour of src[i] for i < count, through the planes; nothing
// read or written past count.
void ConvertRowByPlanes(uint32_t* dst, const uint8_t* src, int count, const LookupPlanes& planes);

}  // namespace platform
