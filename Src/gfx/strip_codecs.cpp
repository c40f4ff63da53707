#include "gfx/strip_codecs.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

constexpr int kStripWidth = 8;
// The tallest band a depth strip is decoded for.
constexpr int kMaxMaskRows = 480;

// Bits of the stream, least significant bit first, byte after byte; past the
// end of the data every bit is 0. Refill() tops the buffer up to at least 49
// bits, enough for any one code.
class BitReader {
public:
    static constexpr int kLongestCode = 13;

    BitReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

    void Refill() {
        if (end_ - p_ >= 8) {
            uint64_t word;
            std::memcpy(&word, p_, sizeof word);
            bits_ |= word << count_;
            p_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 48) {
            const uint64_t byte = p_ < end_ ? *p_++ : 0;
            bits_ |= byte << count_;
            count_ += 8;
        }
    }
    // Enough bits for the longest code (2 + 3 + 8), topped up only when low.
    void RefillForCode() {
        if (count_ < kLongestCode) Refill();
    }
    // The next bits without taking them.
    uint64_t Peek() const { return bits_; }
    // k (1..13) bits, the first read the lowest; after a Refill.
    uint32_t Take(int k) {
        const uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t{1} << k) - 1));
        bits_ >>= k;
        count_ -= k;
        return v;
    }
    // The zero bits before the next 1, at most the bits the buffer counts
    // (the bits above them are the next bytes' already, not yet counted);
    // past the end of the data they do not end.
    int ZeroBits() const { return std::min(bits_ == 0 ? 64 : __builtin_ctzll(bits_), count_); }

    uint32_t Bit() { return Read(1); }
    uint32_t Read(int k) {
        if (count_ < k) Refill();
        return Take(k);
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t bits_ = 0;
    int count_ = 0;
};

// n (1..8) bytes of one colour or copied, inside one strip row: a whole row
// is one word store, a part row a few bytes; no library call for so few.
inline void FillSmall(uint8_t* at, uint8_t colour, int n) {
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
            const int n = std::min(count, kStripWidth - x_);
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
    ColumnOrder(uint8_t* dst, int height) : base_(dst), p_(dst), height_(height) {}
    uint8_t* At() const { return p_; }
    void Next() {
        p_ += kStripPitch;
        if (++y_ == height_) {
            y_ = 0;
            p_ = base_ + ++column_;
        }
    }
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

// The pixels of a strip one after another in a buffer of their own, in the
// order the codec gives them. Every pixel is written, the transparent colour
// too: it is left out when the buffer goes to the strip (ToStrip). A fill
// stores whole words and may write up to 7 bytes past its pixels, which the
// buffer has room for and which later pixels overwrite.
class LinearOrder {
public:
    static constexpr int kMaxRows = 480;
    static constexpr int kBytes = kMaxRows * kStripWidth + kStripWidth;

    explicit LinearOrder(uint8_t* buffer) : p_(buffer) {}
    uint8_t* At() const { return p_; }
    void Next() { ++p_; }
    void Fill(int count, uint8_t colour, bool) {
        const uint64_t word = uint64_t{colour} * 0x0101010101010101ull;
        for (int i = 0; i < count; i += kStripWidth) std::memcpy(p_ + i, &word, sizeof word);
        p_ += count;
    }
    void Copy(const uint8_t* src, int count) {
        std::memcpy(p_, src, static_cast<size_t>(count));
        p_ += count;
    }

private:
    uint8_t* p_;
};

template <bool kTransparent>
inline void Put(uint8_t* at, uint8_t colour, uint8_t transparent) {
    if (!kTransparent || colour != transparent) *at = colour;
}

uint8_t ByteAt(const uint8_t* p, const uint8_t* end) {
    return p < end ? *p : 0;
}

// One row of 8 pixels from src over the 8 at row, pixels of colour
// transparent left as they are: the bytes equal to it are found in the word
// at once and the old bytes kept there.
inline void PutRowSkipping(uint8_t* row, const uint8_t* src, uint8_t transparent) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, row, sizeof d);
    const uint64_t x = s ^ (kOnes * transparent);
    // High bit of each byte set where that byte of x is 0, exactly.
    const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    const uint64_t keep = (zero >> 7) * 0xFF;
    const uint64_t out = (s & ~keep) | (d & keep);
    std::memcpy(row, &out, sizeof out);
}

