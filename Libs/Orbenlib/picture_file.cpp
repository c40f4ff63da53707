/*
 * Chooses a picture loader by the file name's extension and turns the loaded picture into a
 * display surface. LoadPictureFile finds the name after the last slash or backslash, then that
 * name's last dot, and hands the whole path to the IFF, PCX or image-file loader.
 * LoadSurfaceFromFile copies that picture into a surface with 4-byte rows and then frees the
 * picture.
 */
#include "Libs/Orbenlib/picture_file.h"

#include <strings.h>

#include <cstdint>
#include <string_view>

#include "Libs/Orbenlib/iff_loader.h"
#include "Libs/Orbenlib/pcx_loader.h"
#include "Libs/Orbenlib/wiz_image_file.h"

RawPicture* LoadPictureFile(const char* path) {
    const std::string_view whole(path);
    // Only the name after the last separator is searched, so a dot in a directory name is never
    // taken as the extension: "a.dir\pic" has none and loads nothing.
    const size_t nameStart =
        whole.find_last_of("\\/") == std::string_view::npos ? 0 : whole.find_last_of("\\/") + 1;
    const std::string_view name = whole.substr(nameStart);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    const char* extension = path + nameStart + dot;
    if (strcasecmp(extension, ".LBM") == 0) return TOOLIFF_Load(path);
    if (strcasecmp(extension, ".PCX") == 0) return PCXLOADR_Load(path);
    // Image files: state 0, drawn over background colour 255.
    if (strcasecmp(extension, ".WIZ") == 0) return WIZIMAGE_LoadFile(path, 255);
    return nullptr;
}

DisplaySurface* LoadSurfaceFromFile(const char* path, uint8_t flags) {
    RawPicture* picture = LoadPictureFile(path);
    if (!picture) return nullptr;
    DisplaySurface* surface = nullptr;
    if (picture->bitmap && picture->bitmap->width <= INT32_MAX - 3) {
        const int32_t width = picture->bitmap->width;
        // Rows of a multiple of 4 bytes; the loaders' size limit leaves room
        // for the rounding.
        const int32_t rounded = width + (4 - width % 4) % 4;
        surface = GDIBM_CreateSurface(rounded, picture->bitmap->height, flags);
        if (surface) {
            if (rounded != width) RAWBITM_Fill(&surface->pixels, 0);
            RAWBITM_Blit(&surface->pixels, 0, 0, picture->bitmap);
            if (picture->palette) GDIBM_SetPalette(surface, picture->palette->rgb, 1);
        }
    }
    RAWPICT_Free(picture);
    return surface;
}
