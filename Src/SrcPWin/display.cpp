// The display back ends take this file over. Until they are built there is no
// window to copy to: the speed test answers a fixed, comfortable pass count at
// once instead of spinning for a second, the copies do nothing, and the
// palette hand-over only keeps the colours it was given.
#include "SrcPWin/display.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPaletteBytes = 768;

struct DisplayState {
    uint8_t palette[kPaletteBytes] = {};
    int handOvers = 0;
};

DisplayState g_display;

}  // namespace

int RunDisplaySpeedPasses() {
    return 60;
}

void SetDisplayPalette(const uint8_t* colours, int first, int last, int refreshTables) {
    first = std::max(first, 0);
    last = std::min(last, kPaletteBytes / 3 - 1);
    if (first <= last)
        std::memcpy(g_display.palette + 3 * first, colours + 3 * first,
                    static_cast<size_t>(3 * (last - first + 1)));
    ++g_display.handOvers;
}

void CopyBuffersToVideo() {}

const uint8_t* LastDisplayPalette() {
    return g_display.palette;
}

int DisplayPaletteHandOvers() {
    return g_display.handOvers;
}

void ResetDisplay() {
    g_display = DisplayState{};
}
