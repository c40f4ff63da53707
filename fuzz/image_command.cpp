// Writes arbitrary bytes (or an image shaped from them) to a file that the
// image command loads into an image; then carries out records whose fields
// come from the bytes: draws with every option (into the screen, into a raw
// image, queued), captures, the raw-image edits, remap changes, blank images
// and a save into the same temporary folder. Loads must refuse what is not an
// image or claims more than the file holds; bad images must end in a fatal
// report; nothing may be read or written outside its glob or buffer, and no
// tracked block may be left behind.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/image_fuzz.h"
#include "gfx/room_redraw.h"
#include "gfx/wiz_capture.h"
#include "gfx/wiz_command.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_draw_queue.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "system/file_handles.h"
#include "system/tracked_memory.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

constexpr int kLoaded = 1;  // loaded from the file
constexpr int kRaw = 2;     // a blank raw image: a target and an edit subject
constexpr int kOther = 3;   // the file's bytes again: shadow, source, mask
constexpr int kImages = 4;  // image numbers of the records: 0..3
constexpr int kRecords = 4;
// Bytes of one record, after the first byte of the input.
constexpr size_t kRecordBytes = 48;
constexpr size_t kParameterBytes = 1 + kRecords * kRecordBytes;

int g_trackedAtStart = 0;
std::string g_folder;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallImageFuzzing();
    g_folder = testkit::MakeTempDir("fuzz_image_command");
}

int32_t Read32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void SetName(ImageCommand& c, const std::string& name) {
    const std::string path = g_folder + "/" + name;
    std::memcpy(c.fileName.data(), path.c_str(), std::min(path.size() + 1, c.fileName.size()));
}

// A record from the bytes; file names are always in the temporary folder.
ImageCommand Record(const uint8_t* r) {
    ImageCommand c;
    c.operation = r[0] % 13;
    c.image = r[1] % kImages;
    c.given = static_cast<uint32_t>(Read32(r + 2));
    c.drawFlags = Read32(r + 6) & 0xFFFF;
    c.x = fuzzkit::Read16(r + 10);
    c.y = fuzzkit::Read16(r + 12);
    c.left = fuzzkit::Read16(r + 14);
    c.top = fuzzkit::Read16(r + 16);
    c.right = fuzzkit::Read16(r + 18);
    c.bottom = fuzzkit::Read16(r + 20);
    c.compression = r[22] % 3;
    c.fileKind = r[23] % 2;
    c.angle = fuzzkit::Read16(r + 24);
    c.state = static_cast<uint32_t>(static_cast<int8_t>(r[26]));
    // Scales stay within what a game uses, so that a run stays short.
    c.scale = static_cast<uint32_t>(r[27]) * 8;
    c.shadowImage = r[28] % kImages;
    c.sourceImage = r[29] % kImages;
    c.targetImage = r[30] % kImages;
    c.palette = r[31] % 4;
    c.width = r[32];
    c.height = r[33];
    c.colour = r[34];
    c.x1 = static_cast<int8_t>(r[35]);
    c.y1 = static_cast<int8_t>(r[36]);
    c.x2 = static_cast<int8_t>(r[37]);
    c.y2 = static_cast<int8_t>(r[38]);
    c.remapCount = r[39];
    for (uint32_t i = 0; i < c.remapCount; ++i) {
        c.remapIndexes[i] = static_cast<uint8_t>(r[40] + i * r[41]);
        c.remapValues[c.remapIndexes[i]] = static_cast<uint8_t>(r[42] ^ i);
    }
    c.polygon = r[43];
    SetName(c, r[44] & 1 ? "in.awiz" : "out.awiz");
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (SetUpOnce(), true);
    (void)init;
    if (size < kParameterBytes || size > (1u << 20)) return 0;
    testkit::Bytes file(data + kParameterBytes, data + size);
    if (data[0] & 1) file = fuzzkit::ImageFromBytes(file.data(), file.size());
    testkit::WritePlainFile(g_folder + "/in.awiz", file);
    // Two loads of the file, a blank image and captures of up to a screen.
    fuzzkit::SetUpImageRoom(480, 2048);
    PF_InitFileSubSystem();
    SetGlobalVar(kVarTransparentColour, data[0] >> 1);
    fuzzkit::RunUntilFatal([&] {
        ImageCommand load;
        load.operation = kWizOpLoad;
        load.image = kLoaded;
        load.given = kWizCmdFileName;
        SetName(load, "in.awiz");
        ExecuteWizCommand(load);
        load.image = kOther;
        ExecuteWizCommand(load);
        const Point spot{0, 0};
        CreateRawWizImage(kRaw, 64, 48, kRawWizPalette | kRawWizSpot | kRawWizRemap, 8, &spot);
    });
    for (int i = 0; i < kRecords; ++i) {
        const uint8_t* r = data + 1 + i * kRecordBytes;
        if (r[45] & 1)
            SetFullRedraw();
        else
            ClearFullRedraw();
        fuzzkit::RunUntilFatal([&] { ExecuteWizCommand(Record(r)); });
    }
    fuzzkit::RunUntilFatal([] { DrawQueuedWizImages(); });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
