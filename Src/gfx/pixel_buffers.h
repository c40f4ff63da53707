// The buffers that the pixel kernels and the image decoders are handed.
#pragma once

#include <cstdint>

// An 8-bit bitmap: pixel address, width and height, rows width bytes apart.
struct BitmapRef {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
};

// Run-length image rows: first byte and one past the last byte of the data.
// Every decoder stops at the end: rows or codes that would run past it end the
// draw there.
struct RleCodes {
    const uint8_t* begin;
    const uint8_t* end;
};
