// The LZSS decoder of packed aux frames: a 4096-byte ring that keeps its
// contents from one decode to the next (all zero when the program starts),
// flag words read from bit 0 up, literal bytes and u16 tokens of a 12-bit ring
// position and a 4-bit length less 2.
#pragma once

#include <cstdint>

inline constexpr int kLzssRingSize = 4096;

// The three streams of one packed block, each read up to end.
struct LzssStreams {
    const uint8_t* flags;
    const uint8_t* literals;
    const uint8_t* tokens;
    const uint8_t* end;
};

// Decodes into out up to outEnd and answers the end of the output; nullptr
// when a stream runs out before the ending token or the output would pass
// outEnd.
uint8_t* DecodeLZSS(uint8_t* out, uint8_t* outEnd, const LzssStreams& in);

// The ring all zero again, as at program start (a restart, tests).
void ResetLzssRing();