template <bool kTransparent>
void Raw(const StripArgs& a, uint8_t transparent) {
    const uint8_t* src = a.src;
    uint8_t* row = a.dst;
    if (!kTransparent && a.end - src >= int64_t{kStripWidth} * a.height) {
        for (int y = 0; y < a.height; ++y, row += kStripPitch, src += kStripWidth)
            std::memcpy(row, src, kStripWidth);
        return;
    }
    for (int y = 0; y < a.height; ++y, row += kStripPitch) {
        if (a.end - src >= kStripWidth) {
            if (kTransparent)
                PutRowSkipping(row, src, transparent);
            else
                std::memcpy(row, src, kStripWidth);
            src += kStripWidth;
            continue;
        }
        for (int x = 0; x < kStripWidth; ++x, ++src)
            Put<kTransparent>(row + x, ByteAt(src, a.end), transparent);
    }
}

template <class Order, bool kTransparent>
void ByteRle(Order& out, const StripArgs& a) {
    const uint8_t* src = a.src;
    int left = a.height * kStripWidth;
    while (left > 0) {
        const uint8_t v = ByteAt(src++, a.end);
        const int count = std::min((v >> 1) + 1, left);
        left -= count;
        if (v & 1) {
            const uint8_t colour = ByteAt(src++, a.end);
            out.Fill(count, colour, !kTransparent || colour != a.transparent);
        } else if (!kTransparent && a.end - src >= count) {
            out.Copy(src, count);
            src += count;
        } else {
            for (int i = 0; i < count; ++i, out.Next())
                Put<kTransparent>(out.At(), ByteAt(src++, a.end), a.transparent);
        }
    }
}

// The codes 0 that follow a pixel keep its colour for as many more pixels:
// a run of zero bits is written at once.
template <class Order, bool kTransparent>
inline void PutUnchanged(Order& out, BitReader& bits, int& left, uint8_t colour, uint8_t transparent) {
    const int zeros = std::min(bits.ZeroBits(), left);
    bits.Take(zeros);
    out.Fill(zeros, colour, !kTransparent || colour != transparent);
    left -= zeros;
}

template <class Order, bool kTransparent>
void Delta(Order& out, const StripArgs& a) {
    uint8_t colour = ByteAt(a.src, a.end);
    BitReader bits(a.src + 1, a.end);
    int delta = 1;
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
            delta = 1;
        } else {
            if (bits.Take(1)) delta = -delta;
            colour = static_cast<uint8_t>(colour - delta);
        }
        Put<kTransparent>(out.At(), colour, a.transparent);
        out.Next();
        --left;
    }
}

constexpr uint32_t kRunEscape = 4;

template <class Order, bool kTransparent>
void Run(Order& out, const StripArgs& a) {
    uint8_t colour = ByteAt(a.src, a.end);
    BitReader bits(a.src + 1, a.end);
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
    return static_cast<uint8_t>(colour + (v < 4 ? static_cast<int>(v) - 4 : static_cast<int>(v) - 3));
}

template <class Order, bool kTransparent>
void StepCodecInto(Order& out, const uint8_t* src, const uint8_t* end, int left, int n, uint8_t transparent) {
    uint8_t colour = ByteAt(src, end);
    BitReader bits(src + 1, end);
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
        const int count = std::min(v & 127, height - y);
        if (v & 128) {
            const uint8_t b = ByteAt(src++, end);
            for (int i = 0; i < count; ++i) put(y++, b);
        } else {
            for (int i = 0; i < count; ++i) put(y++, ByteAt(src++, end));
        }
    }
}

