// Strip codecs: the methods by which a room or object picture stores each
// 8-pixel-wide strip, and the run-length code of the depth planes.
//
// Every decoder writes one strip of height rows into dst (rows of
// kStripPitch bytes, 8 pixels used per row) from the data at src, the byte
// after the method byte, up to end, the end of the block that holds the
// strip. Data that runs out reads as zeros: a decoder never reads at or past
// end and never writes outside its 8 columns and height rows.
#pragma once

#include <cstdint>

inline constexpr int kStripPitch = 640;
inline constexpr int kMaskPitch = 80;

// Colour bits n of a bit-stream method and the value mask 2^n - 1.
inline constexpr uint8_t kBitMasks[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// Pixels of this colour are not written by method 149.
inline constexpr uint8_t kRawTransparentColour = 5;

struct StripArgs {
    uint8_t* dst;
    const uint8_t* src;
    const uint8_t* end;
    int height;
    int n;                // colour bits of the bit-stream methods
    uint8_t transparent;  // the room's transparent colour
};

using StripDecoder = void (*)(const StripArgs& a);

void DrawStripRaw(const StripArgs& a);                      // 1
void DrawStripRawTransparent5(const StripArgs& a);          // 149
void DrawStripByteRle(const StripArgs& a);                  // 9
void DrawStripByteRleTransparent(const StripArgs& a);       // 8
void DrawStripDeltaColumns(const StripArgs& a);             // 14..18
void DrawStripDeltaRows(const StripArgs& a);                // 24..28
void DrawStripDeltaColumnsTransparent(const StripArgs& a);  // 34..38
void DrawStripDeltaRowsTransparent(const StripArgs& a);     // 44..48
void DrawStripRunCodec(const StripArgs& a);                 // 64..68, 104..108
void DrawStripRunCodecTransparent(const StripArgs& a);      // 84..88, 124..128
void DrawStripStepCodec(const StripArgs& a);                // 134..138
void DrawStripStepCodecTransparent(const StripArgs& a);     // 144..148

// The decoder of a method byte and its colour bits; nullptr for a method
// that draws nothing.
StripDecoder StripDecoderFor(int method, int* n);
// The same method's plain decoder: pixel by pixel straight into the strip,
// the same result by the slowest route; kept to check the fast one against.
StripDecoder PlainStripDecoderFor(int method, int* n);

// Decodes a strip by its method byte (the first byte at src); an unknown
// method draws nothing.
void DecodeStrip(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height, uint8_t transparent);

// A strip's bytes in its block: from its first byte (a picture strip's
// method byte) up to the block's end.
struct StripData {
    const uint8_t* src;
    const uint8_t* end;
};

// Up to kStripGroup strips of any methods drawn side by side into dst (strip
// k at dst + 8k): each decoded on its own, then all written a row at a time,
// whole cache lines instead of 8 bytes of each. The same bytes as
// DecodeStrip on each strip.
inline constexpr int kStripGroup = 8;
void DrawStripsTogether(uint8_t* dst, const StripData* strips, int count, int height, uint8_t transparent);

// A whole-room step-coded bitmap: rows left to right, top to bottom, width x
// height pixels into dst (rows of pitch bytes); data's first byte is the
// starting colour. Transparency is not applied.
void DecodeBitmapStepCodec(uint8_t* dst, int pitch, int width, int height, const uint8_t* data,
                           const uint8_t* end, int n, uint8_t mask);
// The same, pixel by pixel: the plain form the fast one is checked against.
void DecodeBitmapStepCodecPlain(uint8_t* dst, int pitch, int width, int height, const uint8_t* data,
                                const uint8_t* end, int n);

// Depth-plane strips: height bytes, one per row (rows kMaskPitch apart),
// from mask run-length data. Replace, OR, and the combine through a "TMSK"
// strip: each byte becomes (old & ~t) | (z & t).
void DecodeDepthStrip(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height);
void DecodeDepthStripOr(uint8_t* dst, const uint8_t* src, const uint8_t* end, int height);
void CombineDepthStripWithMask(uint8_t* dst, const uint8_t* zsrc, const uint8_t* zend, const uint8_t* tsrc,
                               const uint8_t* tend, int height);
