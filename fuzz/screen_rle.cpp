// Arbitrary bytes drawn as a screen run-length array into an arbitrary
// rectangle. The input: screen 0's top / 2, its x offset / 8 (at most the
// extra rows), four 32-bit rectangle values x1, y1, x2, y2, then the array's
// bytes. The screen buffers are tracked blocks of their exact size, so that
// a write outside one trips the sanitizer; every buffer but screen 0's
// pixels and background, and the array itself, must come out unchanged, and
// those two only inside the rectangle.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "gfx/virtual_screens.h"
#include "commands/screen_rle.h"
#include "script/arrays.h"
#include "store/globs.h"
#include "testkit/small_game.h"

namespace {

constexpr size_t kHeaderBytes = 2 + 16;
// Buffer globs 1..8: the four screens' pixels and backgrounds; screen 0's
// are 1 and 5.
constexpr int kFirstBuffer = 1;
constexpr int kLastBuffer = 8;
constexpr int kArrayVar = 3;

int g_trackedAtStart = 0;

int32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

// A glob's bytes (none when it does not exist).
struct Span {
    const uint8_t* data;
    size_t size;
};

Span Contents(int type, int number) {
    const uint8_t* p = GetGlobAddr(type, number);
    const int32_t size = GetGlobHeapSize(type, number);
    return p && size > 0 ? Span{p, static_cast<size_t>(size)} : Span{nullptr, 0};
}

// The buffers' and the array's bytes before the draw, in vectors kept from
// one input to the next: a screen buffer is a few hundred kilobytes, and
// fresh vectors for each would cost more than the draw.
std::vector<uint8_t> g_before[kLastBuffer - kFirstBuffer + 1];
std::vector<uint8_t> g_arrayBefore;

void Keep(std::vector<uint8_t>& into, Span bytes) {
    into.assign(bytes.data, bytes.data + bytes.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size <= kHeaderBytes || size > (1u << 14)) return 0;
    testkit::SizeSmallGame({.variables = 256, .arrays = 8, .heapKb = 128, .palettes = 1});
    for (int n = kFirstBuffer; n <= kLastBuffer; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    SetupVirtualScreens(0, 2 * data[0], 640, 480);
    SetScreenXOffset(0, 8u * (data[1] % (kExtraRowBytes / 8 + 1)));
    const int32_t x1 = Read32(data + 2), y1 = Read32(data + 6), x2 = Read32(data + 10), y2 = Read32(data + 14);

    const size_t arrayBytes = size - kHeaderBytes;
    const int32_t array = DimArray(kArrayVar, kArrayByte, 0, 0, 0, static_cast<int32_t>(arrayBytes) - 1);
    int64_t held = 0;
    std::memcpy(ArrayElementBytes(array, &held), data + kHeaderBytes, arrayBytes);

    for (int n = kFirstBuffer; n <= kLastBuffer; ++n) Keep(g_before[n - kFirstBuffer], Contents(kGlobBuffer, n));
    Keep(g_arrayBefore, Contents(kGlobArray, ArrayNumberOf(array)));
    fuzzkit::RunUntilFatal([&] { RLEArrayToScreenRect(array, x1, y1, x2, y2); });
    // Screen 0's buffers may change only in the rectangle's part of each of
    // its rows: everything between those parts is compared.
    const VirtualScreen& vs = GetVirtualScreen(0);
    std::vector<std::pair<size_t, size_t>> mayChange;  // [from, to) in offset order
    for (int64_t row = 0; row < vs.height; ++row) {
        const int64_t y = row + vs.top;
        const int64_t left = std::max<int64_t>(x1, 0), right = std::min<int64_t>(x2, kBufferPitch - 1);
        if (y < y1 || y > y2 || left > right) continue;
        const int64_t start = vs.xOffset + kBufferPitch * row;
        mayChange.push_back({static_cast<size_t>(start + left), static_cast<size_t>(start + right + 1)});
    }
    for (int n = kFirstBuffer; n <= kLastBuffer; ++n) {
        const Span after = Contents(kGlobBuffer, n);
        const std::vector<uint8_t>& was = g_before[n - kFirstBuffer];
        if (after.size != was.size()) std::abort();
        size_t from = 0;
        auto same = [&](size_t to) {
            to = std::min(to, after.size);
            return from >= to || std::memcmp(after.data + from, was.data() + from, to - from) == 0;
        };
        if (n == 1 || n == 5)
            for (const auto& [changeFrom, changeTo] : mayChange) {
                if (!same(changeFrom)) std::abort();
                from = changeTo;
            }
        if (!same(after.size)) std::abort();
    }
    const Span arrayAfter = Contents(kGlobArray, ArrayNumberOf(array));
    if (arrayAfter.size != g_arrayBefore.size() ||
        (arrayAfter.size > 0 && std::memcmp(arrayAfter.data, g_arrayBefore.data(), arrayAfter.size) != 0))
        std::abort();
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
