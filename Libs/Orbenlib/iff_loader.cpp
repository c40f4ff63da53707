#include "Libs/Orbenlib/iff_loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Libs/Orbenlib/toolmem.h"

namespace {

constexpr uint32_t Tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

// For a plane byte, its 8 pixels as the bytes of a little-endian word, each
// 0 or 1: pixel x of the byte (its bit 7 - x) in byte x. One lookup a plane
// byte and a shift by the plane number build 8 pixels of chunky bytes.
constexpr std::array<uint64_t, 256> BuildSpreads() {
    std::array<uint64_t, 256> spreads{};
    for (int v = 0; v < 256; ++v)
        for (int x = 0; x < 8; ++x)
            if (v & (0x80 >> x)) spreads[v] |= uint64_t(1) << (8 * x);
    return spreads;
}
constexpr std::array<uint64_t, 256> kSpreads = BuildSpreads();

struct BitmapHeader {
    uint32_t width = 0, height = 0;
    uint32_t planes = 0, masking = 0, compression = 0;
};

// Reads count bytes. A cached read at the file's end returns fewer without
// a flag; a byte read there sets it, so that the loader sees the file end.
void ReadOrFlag(uint8_t* out, int32_t count, TOOLFILE* file) {
    if (TOOLFILE_Read(out, count, file) < count) TOOLFILE_ReadByte(file);
}

// A row of len bytes, plain or unpacked; none skips it.
bool ReadRow(uint8_t* out, int32_t len, uint32_t compression, TOOLFILE* file) {
    if (compression) return TOOLIFF_UnpackByteRun1(out, len, file) == 1;
    if (out) {
        ReadOrFlag(out, len, file);
    } else {
        for (int32_t i = 0; i < len; ++i) TOOLFILE_ReadByte(file);
    }
    return TOOLFILE_GetError(file) == 0;
}

// The BODY into a new bitmap, or none.
RawBitmap* ReadBody(const BitmapHeader& h, bool chunky, TOOLFILE* file) {
    RawBitmap* b = RAWBITM_New(int32_t(h.width), int32_t(h.height));
    if (!b) return nullptr;
    const int32_t width = b->width;
    const int32_t planeBytes = ((width + 15) / 16) * 2;
    const int32_t maskBytes = chunky ? width : planeBytes;
    std::vector<uint8_t> planes(chunky ? 0 : size_t(planeBytes) * std::max<uint32_t>(h.planes, 1));
    std::vector<uint8_t> wide(chunky ? 0 : size_t(planeBytes) * 8);
    const uint32_t used = std::min<uint32_t>(h.planes, 8);
    bool good = true;
    for (int32_t y = 0; good && y < b->height; ++y) {
        uint8_t* row = b->pixels + size_t(y) * size_t(width);
        if (chunky) {
            good = ReadRow(row, width, h.compression, file);
        } else {
            // Every plane's bytes are read to keep the rows in step; planes
            // 0-7 make the pixel.
            for (uint32_t p = 0; good && p < h.planes; ++p)
                good = ReadRow(p < used ? planes.data() + size_t(p) * planeBytes : nullptr, planeBytes,
                               h.compression, file);
            for (int32_t g = 0; good && g < planeBytes; ++g) {
                uint64_t eight = 0;
                for (uint32_t p = 0; p < used; ++p) eight |= kSpreads[planes[size_t(p) * planeBytes + g]] << p;
                std::memcpy(wide.data() + size_t(g) * 8, &eight, 8);
            }
            if (good) std::memcpy(row, wide.data(), size_t(width));
        }
        if (good && h.masking == 1) good = ReadRow(nullptr, maskBytes, h.compression, file);
    }
    if (!good) {
        RAWBITM_Free(b);
        return nullptr;
    }
    return b;
}

}  // namespace

