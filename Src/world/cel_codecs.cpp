/*
 * Builds the scale step table once at static initialisation and answers it and counts of kept
 * steps from it. The six column decoders all instantiate the header's DecodeColumnsRle with a mask
 * that hides no column. AkosRleReader's Skip reuses Take with a callback that drops every run.
 * RmajminReader is driven by Start, then Pixel or Skip: Start reads the two header bytes and
 * resets the bit state, Pixel hands out the header colour first and then repeat counts or fresh
 * codes, and Bits feeds bytes into an accumulator least significant bit first.
 */
#include "world/cel_codecs.h"

#include <array>

#include "gfx/virtual_screens.h"

namespace {

constexpr int kStepIndexes = 256;

// Bit b moves to bit 7 - b, so 0x01 becomes 0x80 and 0x40 becomes 0x02.
uint8_t ReverseBits(uint8_t v) {
    uint8_t r = 0;
    for (int b = 0; b < 8; ++b)
        if (v & (1 << b)) r |= static_cast<uint8_t>(0x80 >> b);
    return r;
}

constexpr int kHalf = 128;

// Worked values: t[128] = r(0) = 0, kept at any scale above 0; t[192] = r(64) = 2; t[127] = r(1) -
// 1 = 127; t[1] = r(127) - 1 = 253.
const std::array<uint8_t, kStepIndexes> kStepTable = [] {
    std::array<uint8_t, kStepIndexes> t{};
    t[0] = 255;
    for (int i = 1; i < kHalf; ++i)
        t[i] = static_cast<uint8_t>(ReverseBits(static_cast<uint8_t>(kHalf - i)) - 1);
    for (int i = kHalf; i < kStepIndexes; ++i) t[i] = ReverseBits(static_cast<uint8_t>(i - kHalf));
    return t;
}();

// No mask: every pixel is painted.
struct NoColumnMask {
    ColumnHide Column(int) { return {ColumnCover::kNone, nullptr, 0}; }
};

template <int Bits, bool Shade>
const uint8_t* PlainColumnRle(uint8_t* dst, const uint8_t* p, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours, const uint8_t* shade) {
    // Every column reports kNone, so the template paints each non-zero index.
    NoColumnMask none;
    return DecodeColumnsRle<Bits, Shade>(dst, p, end, columns, height, step, colours, shade, none);
}

}  // namespace

const uint8_t* ScaleStepTable() {
    return kStepTable.data();
}

int64_t CountKeptSteps(int first, int dir, int64_t count, int scale) {
    if (count <= 0) return 0;
    // Every 256 steps visit each index once.
    int kept = 0;
    for (int i = 0; i < kStepIndexes; ++i) kept += kStepTable[i] < scale;
    // Whole cycles of 256 are counted at once; for count 600, two cycles give 2 x kept, and the
    // remaining 88 indexes are tested one by one.
    int64_t total = (count / kStepIndexes) * kept;
    const int64_t rest = count % kStepIndexes;
    // The & 255 also wraps a negative first + dir k when dir is -1.
    for (int64_t k = 0; k < rest; ++k) total += kStepTable[(first + dir * k) & 255] < scale;
    return total;
}

int AkosRunBits(int colourCount) {
    // The index takes the remaining bits: 5 for 32 colours, 6 for 64, 4 otherwise.
    return colourCount == 32 ? 3 : colourCount == 64 ? 2 : 4;
}

