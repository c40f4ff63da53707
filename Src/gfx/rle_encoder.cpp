/*
 * Turns 8-bit pixel rows into the run-length codes of an AWIZ image and builds the image glob
 * around them. EncodeWizRleRow walks a row once, gathering pixels in the shared pending group and
 * flushing it through EmitRleLiterals and EmitRleRun, which write every byte through Put. Put
 * counts each byte in the shared row total even with no output, so a pass with nullptr measures a
 * row exactly. BuildWizImage measures all rows that way to size the glob, then encodes again into
 * it and checks that the two totals agree.
 */
#include "gfx/rle_encoder.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/pixel_kernels.h"
#include "gfx/wiz_image.h"
#include "store/block_finder.h"
#include "store/globs.h"

namespace {

// Longest literal chunk, run chunk and transparent run chunk.
constexpr int32_t kMaxLiteralChunk = 64;
constexpr int32_t kMaxRunChunk = 64;
constexpr int32_t kMaxTransparentChunk = 127;
// A group is cut once it holds more than this many pixels (literal mode) or
// its run does.
constexpr int32_t kMaxGroup = 128;

// The pending group grows past kMaxGroup in run mode: the literal pixels in
// front of the run (up to 126) stay in it while the run goes on to 129.
constexpr int32_t kPendingCapacity = 2 * kMaxGroup + 4;

constexpr int kActivityBuildImage = 18;

// "AWIZ" + "WIZH" + the "WIZD" header; "RGBS" and "RMAP" with a palette.
constexpr int32_t kPlainHeaderSize = 8 + kWizHeaderBlockSize + 8;
constexpr int32_t kPaletteHeaderSize = kPlainHeaderSize + kWizPaletteBlockSize + kWizRemapBlockSize;

// Scratch shared by every encoder call: pending holds the current group from index 0, and rowBytes
// holds the bytes of the row so far.
struct RleEncoderState {
    uint8_t pending[kPendingCapacity];
    int32_t rowBytes = 0;
};

RleEncoderState g_encoder;

// Counts the byte before the null check, so the counting pass gets the same rowBytes as the
// writing pass.
uint8_t* Put(uint8_t* out, uint8_t byte) {
    ++g_encoder.rowBytes;
    if (!out) return nullptr;
    *out = byte;
    return out + 1;
}

// Writes a row's count word and codes; with out = nullptr only counts them.
// Answers the advanced output and adds 2 + L to total.
uint8_t* EncodeRowWithCount(uint8_t* out, const uint8_t* pixels, int32_t width, uint8_t transparent,
                            int64_t& total) {
    // The codes go after the two-byte count word, which can only be written once the encoder has
    // counted them.
    uint8_t* codes = EncodeWizRleRow(out ? out + 2 : nullptr, pixels, width, transparent);
    if (out) WriteLE16(out, static_cast<uint16_t>(g_encoder.rowBytes));
    total += 2 + g_encoder.rowBytes;
    return codes;
}

}  // namespace

uint8_t* PutBlockHeader(uint8_t* out, uint32_t id, uint32_t size) {
    WriteLE32(out, id);
    WriteBigEndianLong(out + 4, size);
    return out + kBlockHeaderSize;
}

// Always reads from the start of the pending group. For example, a count of 70 gives code 252 and
// 64 bytes, then code 20 and 6 bytes.
uint8_t* EmitRleLiterals(uint8_t* out, int32_t count) {
    const uint8_t* p = g_encoder.pending;
    while (count > 0) {
        const int32_t chunk = std::min(count, kMaxLiteralChunk);
        out = Put(out, static_cast<uint8_t>((chunk - 1) << 2));
        for (int32_t i = 0; i < chunk; ++i) out = Put(out, p[i]);
        p += chunk;
        count -= chunk;
    }
    return out;
}

// A transparent chunk takes one byte for up to 127 pixels, and a coloured one takes two bytes for
// up to 64. For example, 130 transparent pixels give 255 then 7, and a count of 0 writes nothing.
uint8_t* EmitRleRun(uint8_t* out, int32_t count, uint8_t colour, uint8_t transparent) {
    while (count > 0) {
        if (colour == transparent) {
            const int32_t chunk = std::min(count, kMaxTransparentChunk);
            out = Put(out, static_cast<uint8_t>((chunk << 1) | 1));
            count -= chunk;
        } else {
            const int32_t chunk = std::min(count, kMaxRunChunk);
            out = Put(out, static_cast<uint8_t>(((chunk - 1) << 2) | 2));
            out = Put(out, colour);
            count -= chunk;
        }
    }
    return out;
}

