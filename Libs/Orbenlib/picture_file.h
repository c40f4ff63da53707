// Pictures named in the front ends' options files, loaded by extension.
#pragma once

#include "Libs/Orbenlib/raw_picture.h"

// The picture of the file at path (Windows-style), by the extension after
// the last "." of its file name, in any letter case: ".LBM" an IFF picture,
// ".PCX" a PCX picture, ".WIZ" state 0 of an image file over background
// colour 255; none for any other extension or when the loader fails.
RawPicture* LoadPictureFile(const char* path);
