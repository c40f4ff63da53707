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
#include "testkit/small_game.h"

namespace {

constexpr int kImage = 2;
constexpr int kMaxFrames = 30;

void SetUpEngine() {
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .images = 4, .heapKb = 1024});
    SetupVirtualScreens(0, 0, 640, 480);
    LoadSmackerLibrary();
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
    static const int tracked = fuzzkit::InstallFuzzEnvironment();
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
        SetUpEngine();
        if (OpenVideo(path.c_str(), flags, kImage) != 0) return;
        for (int frame = 0; frame < kMaxFrames && IsVideoPlaying(); ++frame) UpdateVideo();
    });
    fuzzkit::ResetAndCheckTracked(tracked);
    return 0;
}