// 8 x 8 bytes turned round: byte j of a[c] becomes byte c of a[j]. Blocks
// of 4, then 2, then 1 swap places across the diagonal.
inline void Transpose8x8(uint64_t a[8]) {
    for (int r = 0; r < 4; ++r) {
        const uint64_t t = ((a[r] >> 32) ^ a[r + 4]) & 0x00000000FFFFFFFFull;
        a[r] ^= t << 32;
        a[r + 4] ^= t;
    }
    for (int r : {0, 1, 4, 5}) {
        const uint64_t t = ((a[r] >> 16) ^ a[r + 2]) & 0x0000FFFF0000FFFFull;
        a[r] ^= t << 16;
        a[r + 2] ^= t;
    }
    for (int r = 0; r < 8; r += 2) {
        const uint64_t t = ((a[r] >> 8) ^ a[r + 1]) & 0x00FF00FF00FF00FFull;
        a[r] ^= t << 8;
        a[r + 1] ^= t;
    }
}

// One row of 8 decoded pixels into the strip, the transparent colour left
// out where the method has one.
template <bool kTransparent>
inline void PutRow(uint8_t* row, const uint8_t* pixels, uint8_t transparent) {
    if (kTransparent)
        PutRowSkipping(row, pixels, transparent);
    else
        std::memcpy(row, pixels, kStripWidth);
}

// A strip decoded into a LinearOrder buffer first, then written to its 8
// columns a row at a time; with kTransparent the pixels of the room's
// transparent colour are not written. With kColumns the buffer holds the
// strip column after column, turned into rows 8 at a time. Strips taller
// than the buffer go straight to the strip.
template <bool kColumns, bool kTransparent, template <class, bool> class Codec>
void Buffered(const StripArgs& a) {
    using Plain = std::conditional_t<kColumns, ColumnOrder, RowOrder>;
    if (a.height > LinearOrder::kMaxRows) {
        Plain out(a.dst, a.height);
        Codec<Plain, kTransparent>::Decode(out, a);
        return;
    }
    alignas(8) uint8_t buffer[LinearOrder::kBytes];
    LinearOrder out(buffer);
    Codec<LinearOrder, false>::Decode(out, a);
    const int h = a.height;
    uint8_t* row = a.dst;
    int y = 0;
    if constexpr (kColumns) {
        for (; y + 8 <= h; y += 8) {
            uint64_t block[8];
            for (int c = 0; c < kStripWidth; ++c) std::memcpy(&block[c], buffer + c * h + y, sizeof block[c]);
            Transpose8x8(block);
            for (int j = 0; j < 8; ++j, row += kStripPitch)
                PutRow<kTransparent>(row, reinterpret_cast<const uint8_t*>(&block[j]), a.transparent);
        }
    }
    for (; y < h; ++y, row += kStripPitch) {
        uint8_t gathered[kStripWidth];
        const uint8_t* pixels = buffer + y * kStripWidth;
        if constexpr (kColumns) {
            for (int c = 0; c < kStripWidth; ++c) gathered[c] = buffer[c * h + y];
            pixels = gathered;
        }
        PutRow<kTransparent>(row, pixels, a.transparent);
    }
}

// The codecs as types for Buffered.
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

// The same codecs straight into the strip, pixel by pixel: the plain form
// that the buffered one is checked against.
template <bool kColumns, bool kTransparent, template <class, bool> class Codec>
void Direct(const StripArgs& a) {
    std::conditional_t<kColumns, ColumnOrder, RowOrder> out(a.dst, a.height);
    Codec<decltype(out), kTransparent>::Decode(out, a);
}

template <bool kTransparent>
void RawDirect(const StripArgs& a) {
    // Row by row through the bounds-checked bytes only.
    const uint8_t* src = a.src;
    uint8_t* row = a.dst;
    for (int y = 0; y < a.height; ++y, row += kStripPitch)
        for (int x = 0; x < kStripWidth; ++x, ++src)
            Put<kTransparent>(row + x, ByteAt(src, a.end), kTransparent ? kRawTransparentColour : 0);
}

struct MethodRange {
    int first, last;
    StripDecoder decoder;
    StripDecoder plain;
};

