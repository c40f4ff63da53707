// What the files of the strip codecs share (strip_codecs.cpp: the method
// table and the plain decoders; strip_fast_decoders.cpp: the fast decoders;
// strip_rows.cpp: the decoded rows put into the screen), and nothing else:
// the bit reader, the bounds-checked byte reads, the buffer sizes of the
// fast decoders and a strip's decoded rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/strip_codecs.h"

namespace strip_codec {

inline constexpr int kStripWidth = 8;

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
    // How many of them are counted: read from the data (or past its end).
    int Count() const { return count_; }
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

    // Passes over k (0..63) counted bits.
    void Skip(int k) {
        bits_ >>= k;
        count_ -= k;
    }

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

inline uint8_t ByteAt(const uint8_t* p, const uint8_t* end) {
    return p < end ? *p : 0;
}

// The byte at p, or 0 past the data; p moves on only within the data, so a
// short or empty strip never makes a pointer past its end.
inline uint8_t NextByte(const uint8_t*& p, const uint8_t* end) {
    return p < end ? *p++ : 0;
}

// The data after its first byte (none left when there is no first byte).
inline const uint8_t* StepPast(const uint8_t* p, const uint8_t* end) {
    return p < end ? p + 1 : p;
}

// The run codec's 3-bit field value that starts a run.
inline constexpr uint32_t kRunEscape = 4;

// The tallest band the fast decoders take; taller strips are drawn plain.
inline constexpr int kMaxRows = 480;
// The fast decoders write whole words: up to this many bytes past the
// pixels they are asked for may be written.
inline constexpr int kSlack = 16;
inline constexpr int kStripBytes = kMaxRows * kStripWidth;
// A run codec's run is written whole, even past the strip's end (where
// decoding stops): a run of up to 255 may start at the last pixel, and is
// written 8 bytes and then 16 at a time.
inline constexpr int kRunSlack = 272;
inline constexpr int kRowsBufferBytes = kStripBytes + kRunSlack;

enum class Family : uint8_t { kRaw, kByteRle, kDeltaColumns, kDeltaRows, kRun, kStep };
// Which pixels a method leaves out: none, colour 5, the room's transparent
// colour.
enum class Skip : uint8_t { kNone, kColour5, kRoomColour };

// A strip decoded into rows of 8 bytes, one after another, and the colour
// its method does not write (when skip).
struct StripRows {
    const uint8_t* rows = nullptr;  // nullptr: nothing is drawn
    bool skip = false;
    uint8_t transparent = 0;
};

// The rows of a strip decoded into buffer, and what its method leaves out.
inline StripRows RowsIn(const uint8_t* buffer, Skip skip, uint8_t transparent) {
    return StripRows{buffer, skip != Skip::kNone,
                     skip == Skip::kColour5 ? kRawTransparentColour : transparent};
}

// Decodes a strip of at most kMaxRows rows into rows; buffer holds
// kRowsBufferBytes. A raw strip with all its data is its own rows.
StripRows DecodeRows(Family family, Skip skip, const StripArgs& a, uint8_t* buffer);

// The strips decoded side by side at most: neighbours of one family are
// decoded in fours where that family's streams all fit in registers, else
// in pairs.
inline constexpr int kStreamsTogether = 4;

// kStreamsTogether for the families whose four streams fit in registers,
// else 2.
int StreamsTogetherOf(Family family);

// Two strips, or four of a family that takes four, of one byte run-length
// or bit-stream family and height decoded side by side into their buffers;
// false for raw strips.
bool DecodeRowsTogether(Family family, int count, const StripArgs* const* args, uint8_t* const* buffers);

// The rows of count strips side by side into dst, strip k at dst + 8k: row
// by row, the pixels a strip does not write left as they are.
void PutStripRows(uint8_t* dst, const StripRows* strips, int count, int height);

// A range of method bytes: the family its strips are decoded by, the colour
// it leaves out, its decoder and its plain decoder.
struct MethodRange {
    int first, last;
    Family family;
    Skip skip;
    StripDecoder decoder;
    StripDecoder plain;
};

// The range that holds a method byte, with the colour bits n of a
// bit-stream method (0 for the others); nullptr and n = 0 for a method that
// draws nothing.
const MethodRange* MethodRangeFor(int method, int* n);

}  // namespace strip_codec
