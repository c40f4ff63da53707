// Globs read from a data file through the directory, with the file and the
// directory both from the input: the rooms' offsets into the file and their
// disc bytes, each glob's room, offset and the size the index gives, then
// loads straight away, sizes asked of the file, and reads through the
// background loader's queue in pieces. Bad data must end in a fatal report
// (here a FatalError), never a crash, a hang or a read or write outside a
// block.
//
// The input: for each of the three rooms its offset (4 bytes, little-endian)
// and disc byte; for each of six globs its type, room, offset and index size
// (a selector byte, a byte and two 4-byte words); one operation byte per
// glob; the rest is the data file of disc 1.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "fuzz/fuzz_harness.h"
#include "store/background_loader.h"
#include "store/glob_heap.h"
#include "store/glob_load.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "testkit/masked_file.h"

namespace {

constexpr char kGame[] = "globfuzz";
constexpr int kRooms = 3;
constexpr int kGlobs = 6;
constexpr int kGlobsPerType = kGlobs + 1;
constexpr int kRoomBytes = 5;
constexpr int kGlobBytes = 10;
constexpr size_t kHeader = kRooms * kRoomBytes + kGlobs * kGlobBytes + kGlobs;
constexpr int kHeapBytes = 1 << 18;
constexpr int kTypes[] = {kGlobScript, kGlobSound, kGlobCostume, kGlobCharset, kGlobRoom, kGlobRoomImage};

std::string g_folder;
std::string g_discFile;
int g_trackedAtStart = 0;

void SetUpOnce() {
    g_trackedAtStart = fuzzkit::InstallFuzzEnvironment();
    g_folder = testkit::MakeTempDir("glob_read_fuzz") + "/";
    g_discFile = g_folder + kGame + ".(a)";
}

void StartStore() {
    SetGameSection(kGame);
    SetProgramLocation(g_folder.c_str(), kGame);
    SetupDataFileNames();
    PF_InitFileSubSystem();
    if (!InitHeap(kHeapBytes, 1)) std::abort();
    RegisterGlobType(kGlobRoom, kRooms + 1);
    RegisterGlobType(kGlobRoomImage, kRooms + 1);
    for (int type : {kGlobScript, kGlobSound, kGlobCostume, kGlobCharset})
        RegisterGlobType(type, kGlobsPerType);
    QL_InitQueueLoader();
}

// The operations on one glob.
void Operate(uint8_t op, int type, int number) {
    switch (op % 5) {
        case 0:
            EnsureGlobLoaded(type, number);
            break;
        case 1:
            (void)GetGlobSize(type, number);
            break;
        case 2:
            // Queued and read in pieces, then fetched before it is done.
            QL_QueueGlobForLoad(type, number, op >> 3);
            for (int i = 0; i < (op >> 5); ++i) QL_ProcessQueue(1 + (op & 7));
            (void)QL_GetGlobLoadProgress(type, number);
            (void)GetGlobAddr(type, number);
            break;
        case 3:
            QL_QueueGlobForLoad(type, number, op >> 3);
            for (int i = 0; i < 40; ++i) QL_ProcessQueue(20);
            (void)QL_GetGlobLoadProgress(type, number);
            break;
        default:
            QL_QueueGlobForLoad(type, number, 0);
            QL_FinishGlobRead(type, number);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < kHeader || size > (1u << 16)) return 0;
    testkit::WriteMaskedFile(g_discFile, testkit::Bytes(data + kHeader, data + size));
    StartStore();

    // Room 0 is none; rooms 1 to 3 from the input.
    int32_t offsets[kRooms + 1] = {};
    uint8_t discs[kRooms + 1] = {};
    const uint8_t* p = data;
    for (int r = 1; r <= kRooms; ++r, p += kRoomBytes) {
        offsets[r] = static_cast<int32_t>(ReadLE32(p));
        discs[r] = p[4];
    }
    SetRoomTables(kRooms + 1, offsets, discs, nullptr);
    struct Glob {
        int type;
        int number;
    } globs[kGlobs];
    for (int g = 0; g < kGlobs; ++g, p += kGlobBytes) {
        const int type = kTypes[p[0] % std::size(kTypes)];
        const bool isRoom = type == kGlobRoom || type == kGlobRoomImage;
        const int number = isRoom ? 1 + g % kRooms : g + 1;
        globs[g] = {type, number};
        // A room's globs lie at the room's own offset; the others' room,
        // offset and size come from the input.
        if (!isRoom) SetGlobDiskEntry(type, number, p[1] % (kRooms + 2), ReadLE32(p + 2), ReadLE32(p + 6));
    }
    fuzzkit::RunUntilFatal([&] {
        for (int g = 0; g < kGlobs; ++g) Operate(p[g], globs[g].type, globs[g].number);
        // What the queue still holds is read to its end.
        for (int i = 0; i < 8; ++i) QL_ProcessQueue(50);
    });
    fuzzkit::ResetAndCheckTracked(g_trackedAtStart);
    return 0;
}
