// Test-only encoders for the costume cel codecs, written from the format
// description: the column run-length code of codec 1 and the row-major bit
// code of codec 16 ("RMAJMIN"). Codec-32 cels are image run-length rows (see
// wiz_builder.h).
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/block_writer.h"

namespace testkit {

// Codec 1: colour indexes in data order (column after column, each from the
// top), coded as one sequence of runs that goes on across column ends. The
// run field of a code byte is 3 bits wide for 32 colours, 2 for 64, else 4;
// the index takes the rest. A run longer than the field holds is written as
// an escape (run field 0, then the length in the next byte, at most 255).
Bytes EncodeAkosPaletteRle(const std::vector<uint8_t>& indexes, int colourCount);

// Codec 16: pixels row after row in data order; colourBits (0..8) is the
// width of a new-colour code. Repeats of two or more pixels are coded as
// repeat counts, small steps (-4..3) as steps, anything else as a new colour.
Bytes EncodeRmajmin(const std::vector<uint8_t>& pixels, int colourBits);

}  // namespace testkit
