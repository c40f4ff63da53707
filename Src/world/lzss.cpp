/*
 * Decodes an LZSS stream split into three parts: 16-bit flag words read bit 0 first, literal
 * bytes, and two-byte back-reference tokens. Every output byte is also written to a ring that
 * persists across calls until ResetLzssRing clears it.
 */
#include "world/lzss.h"

#include <array>
#include <cstring>

#include "core/byte_order.h"

namespace {

constexpr int kRingMask = kLzssRingSize - 1;
// Writing starts at position 1, so a token with a zero source can serve as the terminator.
constexpr int kFirstRingPosition = 1;
constexpr int kFlagsPerWord = 16;
constexpr int kMinMatch = 2;

std::array<uint8_t, kLzssRingSize> g_ring{};

}  // namespace

uint8_t* DecodeLZSS(uint8_t* out, uint8_t* outEnd, const LzssStreams& in) {
    const uint8_t* flags = in.flags;
    const uint8_t* literals = in.literals;
    const uint8_t* tokens = in.tokens;
    int ring = kFirstRingPosition;
    uint16_t word = 0;
    int left = 0;
    for (;;) {
        if (left == 0) {
            // Running short of any stream, or of output space, returns nullptr.
            if (in.end - flags < 2) return nullptr;
            word = ReadLE16(flags);
            flags += 2;
            left = kFlagsPerWord;
        }
        const bool literal = word & 1;
        word >>= 1;
        --left;
        if (literal) {
            if (literals >= in.end || out >= outEnd) return nullptr;
            *out++ = *literals;
            g_ring[ring] = *literals++;
            ring = (ring + 1) & kRingMask;
            continue;
        }
        if (in.end - tokens < 2) return nullptr;
        const uint16_t token = ReadLE16(tokens);
        tokens += 2;
        int from = token & kRingMask;
        if (from == 0) return out;
        // The top four bits give lengths 2..17; a top nibble of 3 copies 5 bytes.
        const int length = (token >> 12) + kMinMatch;
        if (outEnd - out < length) return nullptr;
        // Each byte is written to the ring before the next is read, so a source just behind the
        // write position repeats recent bytes.
        for (int i = 0; i < length; ++i) {
            const uint8_t v = g_ring[from];
            from = (from + 1) & kRingMask;
            *out++ = v;
            g_ring[ring] = v;
            ring = (ring + 1) & kRingMask;
        }
    }
}

void ResetLzssRing() {
    g_ring.fill(0);
}
