// Reads arbitrary bytes as an image glob and puts it through the image
// queries (pixel, hit test, raw bitmap, histogram) and DrawWizImage with
// random flags, placement, clips, shadow, palette and destination (screen 0,
// a bitmap of ours, a new buffer, the printer, depth plane 1); then captures
// a random area of the screen and creates a blank raw image of a random size.
// Bad images must end in a fatal report; nothing may be read outside the glob
// or written outside a buffer, and every buffer handed out is freed.
#include "gfx/wiz_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/held_image_room.h"
#include "fuzz/image_fuzz.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"

namespace {

constexpr int kImage = 1;
constexpr int kShadow = 2;   // the same bytes, lending their "XMAP"
constexpr int kCapture = 3;  // built by the capture
constexpr int kBlank = 4;    // made by CreateRawWizImage
constexpr int kBitmapWidth = 64;
constexpr int kBitmapHeight = 48;
// The parameters that come before the glob's bytes.
constexpr size_t kParameterBytes = 40;

std::vector<uint8_t> g_bitmap;
// The heap, made afresh for every input: it holds the image twice (an
// input of a few kilobytes, up to 64 KB more with an "XMAP"), the capture
// of at most 255 x 255 pixels and the blank image; a larger input or blank
// image ends in the heap's fatal report, as it would in a game.
fuzzkit::HeldImageRoom g_room{.sceneRows = 480, .heapKb = 1024};

// The game, the room and its screens are laid out once.
void SetUpOnce() {
    fuzzkit::InstallImageFuzzing();
    g_bitmap.resize(kBitmapWidth * kBitmapHeight);
    g_room.SetUp();
}

// Each input starts from the set-up's state: the room's reset (the four
// images gone), our bitmap cleared.
void ResetForNextInput() {
    g_room.Reset({kImage, kShadow, kCapture, kBlank});
    std::fill(g_bitmap.begin(), g_bitmap.end(), 0);
}

using fuzzkit::Read16;

void Queries(const uint8_t* params, int state) {
    const int32_t x = Read16(params + 20), y = Read16(params + 22);
    GetWizPixel(kImage, state, x, y);
    WizHitTest(kImage, state, x, y, (params[24] & 1 ? 0x400 : 0) | (params[24] & 2 ? 0x800 : 0));
    BitmapRef bitmap;
    GetWizRawBitmap(kImage, state, bitmap);
    const Rect rect{Read16(params + 25), Read16(params + 27), Read16(params + 29), Read16(params + 31)};
    GetWizHistogram(kImage, state, params[24] & 4 ? &rect : nullptr);
}

void Draw(const uint8_t* params, int state) {
    const int32_t x = Read16(params + 2), y = Read16(params + 4);
    // Flag 0x40 warps onto polygon x, which mostly does not exist.
    const int32_t flags = params[6] | (params[7] << 8);
    const Rect clipRect{Read16(params + 8), Read16(params + 10), Read16(params + 12), Read16(params + 14)};
    const Rect* clip = params[16] & 1 ? &clipRect : nullptr;
    const BitmapRef target{g_bitmap.data(), kBitmapWidth, kBitmapHeight};
    const int shadow = params[16] & 2 ? kShadow : 0;
    const int palette = params[16] & 4 ? 2 : 0;
    if (params[16] & 8)
        SetWizClipRect(params[17] - 20, params[18] - 20, params[17] + params[19], params[18] + params[19]);
    else
        ClearWizClipRect();
    uint8_t* result =
        DrawWiz(kImage, state, x, y, flags, shadow, clip, palette, params[16] & 16 ? &target : nullptr);
    if (result && (flags & kWizFlagNewBuffer)) PM_free(result);
}

void CaptureAndCreate(const uint8_t* params) {
    CaptureWizImage(kGlobImages, kCapture, Read16(params + 33), Read16(params + 35),
                    Read16(params + 33) + params[37], Read16(params + 35) + params[38], params[39] & 1,
                    params[39] & 2);
    const Point spot{params[37], params[38]};
    CreateRawWizImage(kBlank, Read16(params + 33), Read16(params + 35), params[39] >> 2,
                      params[39] & 0x80 ? 8 : 16, &spot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size < kParameterBytes || size > (1u << 20)) return 0;
    const uint8_t* params = data;
    // The bytes after the parameters as the glob, or read into blocks.
    testkit::Bytes glob(data + kParameterBytes, data + size);
    if (params[0] & 1) glob = fuzzkit::ImageFromBytes(glob.data(), glob.size());
    SetGlobalVar(kVarTransparentColour, params[0] >> 1);
    fuzzkit::RunUntilFatal([&] {
        for (int number : {kImage, kShadow}) {
            uint8_t* p = AllocateGlob(kGlobImages, number, static_cast<int32_t>(glob.size()));
            if (!glob.empty()) std::memcpy(p, glob.data(), glob.size());
        }
        const int state = params[1] % GetWizStateCount(kGlobImages, kImage);
        fuzzkit::RunUntilFatal([&] { Queries(params, state); });
        fuzzkit::RunUntilFatal([&] { Draw(params, state); });
    });
    fuzzkit::RunUntilFatal([&] { CaptureAndCreate(params); });
    ResetForNextInput();
    return 0;
}
