// Puts images built from arbitrary bytes through the warp and the turned,
// scaled and masked draws: WarpImage onto points anywhere in 32 bits (or
// near the screen), DrawWizRotatedScaled at any angle and scale, the quarter
// turn, the masked draw and the draw onto a polygon, with random flags,
// clips, shadow, palette map and destination (screen 0 or a bitmap of ours).
// Bad images must end in a fatal report; nothing may be read or written
// outside a buffer, no far-off point may make a run take long, and every
// buffer is freed. The warp plans for the points are built in each form the
// processor has, and must come out alike.
#include "gfx/warp.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/held_image_room.h"
#include "fuzz/image_fuzz.h"
#include "gfx/image_warp.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_turned_draws.h"
#include "script/system_vars.h"

namespace {

constexpr int kImage = 1;
constexpr int kShadow = 2;  // the same bytes, lending their "XMAP"
constexpr int kSource = 3;  // a raw image of the bitmap's size for the masked draw
constexpr int kPolygon = 5;
constexpr int kBitmapWidth = 64;
constexpr int kBitmapHeight = 48;
constexpr int kSceneRows = 128;
// The parameters that come before the glob's bytes.
constexpr size_t kParameterBytes = 64;

std::vector<uint8_t> g_bitmap;
// The room shows in a band of the window: a warp onto points anywhere may
// cover all of screen 0, and a smaller screen keeps that a small part of an
// input's time.
fuzzkit::HeldImageRoom g_room{.sceneRows = kSceneRows, .heapKb = 1024};

// A raw source image of the bitmap's size for the masked draw, on the heap.
void PutSource() {
    const testkit::Bytes source = testkit::MakeContainer(
        "AWIZ", {testkit::MakeBlock("WIZH", {0, 0, 0, 0, kBitmapWidth, 0, 0, 0, kBitmapHeight, 0, 0, 0}),
                 testkit::MakeBlock("WIZD", testkit::Bytes(kBitmapWidth * kBitmapHeight, 9))});
    std::memcpy(AllocateGlob(kGlobImages, kSource, static_cast<int32_t>(source.size())), source.data(),
                source.size());
}

// The game, the room, its screens and the source image are laid out once.
void SetUpOnce() {
    fuzzkit::InstallImageFuzzing();
    g_bitmap.resize(kBitmapWidth * kBitmapHeight);
    g_room.SetUp();
    PutSource();
}

// Each input starts from the set-up's state: the room's reset, the source
// image placed again, our bitmap cleared.
void ResetForNextInput() {
    g_room.Reset({kImage, kShadow, kSource});
    PutSource();
    std::fill(g_bitmap.begin(), g_bitmap.end(), 0);
}

int32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

// The four points: anywhere in 32 bits, or (bit clear) near the screen.
void ReadPoints(const uint8_t* p, bool far, Point* points) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t* q = p + 8 * i;
        points[i] = far ? Point{Read32(q), Read32(q + 4)} : Point{fuzzkit::Read16(q), fuzzkit::Read16(q + 4)};
    }
}

struct Choices {
    int32_t flags;
    Rect clipRect;
    const Rect* clip;
    BitmapRef target;
    const BitmapRef* targetOrNone;
    int shadow;
    const uint8_t* paletteMap;
};

Choices Choose(const uint8_t* params) {
    Choices c{};
    // The flags that choose a new buffer or the printer are not the turned
    // draws' to take.
    c.flags = (params[2] | (params[3] << 8)) & ~(kWizFlagPrint | kWizFlagNewBuffer);
    c.clipRect = Rect{fuzzkit::Read16(params + 4), fuzzkit::Read16(params + 6), fuzzkit::Read16(params + 8),
                      fuzzkit::Read16(params + 10)};
    c.clip = params[12] & 1 ? &c.clipRect : nullptr;
    c.target = BitmapRef{g_bitmap.data(), kBitmapWidth, kBitmapHeight};
    c.targetOrNone = params[12] & 2 ? &c.target : nullptr;
    c.shadow = params[12] & 4 ? kShadow : 0;
    c.paletteMap = params[12] & 8 ? GetPaletteMap(2) : nullptr;
    return c;
}

