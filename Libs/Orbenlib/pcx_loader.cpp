#include "Libs/Orbenlib/pcx_loader.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "Libs/Orbenlib/toolfile.h"
#include "Libs/Orbenlib/toolmem.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kPaletteSize = 768;

uint32_t U16(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

// A mask of the bytes of v that are run codes (0xC0 or more).
inline uint32_t RunCodes(__m128i v) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xC0))), v)));
}

// Decodes one code through the byte reader: a run, cut at the row's end
// (what it has beyond counts against the padding), or a literal.
void DecodeCode(TOOLFILE* file, uint8_t* row, int32_t width, int32_t* x, int32_t* excess) {
    const uint8_t code = TOOLFILE_ReadByte(file);
    if (code < 0xC0) {
        row[(*x)++] = code;
        return;
    }
    const int32_t count = code & 0x3F;
    const uint8_t value = TOOLFILE_ReadByte(file);
    const int32_t take = std::min(count, width - *x);
    std::memset(row + *x, value, size_t(take));
    *x += take;
    *excess += count - take;
}

// Decodes the codes of one row from the cache window while both bytes of
// a run are in it. Where 16 bytes of the row and of the window are left,
// literals go 16 at a time: the 16 bytes are stored whole and the row moves
// on by the literals among them (the bytes after are written again by what
// follows). Short runs are stored likewise, 64 bytes at once.
void DecodeFromWindow(TOOLFILE* file, uint8_t* row, int32_t width, int32_t* x, int32_t* excess) {
    uint32_t count;
    const uint8_t* p = TOOLFILE_Window(file, &count);
    uint32_t i = 0;
    int32_t at = *x;
    while (at < width && i < count) {
        const uint8_t code = p[i];
        if (code >= 0xC0) {
            if (i + 1 >= count) break;  // the run's value lies in the next window
            const int32_t run = code & 0x3F;
            const int32_t take = std::min(run, width - at);
            if (width - at >= 64) {
                const __m128i value = _mm_set1_epi8(char(p[i + 1]));
                for (int k = 0; k < 64; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at + k), value);
            } else {
                std::memset(row + at, p[i + 1], size_t(take));
            }
            at += take;
            *excess += run - take;
            i += 2;
            continue;
        }
        if (width - at >= 16 && count - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), v);
            const uint32_t codes = RunCodes(v);
            const uint32_t literals = codes ? uint32_t(__builtin_ctz(codes)) : 16;
            at += int32_t(literals);
            i += literals;
            continue;
        }
        row[at++] = code;
        ++i;
    }
    *x = at;
    TOOLFILE_Skip(file, i);
}

// One row of width pixels, then its padding decoded and dropped. Runs never
// carry into the next row.
void DecodeRow(TOOLFILE* file, uint8_t* row, int32_t width, int32_t bytesPerLine) {
    int32_t x = 0, excess = 0;
    while (x < width) {
        const int32_t before = x;
        DecodeFromWindow(file, row, width, &x, &excess);
        // At a window's end, the end of the file, or for a run code whose
        // value is in the next window (or a run of 0): a code through the
        // byte reader, which refills or reads a missing byte as 0.
        if (x == before) DecodeCode(file, row, width, &x, &excess);
    }
    for (int64_t padding = int64_t(bytesPerLine) - width - excess; padding > 0;) {
        const uint8_t code = TOOLFILE_ReadByte(file);
        if (TOOLFILE_GetError(file)) return;
        if (code >= 0xC0) {
            TOOLFILE_ReadByte(file);
            padding -= code & 0x3F;
            // A run of 0 still moves on: the file's bytes run out.
        } else {
            padding -= 1;
        }
    }
}

}  // namespace

RawPicture* PCXLOADR_Load(const char* path) {
    TOOLFILE* file = TOOLFILE_Open(path, "rb");
    if (!file) return nullptr;
    RawPicture* pic = nullptr;
    uint8_t header[kHeaderSize];
    const uint32_t size = TOOLFILE_Size(file);
    // The header and the palette may not overlap. Manufacturer, version and
    // bits per pixel decide; the planes and encoding bytes are not looked
    // at: every picture is read as one plane of 8-bit run-length rows.
    if (size >= uint32_t(kHeaderSize + kPaletteSize) && TOOLFILE_Read(header, kHeaderSize, file) == kHeaderSize &&
        !TOOLFILE_GetError(file) && header[0] == 10 && header[1] == 5 && header[3] == 8) {
        const int64_t width = int64_t(U16(header + 8)) - U16(header + 4) + 1;
        const int64_t height = int64_t(U16(header + 10)) - U16(header + 6) + 1;
        const int32_t bytesPerLine = int32_t(U16(header + 66));
        // A code gives at most 63 pixels for 2 bytes: a picture of more
        // pixels than 32 for each byte before the palette cannot be in the
        // file, and fails here rather than after a large allocation.
        const int64_t body = int64_t(size) - kHeaderSize - kPaletteSize;
        if (width >= 1 && height >= 1 && width * height <= body * 32)
            pic = RAWPICT_New(int32_t(width), int32_t(height));
        if (pic) {
            TOOLFILE_Seek(file, -kPaletteSize, 2);
            TOOLFILE_Read(pic->palette->rgb, kPaletteSize, file);
            bool good = !TOOLFILE_GetError(file);
            TOOLFILE_Seek(file, kHeaderSize, 0);
            RawBitmap* b = pic->bitmap;
            for (int32_t y = 0; good && y < b->height; ++y) {
                DecodeRow(file, b->pixels + size_t(y) * size_t(b->width), b->width, bytesPerLine);
                // The rows end before the palette.
                good = !TOOLFILE_GetError(file) && TOOLFILE_Tell(file) <= size - kPaletteSize;
            }
            if (!good) {
                RAWPICT_Free(pic);
                pic = nullptr;
            }
        }
    }
    TOOLFILE_Close(file);
    return pic;
}
