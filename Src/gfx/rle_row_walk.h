// The walk along one run-length row's codes that the row decoders and the
// pixel queries share.
#pragma once

#include <algorithm>
#include <cstdint>

// Walks one row's codes: passes skip pixels, then hands count pixels to the
// writer as transparent stretches (Skip), runs of one colour (Fill) and
// literal bytes (Copy), the last one cut to what is still wanted. A code whose
// colour or literal bytes lie past end ends the walk.
template <class Writer>
inline void WalkRleRow(const uint8_t* p, const uint8_t* end, int32_t skip, int32_t count, Writer& w) {
    if (count <= 0) return;
    while (skip > 0) {
        if (p >= end) return;
        const uint8_t v = *p++;
        if (v & 1) {
            int32_t n = v >> 1;
            if (n > skip) {
                n = std::min(n - skip, count);
                w.Skip(n);
                count -= n;
                skip = 0;
                break;
            }
            skip -= n;
        } else if (v & 2) {
            int32_t n = (v >> 2) + 1;
            if (p >= end) return;
            const uint8_t colour = *p++;
            if (n > skip) {
                n = std::min(n - skip, count);
                w.Fill(n, colour);
                count -= n;
                skip = 0;
                break;
            }
            skip -= n;
        } else {
            const int32_t n = (v >> 2) + 1;
            if (end - p < n) return;
            if (n > skip) {
                const int32_t k = std::min(n - skip, count);
                w.Copy(p + skip, k);
                count -= k;
                p += n;
                skip = 0;
                break;
            }
            p += n;
            skip -= n;
        }
    }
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
