/*
 * Answers script questions about an image state's pixels. Each query reads the WIZH header first
 * and then chooses by compression: run-length states go to the rle_rows decoders over the WIZD
 * codes, raw states to GetWizRawBitmapGlob, which yields a width x height byte bitmap or fails.
 * The histogram also makes a script array in variable 0 and fills it with counts from either path.
 */
#include "gfx/wiz_queries.h"

#include <algorithm>
#include <array>

#include "core/error_report.h"
#include "gfx/pixel_kernels.h"
#include "gfx/rle_rows.h"
#include "gfx/wiz_image.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"

namespace {

constexpr int kHistogramVar = 0;
constexpr int kHistogramColours = 256;

bool IsRawCompression(int32_t compression) {
    return compression == kWizRaw || compression == kWizRaw16 || compression == kWizRaw32;
}

}  // namespace

int32_t GetImageInfoStub(int32_t, int32_t) {
    return 0;
}

int32_t GetWizPixelGlob(int type, int number, int state, int32_t x, int32_t y) {
    const WizHeader h = RequireWizHeader(type, number, state);
    const int32_t transparent = GetGlobalVar(kVarTransparentColour);
    // A point outside the image answers at once, so a missing WIZD is not noticed there.
    if (x < 0 || y < 0 || x >= h.width || y >= h.height) return transparent;
    if (h.compression == kWizRle) {
        const uint8_t* data = GetWizData(type, number, state);
        if (!data) return transparent;
        return RleGetPixel(GetWizRleCodes(data), x, y, h.width, h.height, transparent);
    }
    BitmapRef bitmap;
    // Compressions 2 and 3 are read through the same one-byte-per-pixel bitmap as compression 0.
    if (!IsRawCompression(h.compression) || !GetWizRawBitmapGlob(type, number, state, bitmap))
        return transparent;
    return GetBitmapPixel(bitmap, x, y, transparent);
}

int32_t GetWizPixel(int image, int state, int32_t x, int32_t y) {
    return GetWizPixelGlob(kGlobImages, image, state, x, y);
}

int32_t WizHitTestGlob(int type, int number, int state, int32_t x, int32_t y, int32_t flags) {
    const WizHeader h = RequireWizHeader(type, number, state);
    // Mirrored in 64 bits: a far-off point must stay outside.
    const int64_t px = (flags & kWizFlagMirrorX) ? int64_t{h.width} - 1 - x : x;
    const int64_t py = (flags & kWizFlagMirrorY) ? int64_t{h.height} - 1 - y : y;
    if (px < 0 || py < 0 || px >= h.width || py >= h.height) return 0;
    const uint8_t* data = GetWizData(type, number, state);
    // Unlike GetWizPixelGlob, a missing data block is fatal here, but only for a point inside the
    // image.
    if (!data) DRISKERROR("%s %d missing data block", GlobTypeName(type), number);
    const auto ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
    if (h.compression == kWizRle) return RleHitTest(GetWizRleCodes(data), ix, iy, h.width, h.height);
    BitmapRef bitmap;
    if (!IsRawCompression(h.compression) || !GetWizRawBitmapGlob(type, number, state, bitmap)) return 0;
    // A raw byte hits when it differs from variable 117; with 117 at -1 no byte equals it, so
    // every inside pixel hits.
    return GetBitmapPixel(bitmap, ix, iy, 0) != GetGlobalVar(kVarTransparentColour) ? 1 : 0;
}

int32_t WizHitTest(int image, int state, int32_t x, int32_t y, int32_t flags) {
    return WizHitTestGlob(kGlobImages, image, state, x, y, flags);
}

bool GetWizRawBitmapGlob(int type, int number, int state, BitmapRef& bitmap) {
    WizHeader h;
    if (!ReadWizHeader(type, number, state, h) || !IsRawCompression(h.compression)) return false;
    uint8_t* pixels = GetWizRawPixels(type, number, state);
    if (!pixels) return false;
    bitmap = BitmapRef{pixels, h.width, h.height};
    return true;
}

bool GetWizRawBitmap(int image, int state, BitmapRef& bitmap) {
    return GetWizRawBitmapGlob(kGlobImages, image, state, bitmap);
}

void AccumulateHistogram(int32_t* counts, const BitmapRef& bitmap, const Rect& rect) {
    Rect r;
    SetRectFromSize(r, bitmap.width, bitmap.height);
    // Rect edges are inclusive, so the loops run up to right and bottom; ClipRect answering false
    // means rect misses the bitmap and nothing is counted.
    if (IsRectEmpty(r) || !ClipRect(r, rect)) return;
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        // Rows are exactly width bytes apart; the row offset is widened before multiplying so
        // large bitmaps do not overflow int.
        const uint8_t* row = bitmap.pixels + static_cast<ptrdiff_t>(y) * bitmap.width;
        for (int32_t x = r.left; x <= r.right; ++x) ++counts[row[x]];
    }
}

int32_t GetWizHistogram(int image, int state, const Rect* rect) {
    // With variable 0 cleared first, a DimArray that makes no array leaves the handle test below
    // answering 0.
    SetGlobalVar(kHistogramVar, 0);
    // Making the array may move every glob: the image is fetched after it.
    DimArray(kHistogramVar, kArrayLong, 0, 0, 0, kHistogramColours - 1);
    const int32_t handle = GetGlobalVar(kHistogramVar);
    if (!IsArrayHandle(handle)) return handle;
    const WizHeader h = RequireWizHeader(kGlobImages, image, state);
    Rect r;
    SetRectFromSize(r, h.width, h.height);
    // An empty image or a rect that misses it answers the array without writing any counts.
    if (IsRectEmpty(r) || (rect && !ClipRect(r, *rect))) return handle;

    std::array<int32_t, kHistogramColours> counts{};
    if (h.compression == kWizRle) {
        const uint8_t* data = GetWizData(kGlobImages, image, state);
        if (!data) DRISKERROR("%s %d state %d missing data block", GlobTypeName(kGlobImages), image, state);
        std::array<uint32_t, kHistogramColours> opaque{};
        // RleHistogram counts into unsigned cells; they are copied into the signed array that
        // WriteArrayRun takes.
        RleHistogram(opaque.data(), GetWizRleCodes(data), r);
        std::copy(opaque.begin(), opaque.end(), counts.begin());
    } else if (h.compression == kWizRaw) {
        BitmapRef bitmap;
        if (!GetWizRawBitmap(image, state, bitmap))
            DRISKERROR("%s %d state %d missing data block", GlobTypeName(kGlobImages), image, state);
        AccumulateHistogram(counts.data(), bitmap, r);
    } else {
        // Compressions 2 and 3 come here too; the zero counts are still written to the array
        // below.
        DRISKWARNING("Unable to return histogram for type %d", h.compression);
    }
    WriteArrayRun(kHistogramVar, 0, 0, kHistogramColours, counts.data());
    return GetGlobalVar(kHistogramVar);
}