// The plans of both forms for the points, or the points brought 16 times
// nearer (near points then lie about as far as fixed point reaches in 32
// bits), onto the bitmap or a screen-sized one, from the corners of a source
// of any allowed size: rows, edges and spans alike.
void ComparePlans(const uint8_t* params, const Point* given, const Rect* clip) {
    if (!IsWarpPlanKernelAvailable(WarpPlanKernel::kVector512)) return;
    Point points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = params[14] & 2 ? Point{given[i].x >> 4, given[i].y >> 4} : given[i];
    const BitmapRef dst{nullptr, params[14] & 1 ? 640 : kBitmapWidth, params[14] & 1 ? 480 : kBitmapHeight};
    const int32_t w = 1 + (fuzzkit::Read16(params + 60) & 2047) % 2047,
                  h = 1 + (fuzzkit::Read16(params + 62) & 2047) % 2047;
    const BitmapRef src{nullptr, w, h};
    const Point corners[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    WarpPlan* plain = BuildWarpSpans(dst, src, points, corners, 4, clip, WarpPlanKernel::kPlain);
    WarpPlan* vector = BuildWarpSpans(dst, src, points, corners, 4, clip, WarpPlanKernel::kVector512);
    if (!plain || !vector) std::abort();
    if (plain->firstRow != vector->firstRow || plain->rowCount != vector->rowCount ||
        plain->spanCount != vector->spanCount)
        std::abort();
    for (int32_t r = 0; r < plain->rowCount; ++r) {
        const WarpEdge a = GetWarpEdge(*plain, r), b = GetWarpEdge(*vector, r);
        if (a.left != b.left || a.right != b.right || a.leftSource.x != b.leftSource.x ||
            a.leftSource.y != b.leftSource.y || a.rightSource.x != b.rightSource.x ||
            a.rightSource.y != b.rightSource.y)
            std::abort();
    }
    for (int32_t i = 0; i < plain->spanCount; ++i) {
        const WarpSpan &a = plain->spans[i], &b = vector->spans[i];
        if (a.dstOffset != b.dstOffset || a.xStep != b.xStep || a.yStep != b.yStep || a.x != b.x ||
            a.y != b.y || a.count != b.count)
            std::abort();
    }
    FreeWarpPlan(plain);
    FreeWarpPlan(vector);
}

void Draws(const uint8_t* params, int state) {
    const Choices c = Choose(params);
    Point points[4];
    ReadPoints(params + 16, params[12] & 16, points);
    ComparePlans(params, points, c.clip);
    const int32_t transparent = params[12] & 32 ? -1 : params[13];
    const uint8_t* table = nullptr;
    fuzzkit::RunUntilFatal([&] {
        table = GetShadowMixingTable(kImage, c.shadow);
        WarpImage(kImage, state, points, c.flags, transparent, c.clip, c.targetOrNone, c.paletteMap, table);
    });
    const int32_t x = fuzzkit::Read16(params + 48), y = fuzzkit::Read16(params + 50);
    const int32_t angle = Read32(params + 52), scale = params[12] & 64 ? Read32(params + 56) : 256;
    fuzzkit::RunUntilFatal([&] {
        DrawWizRotatedScaled(kImage, state, x, y, c.shadow, angle, scale, c.clip, c.flags, c.targetOrNone,
                             c.paletteMap);
    });
    fuzzkit::RunUntilFatal([&] {
        DrawWizRotated90(kImage, state, x, y, 0, 90, 256, c.clip, c.flags, c.targetOrNone, c.paletteMap);
    });
    fuzzkit::RunUntilFatal(
        [&] { DrawWizMasked(kImage, state, x, y, kSource, 0, c.flags, 0, c.clip, &c.target); });
    fuzzkit::RunUntilFatal([&] {
        AddPolygon(kPolygon, 0, points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y,
                   points[3].x, points[3].y);
        DrawWiz(kImage, state, kPolygon, 0, c.flags | kWizFlagWarp, c.shadow, nullptr, params[12] & 8 ? 2 : 0,
                c.targetOrNone);
    });
    ClearPolygons();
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
    SetGlobalVar(kVarTransparentColour, params[0] & 2 ? -1 : params[0] >> 2);
    fuzzkit::RunUntilFatal([&] {
        for (int number : {kImage, kShadow}) {
            uint8_t* p = AllocateGlob(kGlobImages, number, static_cast<int32_t>(glob.size()));
            if (!glob.empty()) std::memcpy(p, glob.data(), glob.size());
        }
        Draws(params, params[1] % GetWizStateCount(kGlobImages, kImage));
    });
    ResetForNextInput();
    return 0;
}
