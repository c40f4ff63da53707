// PCX pictures of 8 bits a pixel in one plane, with the 256-colour palette
// in the file's last 768 bytes.
#pragma once

#include "Libs/Orbenlib/raw_picture.h"

// The picture of a PCX file, or none: the file is missing, short or not an
// 8-bit one-plane PCX, its size is refused, memory is short, or its rows do
// not end before the palette. Nothing made is left allocated on a failure.
RawPicture* PCXLOADR_Load(const char* path);
