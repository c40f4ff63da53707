// The raw image draws' row loops 64 pixels at a time, with AVX-512 and its
// byte permutes (HasRawRows512() only). DrawRawImage (pixel_kernels.h) runs
// them on such processors; its plain loops do the same work a pixel at a
// time and are the reference the tests hold these to.
#pragma once

#include <cstddef>
#include <cstdint>

// What a row does with each source pixel s over the destination pixel d.
enum class RawRowOp {
    kCopy,         // d = s
    kCopyKeyed,    // d = s unless s is the key colour
    kRemap,        // d = table[s] (256-byte table)
    kRemapKeyed,   // d = table[s] unless s is the key colour
    kMix,          // d = table[s * 256 + d] (65536-byte table)
};

// Whether the processor has what BlitRawRows512 uses (AVX-512 F, BW, VBMI;
// BMI, BMI2, POPCNT).
bool HasRawRows512();

// rows rows of width pixels: row r writes out + r * outPitch from the source
// row at in + r * inRowStep, read forwards, or backwards from that pixel (the
// source pixel of column i is in[-i]) when backwards. The source and the
// destination do not overlap.
void BlitRawRows512(RawRowOp op, uint8_t* out, ptrdiff_t outPitch, const uint8_t* in, ptrdiff_t inRowStep,
                    bool backwards, int32_t width, int32_t rows, const uint8_t* table, uint8_t key);
