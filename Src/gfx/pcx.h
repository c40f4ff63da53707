// Screen capture as a PCX file: version 5, 8 bits a pixel, one plane, each
// row run-length coded by itself, the 256-colour palette at the end.
#pragma once

#include <cstdint>

#include "gfx/pixel_buffers.h"

inline constexpr int kPCXHeaderSize = 128;
inline constexpr int kPCXWriteCacheSize = 2048;
inline constexpr uint8_t kPCXPaletteMarker = 12;
inline constexpr int kPCXPaletteSize = 768;

// Codes one row into out (room for kPCXWriteCacheSize bytes): runs of equal
// bytes, and single bytes of 0xC0 or more, as pieces of at most 63 (a count
// byte 0xC0 | n, then the byte); other single bytes as themselves. Returns
// the coded length. A row whose code runs past the cache is fatal.
int EncodePCXRow(const uint8_t* row, int width, uint8_t* out);

// Writes the bitmap (pitch = width) with the 768-byte palette as a PCX file
// at the Windows-style path. 1, or 0 when the file cannot be created.
int WritePCXFile(const char* path, const BitmapRef& bitmap, const uint8_t* palette);

// Writes what screen 0 shows, 640 x 480 from the visible area's offset, with
// the current palette. Rows below screen 0's band are not in its buffer: they
// are written in the colour a new screen is filled with (the low byte of
// variable 93). Returns WritePCXFile's answer.
int SaveScreenPCX(const char* path);
