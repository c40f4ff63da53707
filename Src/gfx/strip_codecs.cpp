/*
 * Decodes compressed image strips and depth-mask strips. A strip's first byte names a method, and
 * MethodRangeFor looks it up in kMethodRanges. Each range pairs a fast decoder, which decodes rows
 * into a buffer with DecodeRows and places them with PutStripRows, with a plain decoder that runs
 * the codec pixel by pixel through a walker (RowOrder, ColumnOrder or BitmapOrder). The codec
 * templates only call At, Next, Fill and Copy on the walker, so one codec can write rows, columns
 * or a bitmap. kTransparent chooses at compile time whether pixels of the transparent colour are
 * skipped. Depth strips use their own run-length format through DecodeMask and a per-row callback.
 */
#include "gfx/strip_codecs.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gfx/strip_internal.h"

using namespace strip_codec;

namespace {

// The tallest band a depth strip is decoded for.
constexpr int kMaxMaskRows = 480;

// n (1..8) bytes of one colour or copied, inside one strip row: a whole row
// is one word store, a part row a few bytes; no library call for so few.
inline void FillSmall(uint8_t* at, uint8_t colour, int n) {
    // For a whole row, the colour is repeated into all 8 bytes of a word by multiplying by one in
    // each byte, so 0x3C gives 0x3C3C3C3C3C3C3C3C. The word is stored with one memcpy, which puts
    // no alignment demand on the destination.
    if (n == kStripWidth) {
        const uint64_t word = uint64_t{colour} * 0x0101010101010101ull;
        std::memcpy(at, &word, sizeof word);
        return;
    }
    for (int i = 0; i < n; ++i) at[i] = colour;
}

inline void CopySmall(uint8_t* at, const uint8_t* src, int n) {
    if (n == kStripWidth) {
        std::memcpy(at, src, kStripWidth);
        return;
    }
    for (int i = 0; i < n; ++i) at[i] = src[i];
}

// Walks the pixels of a strip left to right along each row, rows top to
// bottom.
class RowOrder {
public:
    // The height is ignored: rows lie kStripPitch apart, and only the codec's pixel count stops
    // the walk.
    RowOrder(uint8_t* dst, int) : row_(dst) {}
    uint8_t* At() const { return row_ + x_; }
    void Next() {
        if (++x_ == kStripWidth) {
            x_ = 0;
            row_ += kStripPitch;
        }
    }
    // count pixels of one colour (or only passed over).
    void Fill(int count, uint8_t colour, bool write) {
        while (count > 0) {
            // Each pass stops at the end of the row. From x 5, a count of 10 fills 3 pixels, wraps
            // to the next row and fills 7 more, leaving x at 7.
            const int n = std::min(count, kStripWidth - x_);
            // When write is false the pixels are only passed over, so a transparent run leaves the
            // strip unchanged but still advances the position.
            if (write) FillSmall(row_ + x_, colour, n);
            count -= n;
            x_ += n;
            if (x_ == kStripWidth) {
                x_ = 0;
                row_ += kStripPitch;
            }
        }
    }

