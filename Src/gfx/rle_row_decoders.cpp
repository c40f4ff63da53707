/*
 * Entry points of the row decoders. The single-row forms bind a forward or mirrored writer to
 * count pixels and run the shared fast walk. The whole-draw form takes the masked two-row decoder
 * where the processor has masked moves, else the plain row loop. Both loops read the row table in
 * order through NextRleRow.
 */
#include "gfx/rle_row_decoders.h"

void DecodeWizRleRow(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip, int32_t count) {
    ForwardWriter w{dst, dst + count};
    WalkRleRowFast(codes, end, skip, count, w);
}

void DecodeWizRleRowMirrored(uint8_t* dst, const uint8_t* codes, const uint8_t* end, int32_t skip,
                             int32_t count) {
    // The mirrored writer moves down from dst, so its bound lies count pixels below it.
    MirroredWriter w{dst, dst - count};
    WalkRleRowFast(codes, end, skip, count, w);
}

void DecodeWizRleRows(const FlatRows& f, const uint8_t* end) {
    if (HasMaskedMoves())
        DecodeWizRleRowsMasked(f, end);
    else
        DecodeWizRleRowsWalk(f, end);
}

void DecodeWizRleRowsWalk(const FlatRows& f, const uint8_t* end) {
    const uint8_t* p = f.p;
    for (int32_t r = 0; r < f.rows; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(p, end, rowCodes, rowEnd)) return;
        // Empty rows write nothing, but NextRleRow has still moved p past them.
        if (rowCodes != rowEnd) DecodeWizRleRow(f.first + r * f.rowStep, rowCodes, rowEnd, f.skip, f.count);
    }
}

[[gnu::target("avx512f,avx512bw,bmi2")]] void DecodeWizRleRowsMasked(const FlatRows& f, const uint8_t* end) {
    // With nothing to write, no row is read.
    if (f.count <= 0) return;
    const uint8_t* p = f.p;
    // Two rows at a time, their steps taken in turn, so that each row's walk
    // from code to code (a load and the code's size) runs beside the other's.
    for (int32_t r = 0; r < f.rows; r += 2) {
        MaskedRowDecoder a{f.first + r * f.rowStep, nullptr, nullptr, 0};
        if (!NextRleRow(p, end, a.p, a.end)) return;
        bool aOn = a.p != a.end && StartMaskedRow(a, f.skip, f.count);
        MaskedRowDecoder b{nullptr, nullptr, nullptr, 0};
        bool bOn = false, last = r + 1 >= f.rows;
        if (!last) {
            b.d = f.first + (r + 1) * f.rowStep;
            // If the table ends at the second row, the first still finishes and then the draw
            // stops.
            last = !NextRleRow(p, end, b.p, b.end);
            bOn = !last && b.p != b.end && StartMaskedRow(b, f.skip, f.count);
        }
        while (aOn && bOn) {
            aOn = a.Step();
            bOn = b.Step();
        }
        while (aOn) aOn = a.Step();
        while (bOn) bOn = b.Step();
        if (last) return;
    }
}
