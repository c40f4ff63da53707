// Plays arbitrary bytes as a clip file: the first byte chooses the target
// (screen, background or an image), the rest is written to a file that
// OpenVideo opens through libav; the frames of the clip then go through
// UpdateVideo. A clip that does not open answers -1; one that opens plays
// or ends, and never writes outside its target.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/video.h"
#include "fuzz/fuzz_harness.h"
#include "gfx/palettes.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "system/tracked_memory.h"
#include "testkit/small_game.h"

namespace {

constexpr int kImage = 2;
constexpr int kMaxFrames = 30;
constexpr uint16_t kHeapKb = 1024;

// Tracked blocks alive once the engine is set up: every input comes back
// to that count.
int g_trackedWithScreens = 0;
// The current virtual screen as the set-up leaves it (a clip's frame makes
// screen 0 current).
int g_setUpScreen = -1;

// The screens laid out and filled (strips marked), the video library found.
void LayOutScreens() {
    SetupVirtualScreens(0, 0, 640, 480);
    LoadSmackerLibrary();
}

// The engine is sized and laid out once. The screens' buffers are globs off
// the heap, so that a write past any of them trips the sanitizer.
void SetUpOnce() {
    fuzzkit::InstallFuzzEnvironment();
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .images = 4, .heapKb = kHeapKb});
    for (int n = 1; n <= 8; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    LayOutScreens();
    g_setUpScreen = CurrentVirtScreen();
    g_trackedWithScreens = PM_liveCount();
}

// A clip changes the video state, its image glob and the heap, screen 0's
// buffers and strips and the current screen, the palette (and the settings
// and dialogs when it ends in a fatal report). Those are put back as the
// set-up left them (the heap made afresh), so that every input starts from
// the same state as the first.
void ResetForNextInput() {
    ResetVideo();
    NukeGlob(kGlobImages, kImage);
    // Screen 3's buffer too, which a fetch marks used: the layout makes it
    // again only when it is gone.
    NukeGlob(kGlobBuffer, 4);
    PM_keepFreedBlocks(true);
    InitHeap(int32_t{kHeapKb} * 1024, 1);
    LayOutScreens();
    AllocatePalettes(0);
    PM_keepFreedBlocks(false);
    SetCurrentVirtScreen(g_setUpScreen);
    ClearStripActorMasks();
    fuzzkit::ResetSettingsAndDialogs();
    if (PM_liveCount() != g_trackedWithScreens) std::abort();
}

// Each input is written as this file: in memory (tmpfs) where there is
// one, so that a write per input costs no disk work; removed at the run's end.
struct ClipFile {
    std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/brelt_fuzz_clip_" + std::to_string(getpid());
    ~ClipFile() { ::unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    static const ClipFile clip;
    const std::string& path = clip.path;
    if (size < 1) return 0;
    constexpr int32_t kFlags[] = {kVideoToScreen, kVideoDefaultFlags, kVideoToImage};
    const int32_t flags = kFlags[data[0] % 3];
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    fuzzkit::RunUntilFatal([&] {
        if (OpenVideo(path.c_str(), flags, kImage) != 0) return;
        for (int frame = 0; frame < kMaxFrames && IsVideoPlaying(); ++frame) UpdateVideo();
    });
    ResetForNextInput();
    return 0;
}