    // count pixels copied from src.
    void Copy(const uint8_t* src, int count) {
        while (count > 0) {
            const int n = std::min(count, kStripWidth - x_);
            CopySmall(row_ + x_, src, n);
            src += n;
            count -= n;
            x_ += n;
            if (x_ == kStripWidth) {
                x_ = 0;
                row_ += kStripPitch;
            }
        }
    }

private:
    uint8_t* row_;
    int x_ = 0;
};

// Walks down each of the 8 columns, columns left to right.
class ColumnOrder {
public:
    // The height tells Next when a column ends: after height steps of one pitch each, it goes back
    // to the top of the next column. There is no Copy, so only codecs that never copy, the delta
    // codecs in the table, run through it.
    ColumnOrder(uint8_t* dst, int height) : base_(dst), p_(dst), height_(height) {}
    uint8_t* At() const { return p_; }
    void Next() {
        p_ += kStripPitch;
        if (++y_ == height_) {
            y_ = 0;
            p_ = base_ + ++column_;
        }
    }
    // The fill goes pixel by pixel because column pixels are a pitch apart. Next runs even when
    // nothing is written, so skipped pixels still advance.
    void Fill(int count, uint8_t colour, bool write) {
        for (; count > 0; --count, Next())
            if (write) *p_ = colour;
    }

private:
    uint8_t* base_;
    uint8_t* p_;
    int height_;
    int y_ = 0;
    int column_ = 0;
};

template <bool kTransparent>
inline void Put(uint8_t* at, uint8_t colour, uint8_t transparent) {
    // With kTransparent false the test folds away at compile time and every pixel is written.
    if (!kTransparent || colour != transparent) *at = colour;
}

template <class Order, bool kTransparent>
void ByteRle(Order& out, const StripArgs& a) {
    const uint8_t* src = a.src;
    // The codec counts pixels, not bytes: height rows of kStripWidth each. Every count is clipped
    // to the pixels left, so a long last run cannot write past the strip.
    int left = a.height * kStripWidth;
    while (left > 0) {
        const uint8_t v = NextByte(src, a.end);
        // The code byte holds the count above its low bit, plus one: 0x07 is 4 pixels of the next
        // byte, and 0x06 is 4 literal bytes.
        const int count = std::min((v >> 1) + 1, left);
        left -= count;
        if (v & 1) {
            const uint8_t colour = NextByte(src, a.end);
            out.Fill(count, colour, !kTransparent || colour != a.transparent);
        } else if (!kTransparent && a.end - src >= count) {
            out.Copy(src, count);
            src += count;
        } else {
            for (int i = 0; i < count; ++i, out.Next())
                Put<kTransparent>(out.At(), NextByte(src, a.end), a.transparent);
        }
    }
}

// The codes 0 that follow a pixel keep its colour for as many more pixels:
// a run of zero bits is written at once.
template <class Order, bool kTransparent>
inline void PutUnchanged(Order& out, BitReader& bits, int& left, uint8_t colour, uint8_t transparent) {
    // Each zero bit is one more pixel of the current colour. The run is capped at the pixels left,
    // so bits after the strip's last pixel are not taken as pixels.
    const int zeros = std::min(bits.ZeroBits(), left);
    bits.Take(zeros);
    out.Fill(zeros, colour, !kTransparent || colour != transparent);
    left -= zeros;
}

template <class Order, bool kTransparent>
void Delta(Order& out, const StripArgs& a) {
    // The first data byte is the first pixel's colour; the bit codes start after it.
    uint8_t colour = ByteAt(a.src, a.end);
    BitReader bits(StepPast(a.src, a.end), a.end);
    int delta = 1;
    int left = a.height * kStripWidth;
    Put<kTransparent>(out.At(), colour, a.transparent);
    out.Next();
    --left;
    while (left > 0) {
        bits.RefillForCode();
        // A code with its first bit clear keeps the colour. Otherwise the bit of value 2 in
        // Take(2) decides between loading an n-bit colour and stepping by delta.
        if (!(bits.Peek() & 1)) {
            PutUnchanged<Order, kTransparent>(out, bits, left, colour, a.transparent);
            continue;
        }
        // Take(2) consumes the bit already peeked together with the one after it.
        if (!(bits.Take(2) & 2)) {
            colour = static_cast<uint8_t>(bits.Take(a.n));
            delta = 1;
        } else {
            // delta carries over between pixels, and a set bit reverses it before the step. From
            // colour 10 with delta 1, a step with bit 0 gives 9; a following step with bit 1 sets
            // delta to -1 and gives 10. A new colour resets delta to 1.
            if (bits.Take(1)) delta = -delta;
            colour = static_cast<uint8_t>(colour - delta);
        }
        Put<kTransparent>(out.At(), colour, a.transparent);
        out.Next();
        --left;
    }
}

template <class Order, bool kTransparent>
void Run(Order& out, const StripArgs& a) {
    uint8_t colour = ByteAt(a.src, a.end);
    BitReader bits(StepPast(a.src, a.end), a.end);
    int left = a.height * kStripWidth;
    Put<kTransparent>(out.At(), colour, a.transparent);
    out.Next();
    --left;
    while (left > 0) {
        bits.RefillForCode();
        if (!(bits.Peek() & 1)) {
            PutUnchanged<Order, kTransparent>(out, bits, left, colour, a.transparent);
            continue;
        }
        if (!(bits.Take(2) & 2)) {
            colour = static_cast<uint8_t>(bits.Take(a.n));
        } else {
            // The 3-bit field v either starts a run (kRunEscape) or changes the colour by v - 4: 2
            // gives -2 and 6 gives +2.
            const uint32_t v = bits.Take(3);
            if (v == kRunEscape) {
                // More pixels of the colour at once, then another code.
                const int run = std::min<int>(std::max<uint32_t>(bits.Take(8), 1), left);
                out.Fill(run, colour, !kTransparent || colour != a.transparent);
                left -= run;
                continue;
            }
            colour = static_cast<uint8_t>(colour + v - 4);
        }
        Put<kTransparent>(out.At(), colour, a.transparent);
        out.Next();
        --left;
    }
}

// Steps of the 3-bit field: -4..-1 and +1..+4, never 0.
inline uint8_t Step(uint8_t colour, uint32_t v) {
    // v 0 gives -4, v 3 gives -1, v 4 gives +1 and v 7 gives +4; the sum wraps within the byte.
    return static_cast<uint8_t>(colour + (v < 4 ? static_cast<int>(v) - 4 : static_cast<int>(v) - 3));
}

// Takes the pixel count and colour bits as parameters rather than StripArgs, so the strip codec
// and the bitmap decoder share it.
template <class Order, bool kTransparent>
void StepCodecInto(Order& out, const uint8_t* src, const uint8_t* end, int left, int n, uint8_t transparent) {
    uint8_t colour = ByteAt(src, end);
    BitReader bits(StepPast(src, end), end);
    // The colour byte is read even when there are no pixels, but in that case the walker is never
    // touched.
    if (left <= 0) return;
    Put<kTransparent>(out.At(), colour, transparent);
    out.Next();
    --left;
    while (left > 0) {
        bits.RefillForCode();
        if (!(bits.Peek() & 1)) {
            PutUnchanged<Order, kTransparent>(out, bits, left, colour, transparent);
            continue;
        }
        if (!(bits.Take(2) & 2))
            colour = static_cast<uint8_t>(bits.Take(n));
        else
            colour = Step(colour, bits.Take(3));
        Put<kTransparent>(out.At(), colour, transparent);
        out.Next();
        --left;
    }
}

template <class Order, bool kTransparent>
void StepCodec(Order& out, const StripArgs& a) {
    StepCodecInto<Order, kTransparent>(out, a.src, a.end, a.height * kStripWidth, a.n, a.transparent);
}

// Walks a width x height area of rows pitch bytes apart, rows left to right,
// top to bottom.
class BitmapOrder {
public:
    // Works like RowOrder for any width and pitch, filling with memset because a row can be longer
    // than 8 bytes. There is no Copy, so only codecs without literal copies can use it.
    BitmapOrder(uint8_t* dst, int pitch, int width) : row_(dst), pitch_(pitch), width_(width) {}
    uint8_t* At() const { return row_ + x_; }
    void Next() {
        if (++x_ == width_) {
            x_ = 0;
            row_ += pitch_;
        }
    }
    void Fill(int count, uint8_t colour, bool write) {
        while (count > 0) {
            const int n = std::min(count, width_ - x_);
            if (write) std::memset(row_ + x_, colour, static_cast<size_t>(n));
            count -= n;
            x_ += n;
            if (x_ == width_) {
                x_ = 0;
                row_ += pitch_;
            }
        }
    }

private:
    uint8_t* row_;
    int pitch_;
    int width_;
    int x_ = 0;
};

// Mask run-length: calls put(row, byte) once for each row 0..height - 1.
template <class PutFn>
void DecodeMask(const uint8_t* src, const uint8_t* end, int height, PutFn put) {
    int y = 0;
    while (y < height) {
        if (src >= end) {
            // The data ran out: the remaining rows read zeros.
            for (; y < height; ++y) put(y, 0);
            return;
        }
        const uint8_t v = *src++;
        // The low 7 bits are the row count, clipped to the rows left. With bit 7 set, the one
        // following byte repeats; otherwise count bytes follow, one per row, so 0x83 0xFF gives
        // three rows of 0xFF. A count of 0 produces no row.
        const int count = std::min(v & 127, height - y);
        if (v & 128) {
            const uint8_t b = NextByte(src, end);
            for (int i = 0; i < count; ++i) put(y++, b);
        } else {
            for (int i = 0; i < count; ++i) put(y++, NextByte(src, end));
        }
    }
}

// The codecs as types for the plain decoders.
template <class Order, bool kTransparent>
struct ByteRleCodec {
    static void Decode(Order& out, const StripArgs& a) { ByteRle<Order, kTransparent>(out, a); }
};
template <class Order, bool kTransparent>
struct DeltaCodec {
    static void Decode(Order& out, const StripArgs& a) { Delta<Order, kTransparent>(out, a); }
};
template <class Order, bool kTransparent>
struct RunCodec {
    static void Decode(Order& out, const StripArgs& a) { Run<Order, kTransparent>(out, a); }
};
template <class Order, bool kTransparent>
struct StepCodecType {
    static void Decode(Order& out, const StripArgs& a) { StepCodec<Order, kTransparent>(out, a); }
};

// The plain decoders: each codec straight into the strip, pixel by pixel,
// the same result by the slowest route, kept to check the fast ones against.
template <bool kColumns, bool kTransparent, template <class, bool> class Codec>
void Direct(const StripArgs& a) {
    // kColumns picks the walker type, and the codec is instantiated on that type; RowOrder ignores
    // the height it is given.
    std::conditional_t<kColumns, ColumnOrder, RowOrder> out(a.dst, a.height);
    Codec<decltype(out), kTransparent>::Decode(out, a);
}

template <bool kTransparent>
void RawDirect(const StripArgs& a) {
    // Row by row through the bounds-checked bytes only.
    const uint8_t* src = a.src;
    uint8_t* row = a.dst;
    // Each row takes kStripWidth bytes and rows lie kStripPitch apart. In the transparent variant,
    // bytes equal to kRawTransparentColour are skipped; otherwise Put ignores the colour argument.
    for (int y = 0; y < a.height; ++y, row += kStripPitch)
        for (int x = 0; x < kStripWidth; ++x)
            Put<kTransparent>(row + x, NextByte(src, a.end), kTransparent ? kRawTransparentColour : 0);
}

// The fast decoder of a method group: decoded into rows, then put into the
// strip; taller strips than the buffer takes are drawn by the plain decoder.
template <Family kFamily, Skip kSkip, StripDecoder kPlain>
void Fast(const StripArgs& a) {
    // An empty or negative height draws nothing. Heights above kMaxRows do not fit the row buffer,
    // so the plain decoder draws them.
    if (a.height <= 0) return;
    if (a.height > kMaxRows) {
        kPlain(a);
        return;
    }
    alignas(16) uint8_t buffer[kRowsBufferBytes];
    // DecodeRows fills the buffer according to the family and skip rule, and this one strip's rows
    // go to PutStripRows for a.height rows.
    const StripRows rows = DecodeRows(kFamily, kSkip, a, buffer);
    PutStripRows(a.dst, &rows, 1, a.height);
}

// Each entry maps a method range to its family, skip rule, fast decoder and plain decoder.
// 104..108 and 124..128 reuse the run decoders of 64..68 and 84..88. MethodRangeFor takes the
// first matching entry.
constexpr MethodRange kMethodRanges[] = {
    {1, 1, Family::kRaw, Skip::kNone, DrawStripRaw, RawDirect<false>},
    {149, 149, Family::kRaw, Skip::kColour5, DrawStripRawTransparent5, RawDirect<true>},
    {9, 9, Family::kByteRle, Skip::kNone, DrawStripByteRle, Direct<false, false, ByteRleCodec>},
    {8, 8, Family::kByteRle, Skip::kRoomColour, DrawStripByteRleTransparent,
     Direct<false, true, ByteRleCodec>},
    {14, 18, Family::kDeltaColumns, Skip::kNone, DrawStripDeltaColumns, Direct<true, false, DeltaCodec>},
    {24, 28, Family::kDeltaRows, Skip::kNone, DrawStripDeltaRows, Direct<false, false, DeltaCodec>},
    {34, 38, Family::kDeltaColumns, Skip::kRoomColour, DrawStripDeltaColumnsTransparent,
     Direct<true, true, DeltaCodec>},
    {44, 48, Family::kDeltaRows, Skip::kRoomColour, DrawStripDeltaRowsTransparent,
     Direct<false, true, DeltaCodec>},
    {64, 68, Family::kRun, Skip::kNone, DrawStripRunCodec, Direct<false, false, RunCodec>},
    {84, 88, Family::kRun, Skip::kRoomColour, DrawStripRunCodecTransparent, Direct<false, true, RunCodec>},
    {104, 108, Family::kRun, Skip::kNone, DrawStripRunCodec, Direct<false, false, RunCodec>},
    {124, 128, Family::kRun, Skip::kRoomColour, DrawStripRunCodecTransparent, Direct<false, true, RunCodec>},
    {134, 138, Family::kStep, Skip::kNone, DrawStripStepCodec, Direct<false, false, StepCodecType>},
    {144, 148, Family::kStep, Skip::kRoomColour, DrawStripStepCodecTransparent,
     Direct<false, true, StepCodecType>},
};

}  // namespace

