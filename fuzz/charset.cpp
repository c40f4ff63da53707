// Glyph printing from arbitrary charset bytes. The input is the whole "CHAR"
// glob; every character code is printed at several cursors and right limits,
// into the screen, also into the background and as hidden text, then the
// text rectangle is erased. The charset, the screen buffers and the text mask are
// tracked blocks of their exact size, so that a read or write outside any of
// them trips the sanitizer. Printing with a charset that the glob store takes
// never ends in a fatal report; tracked memory must come back to where the
// set-up left it.
#include "gfx/charset.h"

#include <cstdint>
#include <cstdlib>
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
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"

namespace {

constexpr int kCharset = 1;

// Tracked blocks alive once the room is laid out: every input comes back
// to that count.
int g_trackedWithRoom = 0;

struct Place {
    int32_t x, y, limit;
};

// Where the glyphs are printed: from the top left; at the bottom right
// corner (cut on both sides); from left of and above the screen; past the
// right limit (every glyph refused); along the bottom rows, going past the
// right edge.
constexpr Place kTopLeft{0, 0, 639};
constexpr Place kCorner{630, 476, 100000};
constexpr Place kAboveLeft{-3, -9, 639};
constexpr Place kPastLimit{317, 200, 5};
constexpr Place kBottom{2, 470, 2000};

// Prints every character code from place p on.
void PrintEveryCharacter(const Place& p, bool alsoBackground, bool hideAll) {
    SetGlobalVar(kVarHideAllText, hideAll ? 1 : 0);
    TextState& t = MutableTextState();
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

// The room, its screens and the tables are laid out once; an input then
// changes only the text state, print slot 0, the hidden-text variable, the
// current room, screen 0's buffers, strips and text mask, and its own
// charset glob (and the settings and dialogs when it ends in a fatal
// report). Those are put back as the set-up left them, so that every input
// starts from the same state as the first.
void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    // Every glob of the input lies off the heap.
    fuzzkit::SetUpTextRoom(64);
    g_trackedWithRoom = PM_liveCount();
}

void ResetForNextInput() {
    NukeGlob(kGlobCharset, kCharset);
    ResetCharsets();
    ResetPrintSlots();
    SetGlobalVar(kVarHideAllText, 0);
    SetCurrentRoom(fuzzkit::kTextRoom);
    PM_keepFreedBlocks(true);
    SetupVirtualScreens(0, 0, 640, 480);
    PM_keepFreedBlocks(false);
    ClearStripActorMasks();
    ClearTextMask();
    fuzzkit::ResetSettingsAndDialogs();
    if (PM_liveCount() != g_trackedWithRoom) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    fuzzkit::PutOffHeapGlob(kGlobCharset, kCharset, data, size);

    MutablePrintSlot(0).defaultCharset = kCharset;
    TextState& t = MutableTextState();
    t.charset = kCharset;
    t.colour = 15;
    for (int i = 0; i < 256; ++i) t.remap[i] = static_cast<uint8_t>(255 - i);
    fuzzkit::RunUntilFatal([] {
        for (const Place& p : {kTopLeft, kCorner, kAboveLeft, kPastLimit, kBottom})
            PrintEveryCharacter(p, false, false);
        // Into the background too: a refused glyph draws nowhere, so the
        // place past the limit adds nothing here.
        for (const Place& p : {kTopLeft, kCorner, kAboveLeft, kBottom}) PrintEveryCharacter(p, true, false);
        // Hidden text takes the same way up to the pixels, which it leaves.
        PrintEveryCharacter(kBottom, false, true);
        for (int c = 0; c < 256; ++c) (void)GetGlyphWidth(c);
        const TextState& s = GetTextState();
        ClearTextRect(s.boxLeft, s.boxTop, s.boxRight, s.boxBottom);
        // Rectangles past every edge of the screen: a few rows at its top
        // and at its bottom take the same clipping as the whole screen.
        ClearTextRect(-50, -50, 2000, 3);
        ClearTextRect(-50, 476, 2000, 2000);
        SetCurrentRoom(0);
        ClearTextRect(600, 470, 700, 500);
    });
    ResetForNextInput();
    return 0;
}