uint8_t* EncodeWizRleRow(uint8_t* out, const uint8_t* pixels, int32_t width, uint8_t transparent) {
    // The count is reset first, so a wholly transparent or empty row counts 0 bytes.
    g_encoder.rowBytes = 0;
    if (width <= 0 || std::all_of(pixels, pixels + width, [&](uint8_t p) { return p == transparent; }))
        return out;
    // n is the group's size, and split is where the latest stretch of equal pixels starts in it.
    // In run mode the group from split on is one run, and a group that opens with the transparent
    // colour opens as a run.
    uint8_t* g = g_encoder.pending;
    int32_t n = 1;
    int32_t split = 0;
    uint8_t prev = pixels[0];
    g[0] = prev;
    bool run = prev == transparent;
    for (int32_t i = 1; i < width; ++i) {
        const uint8_t p = pixels[i];
        g[n++] = p;
        if (!run) {
            // A transparent pixel ends the literal group: everything before it goes out, and it
            // starts a transparent run.
            if (p == transparent) {
                out = EmitRleLiterals(out, n - 1);
                g[0] = p;
                n = 1;
                split = 0;
                run = true;
            } else if (n > kMaxGroup) {
                out = EmitRleLiterals(out, n - 1);
                g[0] = p;
                n = 1;
                split = 0;
            } else if (p != prev) {
                // A change of colour moves split to p, so n - split is the length of the equal
                // stretch ending at p.
                split = n - 1;
            } else if (n - split >= 3) {
                // The run is g[split ..]; what lies before it goes out now.
                if (split > 0) out = EmitRleLiterals(out, split);
                run = true;
            } else if (split == 0) {
                run = true;
            }
        }
        // A run ends at a pixel that differs or that would make it 129 long. The pixels before p
        // go out, and p starts a new group, which is a run only if p is transparent. For example,
        // A B B B gives code 0 and A, then code 10 and B.
        if (run && !(p == prev && n - split <= kMaxGroup)) {
            out = EmitRleRun(out, n - split - 1, prev, transparent);
            g[0] = p;
            n = 1;
            split = 0;
            run = p == transparent;
        }
        prev = p;
    }
    // The last group, which still holds the last pixel, goes out whole.
    if (run)
        out = EmitRleRun(out, n - split, prev, transparent);
    else
        out = EmitRleLiterals(out, n);
    return out;
}

int32_t RleRowByteCount() {
    return g_encoder.rowBytes;
}

uint8_t* BuildWizImage(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette,
                       const Rect* rect, int32_t compression, int type, int number, int32_t transparent) {
    // The whole bitmap, cut to rect when there is one. A failing clip is fatal.
    Rect r{0, 0, width - 1, height - 1};
    if (rect && !ClipRect(r, *rect))
        DRISKERROR("Build wiz incorrect size (%d,%d,%d,%d)", rect->left, rect->top, rect->right,
                   rect->bottom);
    const int32_t w = r.right - r.left + 1;
    const int32_t h = r.bottom - r.top + 1;
    const uint8_t t = static_cast<uint8_t>(transparent);
    auto sourceRow = [&](int32_t row) {
        return pixels + static_cast<ptrdiff_t>(r.top + row) * width + r.left;
    };

    const int32_t headerSize = palette ? kPaletteHeaderSize : kPlainHeaderSize;
    int64_t dataSize = 0;
    // The counting pass runs the same encoder with no output, so its sizes match the writing pass
    // below.
    if (compression == kWizRle) {
        for (int32_t row = 0; row < h; ++row) EncodeRowWithCount(nullptr, sourceRow(row), w, t, dataSize);
    } else if (compression == kWizRaw || compression == kWizRaw16 || compression == kWizRaw32) {
        dataSize = int64_t{w} * h;
    } else {
        DRISKERROR("Unknown compression type %d", compression);
    }
    // Padded here and by a zero byte after the data, so total matches what is written.
    if (dataSize & 1) ++dataSize;
    const int32_t total = headerSize + static_cast<int32_t>(dataSize);

    uint8_t* glob;
    {
        TraceScope trace(kActivityBuildImage);
        glob = AllocateGlob(type, number, total);
    }
    uint8_t* out = PutBlockHeader(glob, kWizId, static_cast<uint32_t>(total));
    out = PutBlockHeader(out, kWizHeaderId, kWizHeaderBlockSize);
    WriteLE32(out, static_cast<uint32_t>(compression));
    WriteLE32(out + 4, static_cast<uint32_t>(w));
    WriteLE32(out + 8, static_cast<uint32_t>(h));
    out += 12;
    if (palette) {
        out = PutBlockHeader(out, kWizPaletteId, kWizPaletteBlockSize);
        std::memcpy(out, palette, kWizPaletteBlockSize - kBlockHeaderSize);
        out += kWizPaletteBlockSize - kBlockHeaderSize;
        out = PutBlockHeader(out, kWizRemapId, kWizRemapBlockSize);
        // The RMAP payload is a zero stamp word, then a map from each colour to itself.
        WriteLE32(out, 0);
        out += 4;
        for (int i = 0; i < 256; ++i) *out++ = static_cast<uint8_t>(i);
    }
    // The data block's size counts its own header and the padded data.
    out = PutBlockHeader(out, kWizDataId, static_cast<uint32_t>(dataSize + kBlockHeaderSize));

    uint8_t* data = out;
    if (compression == kWizRle) {
        int64_t written = 0;
        for (int32_t row = 0; row < h; ++row) out = EncodeRowWithCount(out, sourceRow(row), w, t, written);
    } else {
        // Raw rows copy rect r from the source bitmap into data, packed at pitch w.
        BlitRawRect(BitmapRef{data, w, h}, Point{0, 0},
                    BitmapRef{const_cast<uint8_t*>(pixels), width, height}, r);
        out += static_cast<ptrdiff_t>(w) * h;
    }
    // Odd-sized data is padded to an even size.
    if ((out - data) & 1) *out++ = 0;
    // Catches any difference between the counting pass and what was written.
    if (out - glob != total) DRISKERROR("WIZ size mismatch!");
    return glob;
}

void ResetRleEncoder() {
    g_encoder = RleEncoderState{};
}