constexpr MethodRange kMethodRanges[] = {
    {1, 1, DrawStripRaw, RawDirect<false>},
    {149, 149, DrawStripRawTransparent5, RawDirect<true>},
    {9, 9, DrawStripByteRle, Direct<false, false, ByteRleCodec>},
    {8, 8, DrawStripByteRleTransparent, Direct<false, true, ByteRleCodec>},
    {14, 18, DrawStripDeltaColumns, Direct<true, false, DeltaCodec>},
    {24, 28, DrawStripDeltaRows, Direct<false, false, DeltaCodec>},
    {34, 38, DrawStripDeltaColumnsTransparent, Direct<true, true, DeltaCodec>},
    {44, 48, DrawStripDeltaRowsTransparent, Direct<false, true, DeltaCodec>},
    {64, 68, DrawStripRunCodec, Direct<false, false, RunCodec>},
    {84, 88, DrawStripRunCodecTransparent, Direct<false, true, RunCodec>},
    {104, 108, DrawStripRunCodec, Direct<false, false, RunCodec>},
    {124, 128, DrawStripRunCodecTransparent, Direct<false, true, RunCodec>},
    {134, 138, DrawStripStepCodec, Direct<false, false, StepCodecType>},
    {144, 148, DrawStripStepCodecTransparent, Direct<false, true, StepCodecType>},
};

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

}  // namespace

void DrawStripRaw(const StripArgs& a) {
    Raw<false>(a, 0);
}
void DrawStripRawTransparent5(const StripArgs& a) {
    Raw<true>(a, kRawTransparentColour);
}
void DrawStripByteRle(const StripArgs& a) {
    Buffered<false, false, ByteRleCodec>(a);
}
void DrawStripByteRleTransparent(const StripArgs& a) {
    Buffered<false, true, ByteRleCodec>(a);
}
void DrawStripDeltaColumns(const StripArgs& a) {
    Buffered<true, false, DeltaCodec>(a);
}
void DrawStripDeltaRows(const StripArgs& a) {
    Buffered<false, false, DeltaCodec>(a);
}
void DrawStripDeltaColumnsTransparent(const StripArgs& a) {
    Buffered<true, true, DeltaCodec>(a);
}
void DrawStripDeltaRowsTransparent(const StripArgs& a) {
    Buffered<false, true, DeltaCodec>(a);
}
void DrawStripRunCodec(const StripArgs& a) {
    Buffered<false, false, RunCodec>(a);
}
void DrawStripRunCodecTransparent(const StripArgs& a) {
    Buffered<false, true, RunCodec>(a);
}
void DrawStripStepCodec(const StripArgs& a) {
    Buffered<false, false, StepCodecType>(a);
}
void DrawStripStepCodecTransparent(const StripArgs& a) {
    Buffered<false, true, StepCodecType>(a);
}

StripDecoder StripDecoderFor(int method, int* n) {
    const MethodRange* r = MethodRangeFor(method, n);
    return r ? r->decoder : nullptr;
}

StripDecoder PlainStripDecoderFor(int method, int* n) {
    const MethodRange* r = MethodRangeFor(method, n);
    return r ? r->plain : nullptr;
}

void DecodeStrip(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height, uint8_t transparent) {
    if (src >= end) return;
    int n = 0;
    const StripDecoder decoder = StripDecoderFor(*src, &n);
    if (decoder) decoder(StripArgs{dst, src + 1, end, height, n, transparent});
}

void DrawRawStripsTogether(uint8_t* dst, const uint8_t* const* srcs, int count, int height) {
    for (int y = 0; y < height; ++y, dst += kStripPitch)
        for (int k = 0; k < count; ++k)
            std::memcpy(dst + k * kStripWidth, srcs[k] + y * kStripWidth, kStripWidth);
}

void DecodeBitmapStepCodec(uint8_t* dst, int pitch, int width, int height, const uint8_t* data,
                           const uint8_t* end, int n, uint8_t) {
    if (width <= 0 || height <= 0) return;
    BitmapOrder out(dst, pitch, width);
    StepCodecInto<BitmapOrder, false>(out, data, end, width * height, n, 0);
}

void DecodeDepthStrip(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height) {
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
    const int rows = std::min(height, kMaxMaskRows);
    DecodeMask(tsrc, tend, rows, [&t](int y, uint8_t b) { t[y] = b; });
    DecodeMask(zsrc, zend, rows, [dst, &t](int y, uint8_t z) {
        uint8_t& old = dst[y * kMaskPitch];
        old = static_cast<uint8_t>((old & ~t[y]) | (z & t[y]));
    });
}
