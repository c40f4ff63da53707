// What the flat and the turned run-length draws (rle_rows.cpp,
// rle_turned.cpp) share beyond the shared row decoders (whose header brings
// the row decoder through AVX-512 masked moves): the test for a palette map
// that remaps nothing.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gfx/palettes.h"
#include "gfx/rle_row_decoders.h"
#include "gfx/rle_row_walk.h"
#include "gfx/short_moves.h"

// The current palette's own map stands for "no remapping": such a map is
// not taken as a table.
inline bool IsCurrentPaletteMap(const uint8_t* map) {
    return map == GetCurrentPaletteMap();
}