namespace strip_codec {

const MethodRange* MethodRangeFor(int method, int* n) {
    for (const MethodRange& r : kMethodRanges) {
        if (method < r.first || method > r.last) continue;
        // The colour-bit methods end in 4..8 and carry n in their last digit.
        *n = r.first == r.last ? 0 : method - (r.first - 4);
        return &r;
    }
    *n = 0;
    return nullptr;
}

}  // namespace strip_codec

void DrawStripRaw(const StripArgs& a) {
    Fast<Family::kRaw, Skip::kNone, RawDirect<false>>(a);
}
void DrawStripRawTransparent5(const StripArgs& a) {
    Fast<Family::kRaw, Skip::kColour5, RawDirect<true>>(a);
}
void DrawStripByteRle(const StripArgs& a) {
    Fast<Family::kByteRle, Skip::kNone, Direct<false, false, ByteRleCodec>>(a);
}
void DrawStripByteRleTransparent(const StripArgs& a) {
    Fast<Family::kByteRle, Skip::kRoomColour, Direct<false, true, ByteRleCodec>>(a);
}
void DrawStripDeltaColumns(const StripArgs& a) {
    Fast<Family::kDeltaColumns, Skip::kNone, Direct<true, false, DeltaCodec>>(a);
}
void DrawStripDeltaRows(const StripArgs& a) {
    Fast<Family::kDeltaRows, Skip::kNone, Direct<false, false, DeltaCodec>>(a);
}
void DrawStripDeltaColumnsTransparent(const StripArgs& a) {
    Fast<Family::kDeltaColumns, Skip::kRoomColour, Direct<true, true, DeltaCodec>>(a);
}
void DrawStripDeltaRowsTransparent(const StripArgs& a) {
    Fast<Family::kDeltaRows, Skip::kRoomColour, Direct<false, true, DeltaCodec>>(a);
}
void DrawStripRunCodec(const StripArgs& a) {
    Fast<Family::kRun, Skip::kNone, Direct<false, false, RunCodec>>(a);
}
void DrawStripRunCodecTransparent(const StripArgs& a) {
    Fast<Family::kRun, Skip::kRoomColour, Direct<false, true, RunCodec>>(a);
}
void DrawStripStepCodec(const StripArgs& a) {
    Fast<Family::kStep, Skip::kNone, Direct<false, false, StepCodecType>>(a);
}
void DrawStripStepCodecTransparent(const StripArgs& a) {
    Fast<Family::kStep, Skip::kRoomColour, Direct<false, true, StepCodecType>>(a);
}

