// Aux frames from arbitrary bytes, drawn through the frame queue. The first
// byte picks the form: the rest as the children of the costume's "AUXD"
// (records of a selector byte, a length byte and the payload), as a frame
// file that a "DISP" names, or as the streams of an "LZSS" block in that
// file (the next four bytes its unpacked size). Bad data must end in a fatal
// report, never a crash, a hang or a write outside the screen.
#include "world/aux_frames.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_harness.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "testkit/block_writer.h"
#include "testkit/small_game.h"
#include "world/actors.h"

namespace {

constexpr int kRoom = 1;
constexpr int kCostume = 1;
constexpr int kActor = 1;
constexpr int kGlobs = 4;
constexpr int kLastBuffer = 9;

int g_trackedAtStart = 0;

// The frame file lives in memory and is opened by its name under
// /proc/self/fd, so that no input writes a file to the disk.
int FrameFile() {
    static const int fd = memfd_create("brelt_fuzz_aux", 0);
    if (fd < 0) std::abort();
    return fd;
}

std::string FramePath() {
    static const std::string path = "/proc/self/fd/" + std::to_string(FrameFile());
    return path;
}

void WriteFile(const testkit::Bytes& bytes) {
    if (ftruncate(FrameFile(), 0) != 0 ||
        pwrite(FrameFile(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
}

testkit::Bytes Children(const uint8_t* data, size_t size) {
    return fuzzkit::BlocksFromBytes("AUXD", {"AXFD", "AXUR", "AXER", "CLRS", "FOFF", "FLEN", "NAME"}, data,
                                    size);
}

testkit::Bytes Costume(const uint8_t* data, size_t size) {
    testkit::Bytes auxd;
    const std::string path = FramePath();
    const testkit::Bytes name(path.c_str(), path.c_str() + path.size() + 1);
    const testkit::Bytes disp =
        testkit::MakeContainer("AUXD", {testkit::MakeContainer("DISP", {testkit::MakeBlock("NAME", name)})});
    switch (data[0] % 3) {
        case 0:
            auxd = Children(data + 1, size - 1);
            break;
        case 1:
            WriteFile(testkit::Bytes(data + 1, data + size));
            auxd = disp;
            break;
        default: {
            if (size < 5) return {};
            testkit::Bytes header;
            testkit::PutLE32(header, 8192);
            header.insert(header.end(), data + 1, data + 5);
            WriteFile(testkit::MakeContainer(
                "LZSS", {testkit::MakeBlock("LZHD", header),
                         testkit::MakeBlock("DATA", testkit::Bytes(data + 5, data + size))}));
            auxd = disp;
        }
    }
    return testkit::MakeContainer("AKOS", {testkit::MakeContainer("AKAX", {testkit::MakeWrap({auxd})})});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (g_trackedAtStart = fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 1 || size > (1u << 16)) return 0;
    const testkit::Bytes costume = Costume(data, size);
    if (costume.empty()) return 0;
    testkit::SizeSmallGame({.variables = 256, .roomLocalVariables = 16, .costumes = kGlobs, .heapKb = 2048});
    for (int n = 1; n <= kLastBuffer; ++n) MakeGlobOffHeap(kGlobBuffer, n, 1);
    SetupVirtualScreens(0, 0, 640, 480);
    SetCurrentRoom(kRoom);
    std::memcpy(AllocateGlob(kGlobCostume, kCostume, static_cast<int32_t>(costume.size())), costume.data(),
                costume.size());
    ActorRecord& actor = MutableActorRecord(kActor);
    actor.room = kRoom;
    actor.costume = kCostume;
    // Most forms of the first byte put the frame at x 0, where codecs 16
    // and 32 draw.
    actor.x = (data[0] >> 2) * 4 - 32;
    actor.y = size % 600 - 60;
    fuzzkit::RunUntilFatal([] {
        ZVQueueAnimAuxFrame(kActor, 0);
        ZVFlushAuxQueue();
        ZVQueueEraseAuxActor(kActor);
        EraseQueuedAuxRects();
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
