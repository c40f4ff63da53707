// Glyph printing from arbitrary charset bytes. The input is the whole "CHAR"
// glob; every character code is printed at several cursors and right limits,
// once into the screen and once also into the background, then the text
// rectangle is erased. The charset, the screen buffers and the text mask are
// tracked blocks of their exact size, so that a read or write outside any of
// them trips the sanitizer. Printing with a charset that the glob store takes
// never ends in a fatal report; tracked memory must come back to where it
// started.
#include "gfx/charset.h"

#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_harness.h"
#include "fuzz/text_room.h"
#include "gfx/print_slots.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"

namespace {

constexpr int kCharset = 1;

int g_trackedAtStart = 0;

void PrintEveryCharacter(bool alsoBackground, bool hideAll) {
    struct Place {
        int32_t x, y, limit;
    };
    constexpr Place kPlaces[] = {
        {0, 0, 639}, {630, 476, 100000}, {-3, -9, 639}, {317, 200, 5}, {2, 470, 2000}};
    SetGlobalVar(kVarHideAllText, hideAll ? 1 : 0);
    TextState& t = MutableTextState();
    for (const Place& p : kPlaces) {
        t.cursorX = p.x;
        t.cursorY = p.y;
        t.rightLimit = p.limit;
        t.firstGlyph = true;
        t.boxReset = true;
        for (int c = 0; c < 256; ++c) {
            PrintGlyph(c, alsoBackground);
            // Keep the cursor on the screen's rows and columns now and then.
            if (t.cursorX > 700) t.cursorX = p.x;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    // Every glob of the input lies off the heap.
    fuzzkit::SetUpTextRoom(64);
    fuzzkit::PutOffHeapGlob(kGlobCharset, kCharset, data, size);

    MutablePrintSlot(0).defaultCharset = kCharset;
    TextState& t = MutableTextState();
    t.charset = kCharset;
    t.colour = 15;
    for (int i = 0; i < 256; ++i) t.remap[i] = static_cast<uint8_t>(255 - i);
    fuzzkit::RunUntilFatal([] {
        PrintEveryCharacter(false, false);
        PrintEveryCharacter(true, false);
        PrintEveryCharacter(false, true);
        for (int c = 0; c < 256; ++c) (void)GetGlyphWidth(c);
        const TextState& s = GetTextState();
        ClearTextRect(s.boxLeft, s.boxTop, s.boxRight, s.boxBottom);
        ClearTextRect(-50, -50, 2000, 2000);
        SetCurrentRoom(0);
        ClearTextRect(600, 470, 700, 500);
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
