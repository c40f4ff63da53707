/*
 * Encodes costume cel pixels for tests. EncodeAkosPaletteRle splits the indexes into runs of equal
 * values, one or two bytes a run. EncodeRmajmin writes the colour width and first pixel raw, then
 * a BitWriter stream of repeats, steps and new colours.
 */
#include "testkit/cel_encoders.h"

#include "testkit/strip_encoders.h"

namespace testkit {

Bytes EncodeAkosPaletteRle(const std::vector<uint8_t>& indexes, int colourCount) {
    // Example: 32 colours gives bits 3 and field 7. A run of 3 of index 5 is the byte 40|3 = 43. A
    // run of 10 is the escape 40 followed by 10. A run of 300 is 40, 255, then 40, 45.
    const int bits = colourCount == 32 ? 3 : colourCount == 64 ? 2 : 4;
    const int field = (1 << bits) - 1;
    Bytes out;
    for (size_t i = 0; i < indexes.size();) {
        size_t run = 1;
        while (i + run < indexes.size() && indexes[i + run] == indexes[i]) ++run;
        const uint8_t index = static_cast<uint8_t>(indexes[i] << bits);
        for (size_t left = run; left > 0;) {
            if (left <= static_cast<size_t>(field)) {
                out.push_back(static_cast<uint8_t>(index | left));
                left = 0;
            } else {
                const size_t n = left < 255 ? left : 255;
                out.push_back(index);
                out.push_back(static_cast<uint8_t>(n));
                left -= n;
            }
        }
        i += run;
    }
    return out;
}

Bytes EncodeRmajmin(const std::vector<uint8_t>& pixels, int colourBits) {
    Bytes out{static_cast<uint8_t>(colourBits), pixels.empty() ? uint8_t{0} : pixels[0]};
    BitWriter bits;
    uint8_t colour = out[1];
    for (size_t i = 1; i < pixels.size();) {
        size_t same = 0;
        while (i + same < pixels.size() && pixels[i + same] == colour && same < 255) ++same;
        if (same >= 2) {
            bits.Put(3, 2);
            bits.Put(4, 3);
            bits.Put(static_cast<uint32_t>(same), 8);
            i += same;
            continue;
        }
        // The step wraps through int8. From 10 to 7 it is -3, coded 3 then 1. From 250 to 2 it is
        // 8, which is out of range, so it becomes a new colour.
        const int step = static_cast<int8_t>(static_cast<uint8_t>(pixels[i] - colour));
        if (step == 0) {
            bits.Bit(0);
        } else if (step >= -4 && step <= 3) {
            bits.Put(3, 2);
            bits.Put(static_cast<uint32_t>(step + 4), 3);
        } else {
            bits.Put(1, 2);
            bits.Put(pixels[i], colourBits);
        }
        colour = pixels[i];
        ++i;
    }
    const Bytes stream = bits.Finish();
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace testkit