// Returns the fast decoder, or nullptr for an unknown method, with n set as MethodRangeFor sets
// it.
StripDecoder StripDecoderFor(int method, int* n) {
    const MethodRange* r = MethodRangeFor(method, n);
    return r ? r->decoder : nullptr;
}

// Returns the pixel-by-pixel decoder of the same method, which gives the same result as the fast
// one.
StripDecoder PlainStripDecoderFor(int method, int* n) {
    const MethodRange* r = MethodRangeFor(method, n);
    return r ? r->plain : nullptr;
}

void DecodeStrip(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height, uint8_t transparent) {
    // The first byte names the method; empty input, or a method not in the table, draws nothing.
    if (src >= end) return;
    int n = 0;
    const StripDecoder decoder = StripDecoderFor(*src, &n);
    // Decoding starts after the method byte, using the n derived from that byte.
    if (decoder) decoder(StripArgs{dst, src + 1, end, height, n, transparent});
}

void DecodeBitmapStepCodecPlain(uint8_t* dst, int pitch, int width, int height, const uint8_t* data,
                                const uint8_t* end, int n) {
    // There is no method byte: the data starts with the colour byte, and the caller supplies n.
    // Transparency is off, so every pixel is written.
    if (width <= 0 || height <= 0) return;
    BitmapOrder out(dst, pitch, width);
    StepCodecInto<BitmapOrder, false>(out, data, end, width * height, n, 0);
}

