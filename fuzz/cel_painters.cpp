// Runs arbitrary cel bytes through each cel painter: the first 40 bytes set
// the painter, the cel header, the actor's position, scale, flip, clip
// rectangle and depth plane, the colour count, the shade table, the room's
// height and first visible strip and the mask bits; the rest is the cel
// data, held in a block of its exact size, as are the screen buffers and the
// mask planes, so that a read or write outside any of them trips the
// sanitizer. A cel that runs past its data ends in a fatal report.
#include "world/cel_painters.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"

namespace {

constexpr size_t kParameterBytes = 40;
constexpr int kLastBuffer = 9;

int g_trackedAtStart = 0;
std::vector<uint8_t> g_shade;
uint8_t g_colours[kCelColourTableSize];

int16_t Read16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

void SetUpRoom(int height, int strip, const uint8_t* bits) {
    const testkit::Bytes image = testkit::MakeContainer("RMIM", {testkit::MakeBlock("RMIH", {3, 0})});
    std::memcpy(AllocateGlob(kGlobRoomImage, 1, static_cast<int32_t>(image.size())), image.data(),
                image.size());
    SetCurrentRoom(1);
    SetRoomSize(640, height);
    SetupZPlaneBuffer();
    SetFirstVisibleStrip(strip);
    uint8_t* planes = GetGlobAddr(kGlobBuffer, kZPlaneBuffer);
    const int32_t size = GetGlobHeapSize(kGlobBuffer, kZPlaneBuffer);
    // A few bytes of every plane set from the parameters.
    for (int i = 0; i < 8; ++i) planes[(bits[i] * 997 + i * 4099) % size] = bits[i];
}

void PaintOnce(const uint8_t* q, const std::vector<uint8_t>& cel) {
    CelPaint p;
    p.actor = 1 + q[1] % 61;
    p.costume = 2;
    p.limb = q[2] % 16;
    p.cel = q[3];
    p.data = cel.data();
    p.dataEnd = cel.data() + cel.size();
    p.header = {Read16(q + 4) & 0x1FF, Read16(q + 6) & 0x1FF, Read16(q + 8) % 400,
                Read16(q + 10) % 400,  q[12] - 128,           q[13] - 128};
    p.x = Read16(q + 14) % 1000;
    p.y = Read16(q + 16) % 700;
    p.scaleX = 1 + q[18] % 255;
    p.scaleY = 1 + q[19] % 255;
    p.zPlane = q[20] % 5;
    p.clip = {Read16(q + 21) % 800, Read16(q + 23) % 600, Read16(q + 25) % 800, Read16(q + 27) % 600};
    p.intoBackground = q[29] & 1;
    p.flipped = q[29] & 2;
    const int counts[] = {16, 20, 32, 64};
    p.colourCount = counts[q[30] % 4];
    p.colours = g_colours;
    p.ax = static_cast<int8_t>(q[31]);
    p.ay = static_cast<int8_t>(q[32]);
    const uint8_t* shade = q[29] & 4 ? g_shade.data() : nullptr;
    switch (q[0] % 4) {
        case 0:
            PaintCelUnscaled(p, shade);
            break;
        case 1:
            paint_cel(p, shade);
            break;
        case 2:
            PaintRmajminCel(p, q[33]);
            break;
        default:
            PaintTrleCel(p, q[33], shade);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < kParameterBytes || size > (1u << 14)) return 0;
    if (g_shade.empty()) {
        g_shade.resize(65536);
        for (size_t i = 0; i < g_shade.size(); ++i) g_shade[i] = static_cast<uint8_t>(i * 31 >> 5);
        for (int i = 0; i < kCelColourTableSize; ++i) g_colours[i] = static_cast<uint8_t>(i * 3);
    }
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .rooms = 4, .heapKb = 2048});
    for (int n = 1; n <= kLastBuffer; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    const uint8_t* q = data;
    SetupVirtualScreens(0, 0, 640, 480);
    SetUpRoom(1 + q[34] % 480, q[35] % 241, q + 32);
    const std::vector<uint8_t> cel(data + kParameterBytes, data + size);
    fuzzkit::RunUntilFatal([&] { PaintOnce(q, cel); });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
