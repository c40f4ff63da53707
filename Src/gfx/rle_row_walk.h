// The walk from one run-length row to the next, and the walk along one row's
// codes, that the row decoders, the draws and the pixel queries share; the
// latter in a plain form and a fast form for the draws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "gfx/pixel_buffers.h"

// The rows from p on, one at a time: the row's codes (cut to the data's end)
// and the start of the next row. Answers false at the data's end or when the
// row's count word itself runs past it.
inline bool NextRleRow(const uint8_t*& p, const uint8_t* end, const uint8_t*& rowCodes,
                       const uint8_t*& rowEnd) {
    if (end - p < 2) return false;
    const uint16_t length = ReadLE16(p);
    rowCodes = p + 2;
    rowEnd = end - rowCodes < length ? end : rowCodes + length;
    p = rowEnd;
    return true;
}

// Passes rows rows by their count words; answers the first byte after them,
// or nullptr when the data ends first.
inline const uint8_t* SkipRleRows(RleCodes codes, int32_t rows) {
    const uint8_t* p = codes.begin;
    for (int32_t r = 0; r < rows; ++r) {
        if (codes.end - p < 2) return nullptr;
        const uint16_t length = ReadLE16(p);
        if (codes.end - p - 2 < length) return nullptr;
        p += 2 + length;
    }
    return p;
}

// The skip phase of a walk: passes skip pixels along the codes from p; the
// code that straddles the boundary hands its remaining pixels (cut to count)
// to the writer. Answers false when the walk is over (data or count used up),
// else p is at the first code of the write phase and count is what is left.
template <class Writer>
inline bool SkipRleRowStart(const uint8_t*& p, const uint8_t* end, int32_t skip, int32_t& count, Writer& w) {
    while (skip > 0) {
        if (p >= end) return false;
        const uint8_t v = *p++;
        if (v & 1) {
            int32_t n = v >> 1;
            if (n > skip) {
                n = std::min(n - skip, count);
                w.Skip(n);
                count -= n;
                return count > 0;
            }
            skip -= n;
        } else if (v & 2) {
            int32_t n = (v >> 2) + 1;
            if (p >= end) return false;
            const uint8_t colour = *p++;
            if (n > skip) {
                n = std::min(n - skip, count);
                w.Fill(n, colour);
                count -= n;
                return count > 0;
            }
            skip -= n;
        } else {
            const int32_t n = (v >> 2) + 1;
            if (end - p < n) return false;
            if (n > skip) {
                const int32_t k = std::min(n - skip, count);
                w.Copy(p + skip, k);
                count -= k;
                p += n;
                return count > 0;
            }
            p += n;
            skip -= n;
        }
    }
    return true;
}

// Walks one row's codes: passes skip pixels, then hands count pixels to the
// writer as transparent stretches (Skip), runs of one colour (Fill) and
// literal bytes (Copy), the last one cut to what is still wanted. A code whose
// colour or literal bytes lie past end ends the walk.
template <class Writer>
inline void WalkRleRow(const uint8_t* p, const uint8_t* end, int32_t skip, int32_t count, Writer& w) {
    if (count <= 0) return;
    if (!SkipRleRowStart(p, end, skip, count, w)) return;
    while (count > 0 && p < end) {
        const uint8_t v = *p++;
        if (v & 1) {
            const int32_t n = std::min<int32_t>(v >> 1, count);
            w.Skip(n);
            count -= n;
        } else if (v & 2) {
            if (p >= end) return;
            const int32_t n = std::min<int32_t>((v >> 2) + 1, count);
            w.Fill(n, *p++);
            count -= n;
        } else {
            const int32_t n = (v >> 2) + 1;
            if (end - p < n) return;
            const int32_t k = std::min(n, count);
            w.Copy(p, k);
            p += n;
            count -= k;
        }
    }
}

namespace rle_walk_detail {

// A literal code of N pixels in the fast walk: with its length known at
// compile time the step to the next code is a constant (that code's address
// does not wait for this one's byte to be read) and the copy comes out as
// fixed moves. Answers false when the walk is over.
template <int32_t N, class Writer>
[[gnu::always_inline]] inline bool StepLiteral(const uint8_t*& p, const uint8_t* end, Writer& w) {
    if (end - p <= N) return false;
    const ptrdiff_t left = w.Left();
    if (N >= left) {
        w.Copy(p + 1, static_cast<int32_t>(left));
        return false;
    }
    w.Copy(p + 1, N);
    p += N + 1;
    return true;
}

// The write phase of the fast walk, on a writer of its own that stays in
// registers (a caller's writer, passed by reference, would be read and
// written back in memory at every code). Answers the writer as it is left.
template <class Writer>
[[gnu::always_inline]] inline Writer WriteCodes(const uint8_t* p, const uint8_t* end, Writer w) {
    while (p < end) {
        const uint8_t v = *p;
        if (v & 1) {
            const int32_t n = v >> 1;
            const ptrdiff_t left = w.Left();
            if (n >= left) {
                w.Skip(static_cast<int32_t>(left));
                return w;
            }
            w.Skip(n);
            p += 1;
        } else if (v & 2) {
            if (end - p < 2) return w;
            const int32_t n = (v >> 2) + 1;
            const ptrdiff_t left = w.Left();
            if (n >= left) {
                w.Fill(static_cast<int32_t>(left), p[1]);
                return w;
            }
            w.Fill(n, p[1]);
            p += 2;
        } else {
            switch (v >> 2) {
#define BRELT_RLE_LITERAL(k)                            \
    case k:                                             \
        if (!StepLiteral<(k) + 1>(p, end, w)) return w; \
        break;
#define BRELT_RLE_LITERAL4(k) \
    BRELT_RLE_LITERAL(k) BRELT_RLE_LITERAL(k + 1) BRELT_RLE_LITERAL(k + 2) BRELT_RLE_LITERAL(k + 3)
#define BRELT_RLE_LITERAL16(k) \
    BRELT_RLE_LITERAL4(k) BRELT_RLE_LITERAL4(k + 4) BRELT_RLE_LITERAL4(k + 8) BRELT_RLE_LITERAL4(k + 12)
                BRELT_RLE_LITERAL16(0)
                BRELT_RLE_LITERAL16(16)
                BRELT_RLE_LITERAL16(32)
                BRELT_RLE_LITERAL16(48)
#undef BRELT_RLE_LITERAL16
#undef BRELT_RLE_LITERAL4
#undef BRELT_RLE_LITERAL
            }
        }
    }
    return w;
}

}  // namespace rle_walk_detail

// The walk of WalkRleRow with the same calls to the writer, faster, for the
// draws' row decoders. The writer also tells how many of the wanted pixels
// are still to come (Left(), from its own position), so that no count is kept
// beside it, and each literal length has its own code (a jump on the length).
// The skip phase is the plain one (it runs only for clipped draws). Inlined
// into its caller, with the writer copied into registers for the codes.
template <class Writer>
[[gnu::always_inline]] inline void WalkRleRowFast(const uint8_t* p, const uint8_t* end, int32_t skip,
                                                  int32_t count, Writer& w) {
    if (count <= 0) return;
    if (skip > 0 && !SkipRleRowStart(p, end, skip, count, w)) return;
    w = rle_walk_detail::WriteCodes(p, end, w);
}
