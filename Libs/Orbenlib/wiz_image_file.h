// Image files of the interpreter's image format (".WIZ"), read whole, and
// their states drawn into RawBitmaps: plain (compression 0), run-length
// (compression 1) and composite (compression 4) states.
//
// A file holds one top-level block: a "MULT" whose states are found through
// its WRAP's OFFS table with its DEFA as the fallback, or any other block
// whose children are the parts of state 0. A state's parts: "WIZH" (u32
// compression, width, height, little-endian), "RGBS" (768 bytes of palette),
// "WIZD" (the pixels, rows or composite list). A composite's sub-images are
// the states of the "MULT" inside a "NEST" child of the top-level block.
//
// Every read stays inside the file image: a broken part draws nothing or
// part of the picture, and composites nest at most WIZIMAGE_MAX_NESTING deep
// (deeper entries draw nothing), so that one that names itself ends. The
// work of one load or draw is bounded too (blocks looked at and entries read
// a fixed multiple of the file's size, pixels written of the target's), so
// that a composite naming many sub-pictures at each level, which would cost
// their number to the power of the depth, stops: the load is refused and the
// draw ends where the bound was reached.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/raw_bitmap.h"
#include "Libs/Orbenlib/raw_picture.h"
#include "Libs/Orbenlib/toolrect.h"
#include "Libs/Orbenlib/wiz_rle.h"

// A whole .WIZ file in memory, or the MULT block of a composite's
// sub-images (then data is that block and size its size).
struct WizImageFile {
    int32_t size;
    uint8_t* data;
};

inline constexpr int WIZIMAGE_MAX_NESTING = 16;

// The picture of state 0 of the .WIZ file at path, its bitmap first filled
// with the background colour; none when the file does not open, is 2 GB or
// more, or memory is short, or as by WIZIMAGE_GetPicture.
RawPicture* WIZIMAGE_LoadFile(const char* path, uint8_t background);
// The picture of one state: its RGBS palette (the default palette when it
// has none), a bitmap of its WIZH size filled with the background colour
// and the state drawn at (0, 0). None without WIZH, when the size is refused
// (width or height 0 or 2^31 or more, or a product past the bitmap limit)
// or when memory is short, or when its drawing passed the work bound.
RawPicture* WIZIMAGE_GetPicture(const WizImageFile* file, int32_t state, uint8_t background);
// Draws one state with its top-left at (x, y): the part of it inside source
// when one is given. Run-length and composite states are cut to clip and the
// target, plain ones to the target only. value is the condition value of a
// composite's entries. Nothing is drawn without WIZH and WIZD, for a refused
// size, or for a compression other than 0, 1 and 4. False when the drawing
// stopped at the work bound (part of the state may then be drawn).
bool WIZIMAGE_DrawState(RawBitmap* target, const WizImageFile* file, int32_t x, int32_t y, int32_t state,
                        const TOOLRECT* clip, uint32_t flags, const TOOLRECT* source, uint32_t value);
// Draws the entries of a composite state whose WIZD block is wizd and whose
// size is width x height, at (x, y), each under its condition against value.
// False when the drawing stopped at the work bound.
bool WIZIMAGE_DrawComposite(RawBitmap* target, const WizImageFile* file, const uint8_t* wizd, int32_t x,
                            int32_t y, const TOOLRECT* stateRect, const TOOLRECT* clip, uint32_t flags,
                            uint32_t value, int32_t width, int32_t height);
