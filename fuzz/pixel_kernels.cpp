// Runs arbitrary bytes through the pixel kernels: as run-length rows through
// the pixel queries and the histogram, as mask-copy rows through the masked
// copy, as raw pixels through the raw image draw (random rectangles, mirrors,
// tables and transparent colours) and the quarter turns; random lines (ends
// anywhere in 32 bits) and boxes. Every bitmap is allocated at its exact size,
// so a write or read outside it trips the sanitizer.
#include "gfx/pixel_kernels.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/rle_rows.h"
#include "fuzz/fuzz_harness.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;
// The parameters that come before the data bytes.
constexpr size_t kParameterBytes = 40;

std::vector<uint8_t> g_remap;
std::vector<uint8_t> g_mix;

void SetUpOnce() {
    // The kernels keep no settings; the Windows directory is a private
    // temporary folder all the same, as in every target.
    fuzzkit::InstallFuzzEnvironment();
    g_remap.resize(256);
    for (int i = 0; i < 256; ++i) g_remap[i] = uint8_t(255 - i);
    g_mix.resize(65536);
    for (size_t i = 0; i < g_mix.size(); ++i) g_mix[i] = uint8_t(i >> 3);
}

int32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

Rect SmallRect(const uint8_t* p) {
    return Rect{int8_t(p[0]) / 2, int8_t(p[1]) / 2, int8_t(p[2]) / 2, int8_t(p[3]) / 2};
}

void Queries(const uint8_t* params, RleCodes codes) {
    const int32_t w = params[0] * 3, h = params[1];
    for (int i = 0; i < 4; ++i) {
        const int32_t x = int8_t(params[2 + i]) * 2, y = int8_t(params[6 + i]);
        (void)RleHitTest(codes, x, y, w, h);
        (void)RleGetPixel(codes, x, y, w, h, -1);
    }
    uint32_t counts[256] = {};
    Rect r = SmallRect(params + 10);
    r.right *= 4;
    RleHistogram(counts, codes, r);
}

void MaskedCopy(const uint8_t* params, RleCodes codes) {
    std::vector<uint8_t> dst(kWidth * kHeight), src(kWidth * kHeight);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i);
    const Rect clip = SmallRect(params + 14);
    const int32_t flags = (params[18] & 3) * kWizFlagMirrorX;
    DrawSourceThroughMask(dst.data(), codes, kWidth, kHeight, src.data(), kWidth, kHeight, 8,
                          int8_t(params[19]), int8_t(params[20]), params[0] * 2, params[1],
                          params[18] & 4 ? &clip : nullptr, flags);
}

void RawDraws(const uint8_t* params, const uint8_t* data, size_t size) {
    const int32_t sw = 1 + params[21] % 48, sh = 1 + params[22] % 40;
    std::vector<uint8_t> src(size_t(sw) * sh);
    for (size_t i = 0; i < src.size(); ++i) src[i] = size ? data[i % size] : uint8_t(i);
    std::vector<uint8_t> dst(kWidth * kHeight, 7);
    const Rect clip = SmallRect(params + 23);
    const Rect* clipOrNone = params[27] & 1 ? &clip : nullptr;
    const int32_t x = int8_t(params[28]) / 2, y = int8_t(params[29]) / 2;
    const int32_t transparent = params[27] & 2 ? -1 : params[30];
    int32_t flags = ((params[27] >> 2) & 3) * kWizFlagMirrorX;
    const uint8_t* table = nullptr;
    switch ((params[27] >> 4) & 3) {
        case 1:
            table = g_remap.data();
            flags |= kWizFlagRemap;
            break;
        case 2:
            table = g_mix.data();
            break;
    }
    DrawRawImage(dst.data(), src.data(), kWidth, kHeight, x, y, sw, sh, clipOrNone, flags, table,
                 transparent);
    const BitmapRef to{dst.data(), kWidth, kHeight};
    const BitmapRef from{src.data(), sw, sh};
    const Rect srcClip = SmallRect(params + 31);
    const bool mirrorX = params[27] & 0x40, mirrorY = params[27] & 0x80;
    DrawRawRotatedOpaque(to, x, y, from, params[35] & 1 ? &srcClip : nullptr, clipOrNone, mirrorX, mirrorY);
    DrawRawRotatedTransparent(to, y, x, from, params[35] & 2 ? &srcClip : nullptr, clipOrNone, mirrorX,
                              mirrorY, transparent);
}

void LinesAndBoxes(const uint8_t* params, const uint8_t* data, size_t size) {
    std::vector<uint8_t> dst(kWidth * kHeight);
    const BitmapRef ref{dst.data(), kWidth, kHeight};
    const Rect clip = SmallRect(params + 36);
    if (size >= 16) {
        DrawBitmapLine(ref, Read32(data), Read32(data + 4), Read32(data + 8), Read32(data + 12), clip, 1);
        FillBitmapBox(ref, Read32(data), Read32(data + 4), Read32(data + 8), Read32(data + 12), 2);
    }
    DrawBitmapLine(ref, int8_t(params[10]), int8_t(params[11]), int8_t(params[12]), int8_t(params[13]), clip,
                   3);
    FillBitmapRect(ref, SmallRect(params + 14), 4);
    PutBitmapPixel(ref, int8_t(params[19]), int8_t(params[20]), 5);
    (void)GetBitmapPixel(ref, int8_t(params[20]), int8_t(params[19]), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        SetUpOnce();
        return true;
    }();
    (void)init;
    if (size < kParameterBytes || size > (1u << 20)) return 0;
    const uint8_t* params = data;
    // The data in a buffer of its own size, so reading past it is caught.
    const std::vector<uint8_t> rest(data + kParameterBytes, data + size);
    const RleCodes codes{rest.data(), rest.data() + rest.size()};
    Queries(params, codes);
    MaskedCopy(params, codes);
    RawDraws(params, rest.data(), rest.size());
    LinesAndBoxes(params, rest.data(), rest.size());
    return 0;
}
