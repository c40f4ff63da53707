// Reads arbitrary bytes as an image glob and draws its state with random
// flags, placement, clip and tables into a fixed bitmap: flat, turned and as a
// mask; raw states through the raw blits. Bad blocks must end in a fatal
// report (here a FatalError); nothing may be read outside the glob or written
// outside the bitmap. Then the same bytes as pixel rows go through the capture
// encoder and back through the decoder, which must give them back.
#include "gfx/wiz_image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "gfx/image_clip.h"
#include "gfx/palettes.h"
#include "gfx/pixel_kernels.h"
#include "gfx/rle_encoder.h"
#include "gfx/rle_rows.h"
#include "platform/dialog_sink.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/small_game.h"
#include "testkit/test_env.h"

namespace {

constexpr int kBitmapWidth = 64;
constexpr int kBitmapHeight = 48;
// The parameters that come before the glob's bytes.
constexpr size_t kParameterBytes = 12;

std::vector<uint8_t> g_bitmap;
std::vector<uint8_t> g_source;
std::vector<uint8_t> g_remap;
std::vector<uint8_t> g_mix;
int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
    platform::SetDialogSink([](const platform::DialogRequest& r) { return r.defaultAnswer; });
    g_bitmap.resize(kBitmapWidth * kBitmapHeight);
    g_source.resize(g_bitmap.size());
    for (size_t i = 0; i < g_source.size(); ++i) g_source[i] = uint8_t(i * 7);
    g_remap.resize(256);
    for (int i = 0; i < 256; ++i) g_remap[i] = uint8_t(255 - i);
    g_mix.resize(65536);
    for (size_t i = 0; i < g_mix.size(); ++i) g_mix[i] = uint8_t(i >> 3);
}

void DrawState(const uint8_t* params) {
    const int count = GetWizStateCount(kGlobImages, 1);
    const int state = params[0] % count;
    WizHeader h;
    if (!ReadWizHeader(kGlobImages, 1, state, h)) return;
    const uint8_t* data = GetWizData(kGlobImages, 1, state);
    if (!data) return;
    const int32_t x = int8_t(params[1]) * 2;
    const int32_t y = int8_t(params[2]) * 2;
    int32_t flags = (params[3] & 1 ? kWizFlagMirrorX : 0) | (params[3] & 2 ? kWizFlagMirrorY : 0);
    const Rect clipRect{int8_t(params[4]), int8_t(params[5]), int8_t(params[6]), int8_t(params[7])};
    const Rect* clip = params[3] & 8 ? &clipRect : nullptr;
    // A remap table goes with flag 2, a mixing table without it.
    const uint8_t* table = nullptr;
    switch (params[8] % 4) {
        case 1:
            table = g_remap.data();
            flags |= kWizFlagRemap;
            break;
        case 2:
            // The image's own mixing table when it has one.
            if (const uint8_t* xmap = GetWizXMap(kGlobImages, 1)) {
                g_mix.assign(xmap + 8, xmap + 8 + 65536);
            }
            table = g_mix.data();
            break;
        case 3:
            if (const uint8_t* rmap = GetWizRemap(kGlobImages, 1, state))
                g_remap.assign(rmap + 12, rmap + 12 + 256);
            table = g_remap.data();
            flags |= kWizFlagRemap;
            break;
    }
    // Fetched again: the table lookups above do not allocate, but the rule is
    // to fetch after any call that may.
    data = GetWizData(kGlobImages, 1, state);
    const RleCodes codes = GetWizRleCodes(data);
    uint8_t* bitmap = g_bitmap.data();
    if (h.compression == kWizRle) {
        DrawWizRle(bitmap, codes, kBitmapWidth, kBitmapHeight, x, y, h.width, h.height, clip, flags, table,
                   params[9] & 1   ? g_remap.data()
                   : params[9] & 2 ? GetCurrentPaletteMap()
                                   : nullptr);
        DrawWizRleRotated(bitmap, codes, kBitmapWidth, kBitmapHeight, y, x, h.width, h.height, clip, flags,
                          table, nullptr);
        DrawMaskedSourceImage(bitmap, codes, kBitmapWidth, kBitmapHeight, g_source.data(), kBitmapWidth,
                              kBitmapHeight, 8, x, y, h.width, h.height, clip, flags, 0);
        DrawRleImageClipped(bitmap, codes, kBitmapWidth, kBitmapHeight, x, y, h.width, h.height, clip);
    } else if (h.compression == kWizRaw || h.compression == kWizRaw16 || h.compression == kWizRaw32) {
        const int32_t transparent = GetWizRawTransparentColour(kGlobImages, 1, state);
        uint8_t* pixels = GetWizRawPixels(kGlobImages, 1, state);
        if (!pixels) return;
        Rect dst, src;
        if (!ClipImagePlacement(kBitmapWidth, kBitmapHeight, clip, x, y, h.width, h.height, dst, src)) return;
        if (flags & kWizFlagMirrorX) std::swap(src.left, src.right);
        if (flags & kWizFlagMirrorY) std::swap(src.top, src.bottom);
        const BitmapRef to{bitmap, kBitmapWidth, kBitmapHeight};
        const BitmapRef from{pixels, h.width, h.height};
        if (transparent < 0)
            BlitRawRect(to, Point{dst.left, dst.top}, from, src);
        else
            BlitRawRectTransparent(to, Point{dst.left, dst.top}, from, src, transparent);
    }
}

void RoundTripRow(const uint8_t* row, size_t size) {
    const int32_t width = static_cast<int32_t>(std::min<size_t>(size, 1000));
    if (width == 0) return;
    const uint8_t transparent = row[0];
    std::vector<uint8_t> codes(size_t(width) * 2 + 8);
    uint8_t* end = EncodeWizRleRow(codes.data(), row, width, transparent);
    std::vector<uint8_t> decoded(width, transparent);
    DecodeWizRleRow(decoded.data(), codes.data(), end, 0, width);
    if (std::memcmp(decoded.data(), row, size_t(width)) != 0) std::abort();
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
    const uint8_t* glob = data + kParameterBytes;
    const size_t globSize = size - kParameterBytes;
    testkit::SizeSmallGame({.variables = 200, .images = 4, .heapKb = 4096, .palettes = 1});
    fuzzkit::RunUntilFatal([&] {
        uint8_t* p = AllocateGlob(kGlobImages, 1, static_cast<int32_t>(globSize));
        std::memcpy(p, glob, globSize);
        DrawState(params);
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    RoundTripRow(glob, globSize);
    return 0;
}
