// The cel codecs of costumes: the step table that scaling keeps or drops
// rows and columns by, the column run-length code of codec 1 with its
// whole-cel column decoders, and the row-major bit code of codec 16
// ("RMAJMIN"). Readers are bounded by the end of the cel data they are given
// and say when a cel runs past it; what to report is the painter's business.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Step table ----
// T[i] = r(i - 128) for i = 128..255, r(128 - i) - 1 for i = 1..127, T[0] =
// 255, r reversing the 8 bits of its argument. A row or column at step index
// i is kept at scale s when T[i] < s.
const uint8_t* ScaleStepTable();
// How many of the count step indexes from first on (first, first + dir, ...,
// wrapping at 256) are kept at scale.
int64_t CountKeptSteps(int first, int dir, int64_t count, int scale);

// ---- Codec 1: column run-length code through the colour table ----
// Bits of a code byte that give the run length for a colour table of count
// entries: 3 for 32, 2 for 64, 4 for any other count. The colour index is the
// rest of the byte.
int AkosRunBits(int colourCount);

// Whole-cel column decoders (640-byte rows): paint columns columns of height
// rows from dst down each column; after each column the destination moves to
// the top of the next by step (1 or -1). Index 0 leaves the destination as it
// is; index i writes colours[i] (the colour table has 64 entries) or, in the
// shade forms, shade[colours[i] x 256 + existing pixel]. Answer the byte
// after the last code read, or nullptr when the codes run past end.
const uint8_t* DrawColumnRle4(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours);
const uint8_t* DrawColumnRle3(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours);
const uint8_t* DrawColumnRle2(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns, int height,
                              int step, const uint8_t* colours);
const uint8_t* ShadowColumnRle4(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns,
                                int height, int step, const uint8_t* colours, const uint8_t* shade);
const uint8_t* ShadowColumnRle3(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns,
                                int height, int step, const uint8_t* colours, const uint8_t* shade);
const uint8_t* ShadowColumnRle2(uint8_t* dst, const uint8_t* data, const uint8_t* end, int columns,
                                int height, int step, const uint8_t* colours, const uint8_t* shade);

// What a column mask hides of one column: nothing, everything, or the rows
// r whose bytes[r] has bit set.
enum class ColumnCover { kNone, kAll, kSome };
struct ColumnHide {
    ColumnCover cover;
    const uint8_t* bytes;
    uint8_t bit;
};

// The column decode under the decoders above, Bits of run length per code
// byte, with the shade forms' mixing when Shade is set. Before each column
// mask.Column(c) is told its data column and answers what it hides of it;
// hidden pixels are left as they are.
template <int Bits, bool Shade, class Mask>
const uint8_t* DecodeColumnsRle(uint8_t* dst, const uint8_t* p, const uint8_t* end, int columns, int height,
                                int step, const uint8_t* colours, const uint8_t* shade, Mask& mask) {
    constexpr int kRunMask = (1 << Bits) - 1;
    constexpr ptrdiff_t kPitch = 640;
    if (columns <= 0 || height <= 0) return p;
    const ptrdiff_t nextColumn = step - static_cast<ptrdiff_t>(height) * kPitch;
    int column = 0;
    int row = 0;
    ColumnHide hide = mask.Column(0);
    for (;;) {
        if (p >= end) return nullptr;
        const uint8_t code = *p++;
        int run = code & kRunMask;
        if (run == 0) {
            if (p >= end) return nullptr;
            run = *p++;
        }
        const int index = code >> Bits;
        const uint8_t colour = colours[index];
        while (run > 0) {
            const int n = run < height - row ? run : height - row;
            if (index == 0 || hide.cover == ColumnCover::kAll) {
                dst += static_cast<ptrdiff_t>(n) * kPitch;
            } else {
                // The hidden pixels keep their value; written without a
                // branch, as mask rows change too often to predict.
                const bool some = hide.cover == ColumnCover::kSome;
                const uint8_t* hidden = some ? hide.bytes + row : nullptr;
                const uint8_t bit = some ? hide.bit : 0;
                for (int i = 0; i < n; ++i, dst += kPitch) {
                    uint8_t v;
                    if constexpr (Shade)
                        v = shade[colour * 256 + *dst];
                    else
                        v = colour;
                    *dst = some && (hidden[i] & bit) ? *dst : v;
                }
            }
            run -= n;
            row += n;
            if (row == height) {
                if (++column == columns) return p;
                dst += nextColumn;
                row = 0;
                hide = mask.Column(column);
            }
        }
    }
}

// The codec-1 stream pixel by pixel, as one sequence over every column: the
// clipped, masked and scaled painters walk it with this.
class AkosRleReader {
public:
    AkosRleReader(const uint8_t* data, const uint8_t* end, int colourCount);
    // Passes n pixels; false when the codes run out first.
    bool Skip(int64_t n);
    // Hands the next n pixels to f(count, colour index) run piece by run
    // piece; false when the codes run out first.
    template <class F>
    bool Take(int64_t n, F f) {
        while (n > 0) {
            if (run_ == 0 && !Next()) return false;
            const int64_t k = n < run_ ? n : run_;
            f(static_cast<int>(k), index_);
            run_ -= k;
            n -= k;
        }
        return true;
    }

private:
    // Reads codes up to one that gives a run of at least one pixel (a run
    // of length 0, an escape whose next byte is 0, passes no pixel).
    bool Next() {
        while (run_ == 0) {
            if (p_ >= end_) return false;
            const uint8_t code = *p_++;
            run_ = code & ((1 << bits_) - 1);
            if (run_ == 0) {
                if (p_ >= end_) return false;
                run_ = *p_++;
            }
            index_ = code >> bits_;
        }
        return true;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    int bits_;
    int64_t run_ = 0;
    int index_ = 0;
};

// ---- Codec 16: "RMAJMIN" ----
// Byte 0: colour bits k (0..8); byte 1: the first pixel's colour; then a bit
// stream read least significant bit first. Before each further pixel a code
// sets its colour: 0 the same colour; 1,0 then k bits a new colour; 1,1 then
// 3 bits d: d - 4 added to the colour, or with d = 4 a count n of 8 bits for
// which the colour repeats for n more pixels before the next code.
class RmajminReader {
public:
    // false when the cel holds fewer than its two header bytes.
    bool Start(const uint8_t* data, const uint8_t* end);
    // The colour of the next pixel; ok turns false when the stream runs out.
    uint8_t Pixel(bool& ok);
    // Passes n pixels; false when the stream runs out first.
    bool Skip(int64_t n);

private:
    bool Bits(int k, uint32_t& v);
    bool Code();
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t acc_ = 0;
    int have_ = 0;
    int colourBits_ = 0;
    uint8_t colour_ = 0;
    int repeat_ = 0;
    bool first_ = true;
};
