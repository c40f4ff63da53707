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

#include "SrcPWin/sys/tracked_memory.h"
#include "fuzz/fuzz_harness.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "platform/dialog_sink.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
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
int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
    platform::SetDialogSink([](const platform::DialogRequest& r) { return r.defaultAnswer; });
    InitHeap(8 << 20, 1);
    RegisterGlobType(kGlobImages, 8);
    RegisterGlobType(kGlobRoomImage, 4);
    RegisterGlobType(kGlobBuffer, GetGlobType(kGlobBuffer).fixedCount);
    RegisterGlobType(kGlobArray, 8);
    AllocateArrayTables(8);
    AllocateScriptVariables(200, 0);
    AllocatePalettes(3);
    SetupVirtualScreens(0, 0, 640, 480);
    const testkit::Bytes rmim = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {1, 0})});
    std::memcpy(AllocateGlob(kGlobRoomImage, 1, static_cast<int32_t>(rmim.size())), rmim.data(), rmim.size());
    SetCurrentRoom(1);
    SetRoomSize(640, 480);
    SetupZPlaneBuffer();
    g_bitmap.resize(kBitmapWidth * kBitmapHeight);
    g_trackedAtStart = PM_liveCount();
}

int16_t Read16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// An image made of well-formed blocks read from the bytes, so that the draws
// are reached: per block a selector byte, then its fields. "WIZH" takes a
// compression (0..8) and two signed 16-bit sides, "WIZD" a 16-bit length and
// that many bytes, the fixed-size blocks a seed for their pattern; selector
// 7 starts the next state of a "MULT" image (its first blocks are shared).
testkit::Bytes ImageFromBytes(const uint8_t* data, size_t size) {
    std::vector<std::vector<testkit::Bytes>> states(1);
    testkit::Bytes xmap;
    auto pattern = [](size_t n, uint8_t seed) {
        testkit::Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * (i + 1) + (i >> 8));
        return b;
    };
    size_t at = 0;
    auto take = [&](size_t n) {
        const size_t k = std::min(n, size - at);
        testkit::Bytes b(data + at, data + at + k);
        b.resize(n, 0);
        at += k;
        return b;
    };
    while (at < size && states.size() <= 4) {
        const uint8_t selector = data[at++] % 8;
        switch (selector) {
            case 0: {
                const testkit::Bytes f = take(5);
                testkit::Bytes payload;
                testkit::PutLE32(payload, f[0] % 9);
                testkit::PutLE32(payload, static_cast<uint32_t>(Read16(&f[1])));
                testkit::PutLE32(payload, static_cast<uint32_t>(Read16(&f[3])));
                states.back().push_back(testkit::MakeBlock("WIZH", payload));
                break;
            }
            case 1: {
                const testkit::Bytes n = take(2);
                states.back().push_back(testkit::MakeBlock("WIZD", take(n[0] | (n[1] << 8))));
                break;
            }
            case 2:
                states.back().push_back(testkit::MakeBlock("RGBS", pattern(768, take(1)[0])));
                break;
            case 3:
                states.back().push_back(testkit::MakeBlock("RMAP", pattern(260, take(1)[0])));
                break;
            case 4:
                states.back().push_back(testkit::MakeBlock("SPOT", take(8)));
                break;
            case 5:
                states.back().push_back(testkit::MakeBlock("TRNS"));
                break;
            case 6:
                xmap = pattern(65536, take(1)[0]);
                break;
            case 7:
                states.emplace_back();
                break;
        }
    }
    if (states.size() == 1) {
        if (!xmap.empty()) states[0].push_back(testkit::MakeBlock("XMAP", xmap));
        return testkit::MakeContainer("AWIZ", states[0]);
    }
    std::vector<testkit::Bytes> children, entries;
    if (!states.front().empty()) children.push_back(testkit::MakeContainer("DEFA", states.front()));
    for (size_t n = 1; n < states.size(); ++n) entries.push_back(testkit::MakeContainer("AWIZ", states[n]));
    children.push_back(testkit::MakeWrap(entries));
    if (!xmap.empty()) children.push_back(testkit::MakeBlock("XMAP", xmap));
    return testkit::MakeContainer("MULT", children);
}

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
    // Every flag but the warp, which is not built.
    const int32_t flags = (params[6] | (params[7] << 8)) & ~kWizFlagWarp;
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
    if (params[0] & 1) glob = ImageFromBytes(glob.data(), glob.size());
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
    for (int number : {kImage, kShadow, kCapture, kBlank}) NukeGlob(kGlobImages, number);
    if (IsArrayHandle(GetGlobalVar(0))) UndimArray(0);
    if (PM_liveCount() != g_trackedAtStart) std::abort();
    return 0;
}
