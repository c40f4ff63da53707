// Copies and fills of short stretches of pixels (1..640 bytes, mostly a
// few): whole 16-, 8- and 4-byte moves, the last one overlapping the one
// before it, rather than byte by byte or a library call each. Source and
// destination do not overlap.
#pragma once

#include <cstdint>
#include <cstring>

// Copies n (at least 1) bytes.
inline void CopyShort(uint8_t* d, const uint8_t* s, int32_t n) {
    if (n >= 16) {
        for (int32_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        d[0] = s[0];
        d[n >> 1] = s[n >> 1];
        d[n - 1] = s[n - 1];
    }
}

// Fills n (at least 1) bytes with c.
inline void FillShort(uint8_t* d, uint8_t c, int32_t n) {
    if (n >= 8) {
        const uint64_t v = 0x0101010101010101ull * c;
        for (int32_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, &v, 8);
        std::memcpy(d + n - 8, &v, 8);
    } else if (n >= 4) {
        const uint32_t v = 0x01010101u * c;
        std::memcpy(d, &v, 4);
        std::memcpy(d + n - 4, &v, 4);
    } else {
        d[0] = c;
        d[n >> 1] = c;
        d[n - 1] = c;
    }
}
