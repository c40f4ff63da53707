// The run-length row encoder and the image builder of screen captures.
//
// The encoder keeps a pending group of pixels not yet written and writes it as
// literal chunks (at most 64 pixels) or as runs (at most 64 pixels of a colour,
// 127 of the transparent colour). A stretch of equal pixels becomes a run from
// its third pixel inside literal data, from its second at the start of a
// group; groups hold at most 128 pixels, and a transparent pixel always ends a
// literal group. Both passes of the builder run the same code: with no output
// they only count bytes.
//
// The pending group and the row's byte count are shared scratch state: the
// encoder is not re-entrant.
#pragma once

#include <cstdint>

#include "core/rect.h"

// Writes the first count pixels of the pending group as literal chunks.
// Answers the advanced output (nullptr stays nullptr) and adds every byte to
// the row's byte count.
uint8_t* EmitRleLiterals(uint8_t* out, int32_t count);
// Writes a run of count pixels of colour as run codes.
uint8_t* EmitRleRun(uint8_t* out, int32_t count, uint8_t colour, uint8_t transparent);

// Encodes one row of width pixels (its codes only, no count word) to out, or
// only counts with out = nullptr. Answers the advanced output; the row's byte
// count is then RleRowByteCount(). A row wholly of the transparent colour
// gives no codes.
uint8_t* EncodeWizRleRow(uint8_t* out, const uint8_t* pixels, int32_t width, uint8_t transparent);
int32_t RleRowByteCount();

// Builds glob (type, number) holding an "AWIZ" image of one state from the
// part of an 8-bit bitmap (width = pitch) inside rect (the whole bitmap
// without one): compression 1 as run-length rows with transparent as the
// transparent colour, 0, 2 or 3 as raw rows; with a palette (768 bytes) the
// image gets "RGBS" and an identity "RMAP" of stamp 0. Answers the glob.
// Fatal: "Build wiz incorrect size (%d,%d,%d,%d)" when rect misses the bitmap,
// "Unknown compression type %d", "WIZ size mismatch!".
uint8_t* BuildWizImage(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette,
                       const Rect* rect, int32_t compression, int type, int number, int32_t transparent);

// Writes a block header (ID, big-endian size counting the header) at out;
// answers the payload's start.
uint8_t* PutBlockHeader(uint8_t* out, uint32_t id, uint32_t size);

// Clears the encoder's scratch state (restart and tests).
void ResetRleEncoder();
