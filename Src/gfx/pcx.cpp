/*
 * Writes screen captures as PCX files. WritePCXFile builds the 128-byte header from the bitmap's
 * size and the first 16 palette colours, codes each row by itself through EncodePCXRow into a
 * fixed stack cache, and then appends the marker byte and the full 768-byte palette. SaveScreenPCX
 * first copies screen 0's visible 640 x 480 into a temporary picture, so rows the screen buffer
 * lacks keep the fill colour, and then hands that picture to WritePCXFile.
 */
#include "gfx/pcx.h"

#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "system/file_handles.h"

namespace {

// A count byte keeps its count in the low six bits, so one piece covers at most 63 pixels.
constexpr int kMaxPiece = 63;
// The two top bits mark a count byte, so a lone pixel of 0xC0 or more must go out as a piece of
// one, or it would be read as a count.
constexpr uint8_t kCountBits = 0xC0;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// The header's palette field holds colours 0..15.
constexpr int kHeaderPaletteBytes = 48;

// Low byte first: 639 is stored as 0x7F, 0x02.
void PutWord(uint8_t* p, int value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void BuildHeader(uint8_t* h, int width, int height, const uint8_t* palette) {
    std::memset(h, 0, kPCXHeaderSize);
    h[0] = 10;  // manufacturer
    h[1] = 5;   // version
    h[2] = 1;   // run-length coded
    h[3] = 8;   // bits a pixel
    PutWord(h + 8, width - 1);
    PutWord(h + 10, height - 1);
    // The resolution fields hold the size.
    PutWord(h + 12, width);
    PutWord(h + 14, height);
    std::memcpy(h + 16, palette, kHeaderPaletteBytes);
    h[65] = 1;  // planes
    PutWord(h + 66, width);
}

void PutCacheByte(uint8_t* out, int& pos, uint8_t value) {
    // A row of 1100 distinct bytes of 0xC0 or more codes to 2200 bytes and so ends here.
    if (pos >= kPCXWriteCacheSize) DRISKERROR("PCX save write cache overflow size %d", kPCXWriteCacheSize);
    out[pos++] = value;
}

}  // namespace

int EncodePCXRow(const uint8_t* row, int width, uint8_t* out) {
    int pos = 0;
    int x = 0;
    while (x < width) {
        const uint8_t value = row[x];
        int run = 1;
        while (x + run < width && row[x + run] == value) ++run;
        x += run;
        // A run of 130 pixels of colour 5 becomes pieces of 63, 63 and 4: 0xFF 5 0xFF 5 0xC4 5.
        if (run == 1 && value < kCountBits) {
            PutCacheByte(out, pos, value);
            continue;
        }
        while (run > 0) {
            const int piece = run < kMaxPiece ? run : kMaxPiece;
            PutCacheByte(out, pos, static_cast<uint8_t>(kCountBits | piece));
            PutCacheByte(out, pos, value);
            run -= piece;
        }
    }
    return pos;
}

int WritePCXFile(const char* path, const BitmapRef& bitmap, const uint8_t* palette) {
    const int slot = PF_Open(path, "wb", 0);
    if (slot == kNoFile) return 0;
    uint8_t header[kPCXHeaderSize];
    BuildHeader(header, bitmap.width, bitmap.height, palette);
    PF_Write(slot, header, kPCXHeaderSize);
    uint8_t cache[kPCXWriteCacheSize];
    for (int y = 0; y < bitmap.height; ++y) {
        const int length =
            EncodePCXRow(bitmap.pixels + static_cast<size_t>(y) * bitmap.width, bitmap.width, cache);
        PF_Write(slot, cache, length);
    }
    PF_WriteByte(slot, kPCXPaletteMarker);
    PF_Write(slot, palette, kPCXPaletteSize);
    PF_Close(slot);
    return 1;
}

int SaveScreenPCX(const char* path) {
    const uint8_t* pixels = ScreenPixels(0);
    if (!pixels) DRISKERROR("No main window bitmap?");
    const VirtualScreen& screen = GetVirtualScreen(0);
    const size_t bufferBytes =
        static_cast<size_t>(screen.width) * screen.height + (screen.extraRows ? kExtraRowBytes : 0);
    // Variable 93's low byte is the colour a new screen is filled with.
    std::vector<uint8_t> picture(static_cast<size_t>(kScreenWidth) * kScreenHeight,
                                 static_cast<uint8_t>(GetGlobalVar(kVarDefaultTextColour)));
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t from = screen.xOffset + static_cast<size_t>(kBufferPitch) * y;
        // The copy stops at the first row past screen 0's height, or at the first row whose 640
        // bytes would run past the buffer; that row and all below it keep the fill colour.
        if (static_cast<uint32_t>(y) >= screen.height || from + kScreenWidth > bufferBytes) break;
        std::memcpy(picture.data() + static_cast<size_t>(kScreenWidth) * y, pixels + from, kScreenWidth);
    }
    const BitmapRef bitmap{picture.data(), kScreenWidth, kScreenHeight};
    return WritePCXFile(path, bitmap, GetCurrentPalette());
}