void DecodeDepthStrip(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height) {
    // Each row's byte goes into one column of the mask, kMaskPitch apart. The Or variant below
    // adds bits to what is already there.
    DecodeMask(src, end, height, [dst](int y, uint8_t b) { dst[y * kMaskPitch] = b; });
}

void DecodeDepthStripOr(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height) {
    DecodeMask(src, end, height, [dst](int y, uint8_t b) { dst[y * kMaskPitch] |= b; });
}

void CombineDepthStripWithMask(uint8_t* dst, const uint8_t* zsrc, const uint8_t* zend, const uint8_t* tsrc,
                               const uint8_t* tend, int height) {
    // The mask's strip is decoded into the rows first (a band is at most
    // kMaxMaskRows high), then the plane's strip is merged through it.
    uint8_t t[kMaxMaskRows];
    // Rows beyond kMaxMaskRows, in both the mask and the plane, are left as they were.
    const int rows = std::min(height, kMaxMaskRows);
    DecodeMask(tsrc, tend, rows, [&t](int y, uint8_t b) { t[y] = b; });
    DecodeMask(zsrc, zend, rows, [dst, &t](int y, uint8_t z) {
        uint8_t& old = dst[y * kMaskPitch];
        // Bits set in the mask take the plane's bits, and the others keep the old ones: old 1100,
        // mask 1010 and plane 0110 give 0100 | 0010 = 0110.
        old = static_cast<uint8_t>((old & ~t[y]) | (z & t[y]));
    });
}
