// IFF pictures: a "FORM" of type "ILBM" (bit-planes) or "PBM " (a byte a
// pixel), with "BMHD", "CMAP" and "BODY" chunks.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/raw_picture.h"
#include "Libs/Orbenlib/toolfile.h"

// The picture of an IFF file, or none: the file is missing or no such
// form, its BODY comes before its BMHD or CMAP or is cut short, its size is
// refused, an ILBM has no planes, or memory is short. Nothing made is left allocated on a failure.
RawPicture* TOOLIFF_Load(const char* path);

// Unpacks n bytes of ByteRun1 codes into buffer (none: the bytes are
// consumed and nothing is written): 0-127 take that many plus one literal
// bytes, 129-255 repeat the next byte 257 - code times, 128 does nothing. A
// run or literal longer than what is left is cut at n; literal bytes past n
// are skipped in the file. Answers 1 when the file layer's flags are clear
// afterwards, else 0.
int TOOLIFF_UnpackByteRun1(uint8_t* buffer, int32_t n, TOOLFILE* file);