int TOOLIFF_UnpackByteRun1(uint8_t* buffer, int32_t n, TOOLFILE* file) {
    while (n > 0 && !TOOLFILE_GetError(file)) {
        const uint8_t code = TOOLFILE_ReadByte(file);
        if (code < 128) {
            const int32_t count = code + 1;
            const int32_t take = std::min(count, n);
            if (buffer) {
                ReadOrFlag(buffer, take, file);
                buffer += take;
            } else {
                for (int32_t i = 0; i < take; ++i) TOOLFILE_ReadByte(file);
            }
            for (int32_t i = take; i < count; ++i) TOOLFILE_ReadByte(file);
            n -= take;
        } else if (code > 128) {
            const int32_t take = std::min(257 - code, n);
            const uint8_t value = TOOLFILE_ReadByte(file);
            if (buffer) {
                std::memset(buffer, value, size_t(take));
                buffer += take;
            }
            n -= take;
        }
    }
    return TOOLFILE_GetError(file) == 0 ? 1 : 0;
}

RawPicture* TOOLIFF_Load(const char* path) {
    TOOLFILE* file = TOOLFILE_Open(path, "rb");
    if (!file) return nullptr;
    const uint32_t form = TOOLFILE_ReadU32BE(file);
    const uint32_t formSize = TOOLFILE_ReadU32BE(file);
    const uint32_t formType = TOOLFILE_ReadU32BE(file);
    if (TOOLFILE_GetError(file) || form != Tag("FORM") || (formType != Tag("PBM ") && formType != Tag("ILBM")) ||
        formSize <= 4) {
        TOOLFILE_Close(file);
        return nullptr;
    }
    const bool chunky = formType == Tag("PBM ");
    // Positions are 64-bit: a chunk size near 4 GB must not wrap.
    const uint64_t fileSize = TOOLFILE_Size(file);
    const uint64_t formEnd = 8 + uint64_t(formSize);
    uint64_t at = 12;
    BitmapHeader header;
    bool haveHeader = false, failed = false;
    RawPalette* palette = nullptr;
    RawBitmap* bitmap = nullptr;
    while (!failed && at + 8 <= formEnd && at + 8 <= fileSize) {
        TOOLFILE_Seek(file, int32_t(at), 0);
        const uint32_t tag = TOOLFILE_ReadU32BE(file);
        const uint32_t size = TOOLFILE_ReadU32BE(file);
        if (TOOLFILE_GetError(file) || tag == 0 || size == 0) break;
        const uint64_t next = at + 8 + uint64_t(size) + (size & 1);
        if (next > formEnd || at + 8 + uint64_t(size) > fileSize) break;
        if (tag == Tag("BMHD")) {
            uint8_t h[20];
            if (size < 20 || TOOLFILE_Read(h, 20, file) != 20) {
                failed = true;
                break;
            }
            header.width = (uint32_t(h[0]) << 8) | h[1];
            header.height = (uint32_t(h[2]) << 8) | h[3];
            header.planes = h[8];
            header.masking = h[9];
            header.compression = h[10];
            haveHeader = true;
            if (header.width == 0 || header.height == 0 || uint64_t(header.width) * header.height > INT32_MAX)
                failed = true;
        } else if (tag == Tag("CMAP")) {
            RAWPAL_Free(palette);
            palette = RAWPAL_New();
            if (!palette) {
                failed = true;
                break;
            }
            TOOLFILE_Read(palette->rgb, int32_t(std::min<uint32_t>(size, 768)), file);
        } else if (tag == Tag("BODY")) {
            // An ILBM of no planes has rows of no bytes: any size of
            // picture would come from an empty BODY.
            if (!haveHeader || !palette || (!chunky && header.planes == 0)) {
                failed = true;
                break;
            }
            RAWBITM_Free(bitmap);
            bitmap = ReadBody(header, chunky, file);
            if (!bitmap) failed = true;
        }
        if (TOOLFILE_GetError(file)) failed = true;
        at = next;
    }
    TOOLFILE_Close(file);
    RawPicture* pic = nullptr;
    if (!failed && bitmap) pic = RAWPICT_FromParts(bitmap, palette);
    if (!pic) {
        RAWBITM_Free(bitmap);
        RAWPAL_Free(palette);
    }
    return pic;
}
