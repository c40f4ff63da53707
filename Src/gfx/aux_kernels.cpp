#include "gfx/aux_kernels.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "gfx/image_clip.h"
#include "gfx/pixel_kernels.h"

namespace {

constexpr int kRowCountBytes = 2;

// One row of background-copy codes: skip pixels are passed along the codes
// (a fill passes its colour byte, a copy no stream byte), then count pixels
// are drawn from dst on, the last run cut.
void DrawBackgroundRow(uint8_t* dst, const uint8_t* bg, const uint8_t* p, const uint8_t* end, int32_t skip,
                       int32_t count) {
    while (count > 0 && p < end) {
        const uint8_t v = *p++;
        int32_t n;
        int colour = -1;
        bool copy = false;
        if (v & 1) {
            n = v >> 1;
        } else if (v & 2) {
            if (p >= end) return;
            n = (v >> 2) + 1;
            colour = *p++;
        } else {
            n = (v >> 2) + 1;
            copy = true;
        }
        if (skip > 0) {
            const int32_t passed = std::min(n, skip);
            skip -= passed;
            n -= passed;
            if (n == 0) continue;
        }
        n = std::min(n, count);
        if (colour >= 0)
            std::memset(dst, colour, static_cast<size_t>(n));
        else if (copy)
            std::memcpy(dst, bg, static_cast<size_t>(n));
        dst += n;
        bg += n;
        count -= n;
    }
}

// Walks a stream of codes over a count of pixels; each run is cut at the
// count, and codes whose operands lie past the end stop the walk.
class AuxStream {
public:
    AuxStream(RleCodes codes) : p_(codes.begin), end_(codes.end) {}
    bool More() const { return p_ < end_; }
    bool Byte(uint8_t& v) {
        if (p_ >= end_) return false;
        v = *p_++;
        return true;
    }
    bool Word(uint16_t& v) {
        if (end_ - p_ < 2) return false;
        v = ReadLE16(p_);
        p_ += 2;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// The fill forms shared by both streams (low three bits 110): code >> 3
// copies of the next byte, or for code 6 the next byte + 1 copies of the one
// after it. Answers false when the operands run out.
bool ReadFill(AuxStream& s, uint8_t code, int64_t& n, uint8_t& colour) {
    if (code == 6) {
        uint8_t count;
        if (!s.Byte(count)) return false;
        n = int64_t{count} + 1;
    } else {
        n = code >> 3;
    }
    return s.Byte(colour);
}

}  // namespace

void DrawAuxBackgroundRle(uint8_t* dst, const uint8_t* background, RleCodes codes, int32_t width,
                          int32_t height, int32_t x, int32_t y, int32_t w, int32_t h, const Rect* clip) {
    Rect d, s;
    if (!ClipImagePlacement(width, height, clip, x, y, w, h, d, s)) return;
    const uint8_t* p = codes.begin;
    // Rows above the visible ones are passed by their byte counts.
    for (int32_t row = 0; row < s.top; ++row) {
        if (codes.end - p < kRowCountBytes) return;
        const uint16_t n = ReadLE16(p);
        p += kRowCountBytes;
        if (codes.end - p < n) return;
        p += n;
    }
    const int32_t count = d.right - d.left + 1;
    for (int32_t row = d.top; row <= d.bottom; ++row) {
        if (codes.end - p < kRowCountBytes) return;
        const uint16_t n = ReadLE16(p);
        p += kRowCountBytes;
        const uint8_t* rowEnd = codes.end - p < n ? codes.end : p + n;
        const int64_t at = int64_t{row} * width + d.left;
        DrawBackgroundRow(dst + at, background + at, p, rowEnd, s.left, count);
        if (rowEnd != p + n) return;
        p = rowEnd;
    }
}

void DecodeAuxRle32(uint8_t* dst, const uint8_t* colours, RleCodes codes, int64_t first, int64_t pixelCount) {
    AuxStream s(codes);
    int64_t at = 0;
    while (at < pixelCount) {
        uint8_t code;
        if (!s.Byte(code)) return;
        int64_t n;
        int colour = -1;
        if (code & 1) {
            n = ((code >> 1) & 3) + 3;
            colour = colours[code >> 3];
        } else if ((code & 3) == 0) {
            if (code >= 4) {
                n = code >> 2;
            } else {
                uint16_t v;
                if (!s.Word(v)) return;
                n = int64_t{v} + 1;
            }
        } else if ((code & 7) == 6) {
            uint8_t c;
            if (!ReadFill(s, code, n, c)) return;
            colour = c;
        } else {
            n = 1;
            colour = colours[code >> 3];
        }
        n = std::min(n, pixelCount - at);
        // Only the part of the run from pixel first on is written.
        const int64_t from = std::max(at, first);
        if (colour >= 0 && at + n > from)
            std::memset(dst + (from - first), colour, static_cast<size_t>(at + n - from));
        at += n;
    }
}

void DecodeAuxDelta(uint8_t* dst, const uint8_t* background, const uint8_t* colours, RleCodes codes,
                    int64_t pixelCount) {
    AuxStream s(codes);
    int64_t at = 0;
    while (at < pixelCount) {
        uint8_t code;
        if (!s.Byte(code)) return;
        int64_t n;
        if (code & 1) {
            if (code == 1) {
                uint16_t v;
                if (!s.Word(v)) return;
                n = int64_t{v} + 1;
            } else {
                n = code >> 1;
            }
            at += std::min(n, pixelCount - at);
            continue;
        }
        if ((code & 3) == 0) {
            n = std::min<int64_t>((code >> 2) + 1, pixelCount - at);
            std::memcpy(dst + at, background + at, static_cast<size_t>(n));
            at += n;
            continue;
        }
        uint8_t colour;
        if ((code & 7) == 6) {
            if (!ReadFill(s, code, n, colour)) return;
        } else {
            n = 1;
            colour = colours[code >> 3];
        }
        n = std::min(n, pixelCount - at);
        std::memset(dst + at, colour, static_cast<size_t>(n));
        at += n;
    }
}