const uint8_t* DrawColumnRle4(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours) {
    return PlainColumnRle<4, false>(dst, data, end, columns, height, step, colours, nullptr);
}
const uint8_t* DrawColumnRle3(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours) {
    return PlainColumnRle<3, false>(dst, data, end, columns, height, step, colours, nullptr);
}
const uint8_t* DrawColumnRle2(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours) {
    return PlainColumnRle<2, false>(dst, data, end, columns, height, step, colours, nullptr);
}
const uint8_t* ShadowColumnRle4(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns,
                                int height, int step, const uint8_t* colours, const uint8_t* shade) {
    return PlainColumnRle<4, true>(dst, data, end, columns, height, step, colours, shade);
}
const uint8_t* ShadowColumnRle3(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns,
                                int height, int step, const uint8_t* colours, const uint8_t* shade) {
    return PlainColumnRle<3, true>(dst, data, end, columns, height, step, colours, shade);
}
const uint8_t* ShadowColumnRle2(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns,
                                int height, int step, const uint8_t* colours, const uint8_t* shade) {
    return PlainColumnRle<2, true>(dst, data, end, columns, height, step, colours, shade);
}

AkosRleReader::AkosRleReader(const uint8_t* data, const uint8_t* end, int colourCount)
    : p_(data), end_(end), bits_(AkosRunBits(colourCount)) {}

bool AkosRleReader::Skip(int64_t n) {
    // Take's bounds check gives the same false when the codes run out.
    return Take(n, [](int, int) {});
}

bool RmajminReader::Start(const uint8_t* data, const uint8_t* end) {
    // On failure the reader's state is left as it was.
    if (end - data < 2) return false;
    colourBits_ = data[0];
    colour_ = data[1];
    p_ = data + 2;
    end_ = end;
    acc_ = 0;
    have_ = 0;
    repeat_ = 0;
    first_ = true;
    return true;
}

bool RmajminReader::Bits(int k, uint32_t& v) {
    // k is at most 8 here; wider colour fields are read 8 bits at a time.
    while (have_ < k) {
        if (p_ >= end_) return false;
        // New bytes enter above the held bits; with k at most 8, have_ never exceeds 15.
        acc_ |= uint32_t{*p_++} << have_;
        have_ += 8;
    }
    v = acc_ & ((1u << k) - 1);
    acc_ >>= k;
    have_ -= k;
    return true;
}

bool RmajminReader::Code() {
    for (;;) {
        uint32_t b;
        if (!Bits(1, b)) return false;
        if (b == 0) return true;
        if (!Bits(1, b)) return false;
        if (b == 0) {
            // A new colour of k bits; only its low 8 bits make a colour.
            uint32_t v = 0;
            // A field wider than 8 bits is read in 8-bit pieces and only the first piece is kept;
            // with 0 bits the colour becomes 0.
            int left = colourBits_;
            bool low = true;
            while (left > 0) {
                const int k = left < 8 ? left : 8;
                uint32_t part;
                if (!Bits(k, part)) return false;
                if (low) v = part;
                low = false;
                left -= k;
            }
            colour_ = static_cast<uint8_t>(v);
            return true;
        }
        uint32_t d;
        if (!Bits(3, d)) return false;
        if (d != 4) {
            // d runs 0..7, so -4..+3 is added with 8-bit wrap; colour 10 with d = 6 becomes 12.
            colour_ = static_cast<uint8_t>(colour_ + static_cast<int>(d) - 4);
            return true;
        }
        uint32_t n;
        if (!Bits(8, n)) return false;
        // The colour holds for n pixels, this one the first; with n = 0 it
        // holds for none and the next code gives this pixel's colour.
        if (n > 0) {
            repeat_ = static_cast<int>(n) - 1;
            return true;
        }
    }
}

uint8_t RmajminReader::Pixel(bool& ok) {
    // The first pixel uses the header colour without reading any bits.
    if (first_) {
        first_ = false;
    } else if (repeat_ > 0) {
        --repeat_;
    } else if (!Code()) {
        // ok is only ever set false here, so the caller must start it true; the colour returned is
        // then the last one held.
        ok = false;
    }
    return colour_;
}

bool RmajminReader::Skip(int64_t n) {
    bool ok = true;
    // Stops at the first pixel that fails.
    for (int64_t i = 0; i < n && ok; ++i) (void)Pixel(ok);
    return ok;
}
