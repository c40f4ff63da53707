/*
 * Builds a blank raw image glob in place: it totals the byte size of every block asked for,
 * allocates the glob once, then writes the block headers and fixed contents one after another. The
 * pixel bytes after the WIZD header are left unwritten. GetWizRawBitmap finds those pixels again
 * through the WIZH header.
 */
#include "gfx/wiz_raw.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/palettes.h"
#include "gfx/wiz_image.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"

namespace {

constexpr int64_t kTopHeaderBytes = 8;
constexpr int64_t kDataHeaderBytes = 8;
constexpr uint32_t kSpotBlockSize = 16;

// Answers the address just past the 8-byte header, where the block's contents go, so calls can be
// chained.
uint8_t* PutBlockHeader(uint8_t* p, uint32_t id, uint32_t size) {
    WriteLE32(p, id);
    WriteBigEndianLong(p + 4, size);
    return p + 8;
}

}  // namespace

bool CreateRawWizImage(int32_t image, int32_t width, int32_t height, int32_t parts, int32_t bits,
                       const Point* spot) {
    if (bits != 8) DRISKERROR("Raw image invalid pixel size %d", bits);
    // Taken in 64 bits: 50000 x 50000 is 2.5e9 pixels, beyond int32, and the size test below
    // refuses it when the heap is smaller.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    const int64_t size = kTopHeaderBytes + kWizHeaderBlockSize +
                         ((parts & kRawPartPalette) ? kWizPaletteBlockSize : 0) +
                         ((parts & kRawPartSpot) ? kSpotBlockSize : 0) +
                         ((parts & kRawPartRemap) ? kWizRemapBlockSize : 0) + kDataHeaderBytes + pixels;
    // A negative side gives a negative pixel count and so a small size, but the side test rejects
    // it first; on failure nothing is allocated.
    if (width <= 0 || height <= 0 || size > HeapTotalSize()) {
        SetGlobalVar(kVarFailureFlag, -1);
        return false;
    }
    uint8_t* p = AllocateGlob(kGlobImages, image, static_cast<int32_t>(size));
    SetGlobalVar(kVarFailureFlag, 0);
    p = PutBlockHeader(p, kWizId, static_cast<uint32_t>(size));
    p = PutBlockHeader(p, kWizHeaderId, kWizHeaderBlockSize);
    WriteLE32(p, static_cast<uint32_t>(kWizRaw));
    WriteLE32(p + 4, static_cast<uint32_t>(width));
    WriteLE32(p + 8, static_cast<uint32_t>(height));
    p += 12;
    if (parts & kRawPartPalette) {
        p = PutBlockHeader(p, kWizPaletteId, kWizPaletteBlockSize);
        // The 768 bytes after the header are the current palette's 256 red, green, blue triples.
        std::memcpy(p, GetCurrentPalette(), kWizPaletteBlockSize - 8);
        p += kWizPaletteBlockSize - 8;
    }
    if (parts & kRawPartSpot) {
        p = PutBlockHeader(p, kWizSpotId, kSpotBlockSize);
        WriteLE32(p, static_cast<uint32_t>(spot ? spot->x : 0));
        WriteLE32(p + 4, static_cast<uint32_t>(spot ? spot->y : 0));
        p += 8;
    }
    if (parts & kRawPartRemap) {
        p = PutBlockHeader(p, kWizRemapId, kWizRemapBlockSize);
        // Stamp 0 with an identity map: pixel value i maps to i.
        WriteLE32(p, 0);
        for (int i = 0; i < 256; ++i) p[4 + i] = static_cast<uint8_t>(i);
        p += kWizRemapBlockSize - 8;
    }
    // The WIZD size is its header plus width x height pixels, which end the glob exactly at the
    // size totalled above.
    PutBlockHeader(p, kWizDataId, static_cast<uint32_t>(pixels + kDataHeaderBytes));
    return true;
}

bool GetWizRawBitmap(int32_t image, int32_t state, BitmapRef* bitmap) {
    WizHeader header;
    if (!ReadWizHeader(kGlobImages, image, state, header)) return false;
    if (header.compression != kWizRaw && header.compression != kWizRaw16 && header.compression != kWizRaw32)
        return false;
    uint8_t* pixels = GetWizRawPixels(kGlobImages, image, state);
    if (!pixels) return false;
    *bitmap = {pixels, header.width, header.height};
    return true;
}
