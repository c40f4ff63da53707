// Pictures named in the front ends' options files, loaded by extension.
#pragma once

#include <cstdint>

#include "Libs/Orbenlib/display_surface.h"
#include "Libs/Orbenlib/raw_picture.h"

// The picture of the file at path (Windows-style), by the extension after
// the last "." of its file name, in any letter case: ".LBM" an IFF picture,
// ".PCX" a PCX picture, ".WIZ" state 0 of an image file over background
// colour 255; none for any other extension or when the loader fails.
RawPicture* LoadPictureFile(const char* path);

// The picture of the file at path in a new display surface (each palette
// entry given flags) whose width is the picture's rounded up to a multiple
// of 4, the columns beyond the picture 0, with the picture's palette set and
// applied where it has one; none when the picture or the surface cannot be
// made. The picture itself is freed in every case.
DisplaySurface* LoadSurfaceFromFile(const char* path, uint8_t flags);
