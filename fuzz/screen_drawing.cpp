// Boxes, pixels, lines and seed fills with coordinates, colours and clips
// from arbitrary bytes. The first byte lays the bands out (screen 0's top at
// twice its value, its height at most kMainRows); then each record of a selector byte and five 32-bit
// operands draws once. The screen buffers are tracked blocks of their exact
// size, and the bitmap fills get a bitmap of its exact size, so that a write
// or read outside a buffer trips the sanitizer. Lines in the image mode draw
// image 1 (5 x 3) or image 2, which does not exist. Only the reports for
// special colours off screen 0 and for the missing image may end a record;
// tracked memory must come back to where it started.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/rect.h"
#include "fuzz/fuzz_harness.h"
#include "gfx/buffer_draw.h"
#include "gfx/palettes.h"
#include "gfx/seed_fill.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "testkit/small_game.h"
#include "testkit/wiz_builder.h"

namespace {

constexpr size_t kRecordBytes = 21;
// Buffer globs 1..8: the four screens' pixels and backgrounds.
constexpr int kFirstBuffer = 1;
constexpr int kLastBuffer = 8;
// A seed fill may cover the whole screen, a pixel at a time; one per input
// reaches every way a fill goes (the bitmap fills are not bounded), and
// later fill records are skipped.
constexpr int kMaxFills = 1;
// Screen 0 is a band of at most this many rows above screen 2 (none when its
// top lies below the window's foot): a fill of the whole band still meets
// every edge, clip and seed case a taller band would, with a fifth of the
// pixels to test.
constexpr int kScreenRows = 480;
constexpr int kMainRows = 96;

int g_trackedAtStart = 0;

int32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

// A small value from a 32-bit operand, for sizes that must stay small.
int32_t Small(int32_t v, int32_t limit) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) % static_cast<uint32_t>(limit));
}

// A 5 x 3 run-length image: a colour run, a transparent run, literals.
std::vector<uint8_t> ImageOne() {
    testkit::WizStateSpec s;
    s.width = 5;
    s.height = 3;
    const std::vector<uint8_t> pixels = {7, 7, 7, 7, 0, 0, 1, 2, 3, 4, 9, 0, 9, 0, 9};
    s.data = testkit::EncodeRleRowsForTest(pixels.data(), 5, 3, 0);
    return testkit::MakeWizImage(s);
}

void Draw(int selector, const int32_t* v) {
    switch (selector % 7) {
        case 0:
            DrawBufferBox(v[0], v[1], v[2], v[3], v[4]);
            break;
        case 1:
            PutBufferPixel(v[0], v[1], v[2]);
            break;
        case 2:
            (void)GetBufferPixel(v[2], v[0], v[1]);
            break;
        case 3:
            // Near ends, so that the step and the end matter; far ends walk
            // only the visible part.
            {
                const int32_t mode = 1 + (selector >> 3) % 3;
                DrawBufferLine(v[0] % 700, v[1] % 700, v[2] % 700, v[3] % 700, v[4], mode,
                               mode == kLineModeImage ? 1 + Small(v[4], 2) : v[4]);
                break;
            }
        case 4:
            DrawBufferLine(v[0], v[1], v[2], v[3], 1, 1, v[4]);
            break;
        case 5: {
            const Rect clip{v[2] % 800, v[3] % 800, v[4] % 800, (v[4] >> 16) % 800};
            FloodFill(v[0] % 700, v[1] % 500, v[4], (selector & 8) ? &clip : nullptr);
            break;
        }
        default: {
            const int32_t w = 1 + Small(v[0], 64), h = 1 + Small(v[1], 64);
            std::vector<uint8_t> bitmap(static_cast<size_t>(w * h));
            for (size_t i = 0; i < bitmap.size(); ++i)
                bitmap[i] = static_cast<uint8_t>((v[4] >> (i % 29)) & 1);
            const BitmapRef ref{bitmap.data(), w, h};
            const Rect clip{v[2] % 80, v[3] % 80, (v[2] >> 8) % 80, (v[3] >> 8) % 80};
            Rect bounds{};
            (void)FloodFillBitmap(ref, v[2] % 70, v[3] % 70, 2, (selector & 8) ? &clip : nullptr, &bounds);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 1 || size > (1u << 14)) return 0;
    testkit::SizeSmallGame(
        {.variables = 256, .roomLocalVariables = 16, .images = 3, .heapKb = 64, .palettes = 1});
    for (int n = kFirstBuffer; n <= kLastBuffer; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    const std::vector<uint8_t> image = ImageOne();
    std::memcpy(AllocateGlob(kGlobImages, 1, static_cast<int32_t>(image.size())), image.data(), image.size());
    const int top = 2 * data[0];
    SetupVirtualScreens(0, top, 640, std::min(kScreenRows, top + kMainRows));
    int fills = 0;
    for (size_t at = 1; at + kRecordBytes <= size; at += kRecordBytes) {
        if (data[at] % 7 == 5 && ++fills > kMaxFills) continue;
        int32_t v[5];
        for (int i = 0; i < 5; ++i) v[i] = Read32(data + at + 1 + 4 * i);
        fuzzkit::RunUntilFatal([&] { Draw(data[at], v); });
    }
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
