// Saved games on a busy game: the file's blocks and their order, a save and
// load through the frame, a failed write that keeps the earlier file, and
// files that fail a check refused with the game unchanged.
#include "engine/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "engine/save_state.h"
#include "gfx/virtual_screens.h"
#include "platform/file_replace.h"
#include "platform/win_path.h"
#include "script/arrays.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "store/save_request.h"
#include "system/data_file_names.h"
#include "testkit/busy_game.h"
#include "testkit/fake_clock.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One block of a save file as a test sees it.
struct Block {
    std::string id;
    size_t at;
    uint32_t size;
    int type = 0;
    int number = 0;
    uint8_t stamp = 0;     // "DBGL"
    uint8_t modified = 0;  // "HBGL"
};

// The blocks after "VARS", walked by their sizes.
std::vector<Block> GlobBlocks(const Bytes& f) {
    std::vector<Block> blocks;
    size_t at = 8 + BlockSize(f.data() + 8);
    while (at + 8 <= f.size()) {
        Block b{std::string(reinterpret_cast<const char*>(f.data() + at), 4), at, BlockSize(f.data() + at)};
        if (b.id == "DBGL") {
            b.type = ReadLE16(f.data() + at + 8);
            b.number = ReadLE16(f.data() + at + 10);
            b.stamp = f[at + 12];
        } else {
            b.type = ReadLE16(f.data() + at + 12);
            b.number = ReadLE16(f.data() + at + 14);
            b.modified = f[at + 16];
        }
        blocks.push_back(b);
        at += b.size;
    }
    return blocks;
}

const Block* FindBlock(const std::vector<Block>& blocks, int type, int number) {
    for (const Block& b : blocks)
        if (b.type == type && b.number == number) return &b;
    return nullptr;
}

class SaveFileTest : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        folder = testkit::MakeTempDir("savefile");
        clock.emplace(5000);
        ASSERT_TRUE(InitClock());
        testkit::StartBusyGame(folder, *clock, 40);
        testkit::ClearDialogs();
    }
    void TearDown() override {
        platform::SetReplaceFileWriteLimit(-1);
        Reset();
        clock.reset();
    }
    static void Reset() {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    void Frame() {
        clock->Advance(50);
        EngineFrame(1);
    }
    // Asks for a save or load of the named file and runs the frame that
    // carries it out; answers variable 8.
    int32_t Request(int kind, const std::string& name) {
        RequestSaveLoad(kind, 1, name.c_str());
        Frame();
        return GetGlobalVar(kVarSaveLoadResult);
    }
    static Bytes StateImage() {
        Bytes image;
        SaveLoadState(kSaveStateMode, image);
        return image;
    }

    std::string folder;
    std::optional<testkit::FakeClock> clock;
};

TEST_F(SaveFileTest, NamesComeFromTheRequestOrTheBasePathAndSlot) {
    EXPECT_EQ(SaveFileName(7, ""), std::string(BasePath()) + ".007");
    EXPECT_EQ(SaveFileName(7, nullptr), std::string(BasePath()) + ".007");
    EXPECT_EQ(SaveFileName(123, ""), std::string(BasePath()) + ".123");
    EXPECT_EQ(SaveFileName(7, "c:\\saves\\mine.sav"), "c:\\saves\\mine.sav");
    const std::string longest(kMaxPathLength - 1, 'n');
    EXPECT_EQ(SaveFileName(1, longest.c_str()), longest);
    const std::string tooLong(kMaxPathLength, 'n');
    try {
        SaveFileName(1, tooLong.c_str());
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("SaveGame: 'forceSaveGameName' too long for buffer"),
                  std::string::npos);
    }
}

// A Windows name reaches the file through the path mapping: a drive's
// folder, and letter case that does not matter when the file is read back.
TEST_F(SaveFileTest, AWindowsNameGoesThroughThePathMapping) {
    ASSERT_EQ(Request(kSaveRequest, "C:\\QSAVE.SG1"), kGameSaved);
    EXPECT_TRUE(fs::exists(platform::DriveFolder('c') + "/QSAVE.SG1"));
    EXPECT_EQ(Request(kLoadRequest, "c:\\qsave.sg1"), kGameLoaded);
}

// The globs that a save keeps, in type and number order: every array,
// inventory object and actor name whole, a locked room by its lock alone,
// never sound 1, nor a temp, buffer or flobject glob.
TEST_F(SaveFileTest, TheFileHoldsTheStateAndTheGlobsWorthKeeping) {
    uint8_t* inventory = AllocateGlob(kGlobInventory, 1, 16);
    std::memcpy(inventory, "OBCD", 4);
    WriteBigEndianLong(inventory + 4, 16);
    SetInventoryObject(1, 9);
    StoreStringGlob(kGlobActorName, 3, "Zed");
    GLOBLOCKED(kGlobRoom, testkit::kBusySpareRoom);
    ASSERT_EQ(GetRawGlobAddr(kGlobRoom, testkit::kBusySpareRoom), nullptr);
    // Locked sounds are kept, except sound 1.
    GLOBLOCKED(kGlobSound, 1);
    GLOBLOCKED(kGlobSound, 2);
    ASSERT_NE(GetRawGlobAddr(kGlobTemp, kMessageStackGlob), nullptr);

    const std::string file = folder + "/kept.sav";
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);
    const Bytes f = ReadAll(file);
    ASSERT_GE(f.size(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 4), "SAVE");
    EXPECT_EQ(BlockSize(f.data()), f.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 8), 4), "VARS");
    EXPECT_EQ(BlockSize(f.data() + 8), 8u + StateImageBytes());

    const std::vector<Block> blocks = GlobBlocks(f);
    int arrays = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        SCOPED_TRACE(b.id + " " + std::to_string(b.type) + " " + std::to_string(b.number));
        ASSERT_TRUE(b.id == "DBGL" || b.id == "HBGL");
        if (i > 0) {
            EXPECT_LT(blocks[i - 1].type * 65536 + blocks[i - 1].number, b.type * 65536 + b.number);
        }
        EXPECT_TRUE(b.type != kGlobTemp && b.type != kGlobBuffer && b.type != kGlobFlobject);
        EXPECT_FALSE(b.type == kGlobSound && b.number == 1);
        if (b.id == "DBGL") {
            EXPECT_EQ(b.size, 13u);
        }
        if (b.type == kGlobArray) {
            EXPECT_EQ(b.id, "HBGL");
            ++arrays;
        }
    }
    int resident = 0;
    for (int n = 1; n < GlobCount(kGlobArray); ++n) resident += GetRawGlobAddr(kGlobArray, n) != nullptr;
    EXPECT_EQ(arrays, resident);
    EXPECT_GT(arrays, 0);

    const Block* inv = FindBlock(blocks, kGlobInventory, 1);
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->id, "HBGL");
    EXPECT_EQ(inv->size, 17u + 16 + 2);
    EXPECT_EQ(ReadLE16(f.data() + inv->at + inv->size - 2), 9);
    const Block* name = FindBlock(blocks, kGlobActorName, 3);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + name->at + 17 + ArrayHeaderSize())),
              "Zed");
    const Block* sound = FindBlock(blocks, kGlobSound, 2);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->id, "DBGL");
    const Block* room = FindBlock(blocks, kGlobRoom, testkit::kBusySpareRoom);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->id, "DBGL");
    EXPECT_TRUE(room->stamp & 0x80);

    // A new game, then the saved one: the room is locked and not loaded,
    // the inventory, the name and the arrays are back.
    EngineRestart();
    ASSERT_EQ(GetRawGlobAddr(kGlobActorName, 3), nullptr);
    ASSERT_EQ(Request(kLoadRequest, file), kGameLoaded);
    EXPECT_TRUE(testkit::Dialogs().empty());
    EXPECT_TRUE(ISGLOBLOCKED(kGlobRoom, testkit::kBusySpareRoom));
    EXPECT_EQ(GetRawGlobAddr(kGlobRoom, testkit::kBusySpareRoom), nullptr);
    EXPECT_EQ(InventoryObject(1), 9);
    ASSERT_NE(GetRawGlobAddr(kGlobInventory, 1), nullptr);
    EXPECT_EQ(std::memcmp(GetRawGlobAddr(kGlobInventory, 1), "OBCD", 4), 0);
    ASSERT_NE(GetRawGlobAddr(kGlobActorName, 3), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(GetRawGlobAddr(kGlobActorName, 3) + ArrayHeaderSize()), "Zed");
}

// A save and a load each go through the frame's step, and the step after it
// clears the text mask: the next frames draw everything again.
TEST_F(SaveFileTest, ASaveAndALoadComeBackThroughTheFrame) {
    const std::string file = folder + "/round.sav";
    auto maskByte = []() -> uint8_t& { return GetGlobAddr(kGlobBuffer, kZPlaneBuffer)[ZPlaneOffset(0)]; };
    maskByte() = 0xFF;
    Frame();
    ASSERT_EQ(maskByte(), 0xFF);
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);
    EXPECT_EQ(maskByte(), 0);
    EXPECT_EQ(PendingSaveLoad().kind, 0);

    const Bytes f = ReadAll(file);
    const Bytes saved(f.begin() + 16, f.begin() + 16 + StateImageBytes());
    const auto ticks =
        static_cast<int32_t>(ReadLE32(saved.data() + StateRegionOffset(17) + 4 * testkit::kBusyTickerVar));
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_GT(GetGlobalVar(testkit::kBusyTickerVar), ticks);

    ASSERT_TRUE(LoadGameFile(1, file.c_str()));
    const Bytes loaded = StateImage();
    // Slots, actors, variables, locals and palettes are the saved ones.
    for (int region : {3, 9, 17, 19, 79}) {
        SCOPED_TRACE(region);
        const auto from = StateRegionOffset(region);
        EXPECT_TRUE(std::equal(saved.begin() + from, saved.begin() + from + StateRegionBytes(region),
                               loaded.begin() + from));
    }
    EXPECT_EQ(GetGlobalVar(testkit::kBusyTickerVar), ticks);

    maskByte() = 0xFF;
    ASSERT_EQ(Request(kLoadRequest, file), kGameLoaded);
    EXPECT_EQ(maskByte(), 0);
    // The game goes on from the saved slots.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_GT(GetGlobalVar(testkit::kBusyTickerVar), ticks);
    EXPECT_TRUE(testkit::Dialogs().empty());
}

// A changed room image is saved whole and comes back changed; one changed
// after the save is read from disk again. Variables 6 and 7 keep the values
// they had before the load.
TEST_F(SaveFileTest, AModifiedRoomImageComesBackAndVariablesSixAndSevenStay) {
    const std::string file = folder + "/image.sav";
    uint8_t* image = GetGlobAddr(kGlobRoomImage, 1);
    const int32_t size = GetGlobHeapSize(kGlobRoomImage, 1);
    ASSERT_GT(size, 40);
    const uint8_t original = image[size - 1];
    image[size - 1] = static_cast<uint8_t>(original ^ 0x5A);
    GLOBMODIFIED(kGlobRoomImage, 1);
    SetGlobalVar(6, 61);
    SetGlobalVar(7, 71);
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);
    const std::vector<Block> blocks = GlobBlocks(ReadAll(file));
    const Block* block = FindBlock(blocks, kGlobRoomImage, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->id, "HBGL");
    EXPECT_EQ(block->modified, 1);

    NukeGlob(kGlobRoomImage, 1);
    EnsureGlobLoaded(kGlobRoomImage, 1);
    ASSERT_EQ(GetGlobAddr(kGlobRoomImage, 1)[size - 1], original);
    SetGlobalVar(6, 62);
    SetGlobalVar(7, 72);
    ASSERT_EQ(Request(kLoadRequest, file), kGameLoaded);
    EXPECT_TRUE(ISGLOBMODIFIED(kGlobRoomImage, 1));
    EXPECT_EQ(GetGlobHeapSize(kGlobRoomImage, 1), size);
    EXPECT_EQ(GetGlobAddr(kGlobRoomImage, 1)[size - 1], static_cast<uint8_t>(original ^ 0x5A));
    EXPECT_EQ(GetGlobalVar(6), 62);
    EXPECT_EQ(GetGlobalVar(7), 72);

    // Saved unchanged, changed afterwards: the load reads it from disk.
    const std::string plain = folder + "/plain.sav";
    NukeGlob(kGlobRoomImage, 1);
    ASSERT_EQ(Request(kSaveRequest, plain), kGameSaved);
    GetGlobAddr(kGlobRoomImage, 1)[size - 1] ^= 0x5A;
    GLOBMODIFIED(kGlobRoomImage, 1);
    ASSERT_EQ(Request(kLoadRequest, plain), kGameLoaded);
    EXPECT_FALSE(ISGLOBMODIFIED(kGlobRoomImage, 1));
    EXPECT_EQ(GetGlobAddr(kGlobRoomImage, 1)[size - 1], original);
}

// Flobject globs are not saved: a loaded row that held one gets it again
// from its object's room, at the position it was saved with.
TEST_F(SaveFileTest, AFlobjectIsBroughtBackWhereItWas) {
    LoadFlObject(testkit::kBusyFlObject, -1);
    const int row = FindLocalObject(testkit::kBusyFlObject);
    ASSERT_GT(row, 0);
    ASSERT_NE(GetObjectRow(row).flobject, 0u);
    MutableObjectRow(row).x = 7;
    MutableObjectRow(row).y = 9;
    const std::string file = folder + "/flobject.sav";
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);

    LoadFlObject(testkit::kBusyFlObject, row);
    MutableObjectRow(row).x = 1;
    NukeGlob(kGlobFlobject, static_cast<int>(GetObjectRow(row).flobject));
    ASSERT_EQ(Request(kLoadRequest, file), kGameLoaded);
    const ObjectRow& loaded = GetObjectRow(row);
    EXPECT_EQ(loaded.number, static_cast<uint32_t>(testkit::kBusyFlObject));
    EXPECT_EQ(loaded.x, 7);
    EXPECT_EQ(loaded.y, 9);
    EXPECT_EQ(loaded.homeRoom, static_cast<uint32_t>(testkit::kBusySpareRoom));
    ASSERT_NE(loaded.flobject, 0u);
    const uint8_t* glob = GetRawGlobAddr(kGlobFlobject, static_cast<int>(loaded.flobject));
    ASSERT_NE(glob, nullptr);
    EXPECT_EQ(std::memcmp(glob, "FLOB", 4), 0);
}

// A load lays the screens out with the saved band, every buffer of screens
// 0..3 filled with the saved text colour (screen 3's kept from the load),
// whatever band and bytes the running game had.
TEST_F(SaveFileTest, ALoadLeavesEveryScreenFilledWithTheSavedTextColour) {
    struct Case {
        int savedTop, savedBottom;  // the band saved
        int top, bottom;            // the band at the load
    };
    const Case cases[] = {{40, 400, 40, 400}, {40, 400, 0, 480}, {0, 480, 100, 300}, {0, 480, 0, 480}};
    const std::string file = folder + "/screens.sav";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.savedTop) + ".." + std::to_string(c.savedBottom) + " over " +
                     std::to_string(c.top) + ".." + std::to_string(c.bottom));
        SetGlobalVar(kVarDefaultTextColour, 0x1C);
        SetupVirtualScreens(0, c.savedTop, 640, c.savedBottom);
        ASSERT_TRUE(SaveGameFile(1, file.c_str()));
        SetGlobalVar(kVarDefaultTextColour, 0x2D);
        SetupVirtualScreens(0, c.top, 640, c.bottom);
        for (int n = 0; n < kNumVirtualScreens; ++n) {
            const VirtualScreen& vs = GetVirtualScreen(n);
            if (uint8_t* p = ScreenPixels(n)) std::memset(p, 0xEE, vs.bufferSize);
            if (uint8_t* p = ScreenBackground(n)) std::memset(p, 0xEE, vs.bufferSize);
        }
        ASSERT_TRUE(LoadGameFile(1, file.c_str()));
        const int heights[] = {c.savedBottom - c.savedTop, c.savedTop, 480 - c.savedBottom, 13};
        for (int n = 0; n < kNumVirtualScreens; ++n) {
            SCOPED_TRACE("screen " + std::to_string(n));
            const VirtualScreen& vs = GetVirtualScreen(n);
            ASSERT_EQ(vs.height, static_cast<uint32_t>(heights[n]));
            const uint8_t* pixels = ScreenPixels(n);
            ASSERT_EQ(pixels != nullptr, heights[n] > 0);
            const auto filled = [&](const uint8_t* p) {
                return std::all_of(p, p + vs.bufferSize, [](uint8_t b) { return b == 0x1C; });
            };
            if (pixels) {
                EXPECT_TRUE(filled(pixels));
            }
            ASSERT_EQ(ScreenBackground(n) != nullptr, n == 0);
            if (n == 0) {
                EXPECT_TRUE(filled(ScreenBackground(0)));
            }
        }
    }
}

// A write that fails midway answers 202 and leaves the earlier save as it
// was, with no new file beside it.
// The file is written from the heap's globs where they lie: it must be the
// file built whole, inventory object and all.
TEST_F(SaveFileTest, TheFileWrittenFromTheHeapIsTheOneBuiltWhole) {
    uint8_t* inventory = AllocateGlob(kGlobInventory, 1, 16);
    std::memcpy(inventory, "OBCD", 4);
    WriteBigEndianLong(inventory + 4, 16);
    SetInventoryObject(1, 9);
    StoreStringGlob(kGlobActorName, 3, "Zed");
    const std::string file = folder + "/whole.sav";
    ASSERT_TRUE(SaveGameFile(1, file.c_str()));
    const Bytes written = ReadAll(file);
    EXPECT_EQ(BlockSize(written.data()), written.size());
    EXPECT_EQ(written, BuildSaveFile());
}

// A glob moved off the heap can be larger than the heap itself: its save
// must still load, and the glob comes back off the heap.
TEST_F(SaveFileTest, AGlobLargerThanTheHeapMovedOffItComesBack) {
    const int32_t size = static_cast<int32_t>(2 * HeapTotalSize());
    MakeGlobOffHeap(kGlobScaleTable, 1, 1);
    uint8_t* table = AllocateGlob(kGlobScaleTable, 1, size);
    ASSERT_NE(table, nullptr);
    std::memset(table, 'q', static_cast<size_t>(size));
    GLOBMODIFIED(kGlobScaleTable, 1);
    const std::string file = folder + "/offheap.sav";
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);

    GetGlobAddr(kGlobScaleTable, 1)[0] = 'z';
    testkit::ClearDialogs();
    ASSERT_EQ(Request(kLoadRequest, file), kGameLoaded);
    EXPECT_TRUE(testkit::Dialogs().empty());
    EXPECT_TRUE(ISGLOBOFFHEAP(kGlobScaleTable, 1));
    ASSERT_EQ(GetGlobHeapSize(kGlobScaleTable, 1), size);
    EXPECT_EQ(GetGlobAddr(kGlobScaleTable, 1)[0], 'q');
}

TEST_F(SaveFileTest, AFailedWriteKeepsTheEarlierSave) {
    const std::string file = folder + "/saves/game.sav";
    fs::create_directories(folder + "/saves");
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);
    const Bytes earlier = ReadAll(file);
    for (int i = 0; i < 5; ++i) Frame();
    platform::SetReplaceFileWriteLimit(static_cast<int64_t>(earlier.size() / 2));
    EXPECT_EQ(Request(kSaveRequest, file), kGameNotSaved);
    EXPECT_EQ(ReadAll(file), earlier);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder + "/saves")) ++entries;
    EXPECT_EQ(entries, 1);
    // A folder that does not exist fails the same way.
    platform::SetReplaceFileWriteLimit(-1);
    EXPECT_EQ(Request(kSaveRequest, folder + "/none/game.sav"), kGameNotSaved);
}

// Files that fail a check: each answers 204 with a warning, and the game is
// as it was.
// Each load reads its file into the buffer that the one before used: a
// shorter file after a longer one is read and checked on its own bytes, and a
// longer one after it whole.
TEST_F(SaveFileTest, LoadsOfShorterAndLongerFilesEachReadTheirOwnBytes) {
    const std::string longer = folder + "/longer.sav";
    ASSERT_EQ(Request(kSaveRequest, longer), kGameSaved);
    const Bytes whole = ReadAll(longer);
    const std::vector<Block> blocks = GlobBlocks(whole);
    const Block* array = nullptr;
    for (const Block& b : blocks)
        if (b.type == kGlobArray && b.id == "HBGL") array = &b;
    ASSERT_NE(array, nullptr);
    // The same save without that array's block: a whole save, shorter.
    Bytes without = whole;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(array->at),
                  without.begin() + static_cast<std::ptrdiff_t>(array->at + array->size));
    WriteBigEndianLong(without.data() + 4, static_cast<uint32_t>(without.size()));
    const std::string shorter = folder + "/shorter.sav";
    WriteAll(shorter, without);
    // The shorter file cut before its last block ends: refused, though the
    // buffer still holds the longer file's bytes past its end.
    const std::string cut = folder + "/cut.sav";
    WriteAll(cut, Bytes(without.begin(), without.end() - 1));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(LoadGameFile(1, longer.c_str()));
        EXPECT_NE(GetRawGlobAddr(kGlobArray, array->number), nullptr);
        testkit::ClearDialogs();
        EXPECT_FALSE(LoadGameFile(1, cut.c_str()));
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        EXPECT_NE(testkit::Dialogs()[0].text.find("SAVE size"), std::string::npos) << testkit::Dialogs()[0].text;
        EXPECT_NE(GetRawGlobAddr(kGlobArray, array->number), nullptr);
        ASSERT_TRUE(LoadGameFile(1, shorter.c_str()));
        EXPECT_EQ(GetRawGlobAddr(kGlobArray, array->number), nullptr);
    }
    // The file is read from the end of the state image on, then up to it:
    // files that end just before, at and just after that point, each a save
    // of its own length, are read whole (the first one is refused, its image
    // cut short; the others hold no glob).
    const size_t head = 16 + static_cast<size_t>(StateImageBytes());
    for (const size_t length : {head - 1, head, head + 1}) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(LoadGameFile(1, longer.c_str()));
        Bytes cutAt(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        WriteBigEndianLong(cutAt.data() + 4, static_cast<uint32_t>(length));
        WriteAll(cut, cutAt);
        testkit::ClearDialogs();
        EXPECT_EQ(LoadGameFile(1, cut.c_str()), length >= head);
        EXPECT_EQ(testkit::Dialogs().size(), length >= head ? 0u : 1u);
        EXPECT_EQ(GetRawGlobAddr(kGlobArray, array->number) != nullptr, length < head);
    }
    // A file longer than the buffer (bytes after the save's own are not
    // read as blocks) takes a larger one, read whole.
    Bytes padded = whole;
    padded.resize((size_t{2} << 20) + 1, 0);
    ASSERT_LE(padded.size(), static_cast<size_t>(MaxSaveFileBytes()));
    const std::string longest = folder + "/longest.sav";
    WriteAll(longest, padded);
    ASSERT_TRUE(LoadGameFile(1, shorter.c_str()));
    ASSERT_TRUE(LoadGameFile(1, longest.c_str()));
    EXPECT_NE(GetRawGlobAddr(kGlobArray, array->number), nullptr);
}

// The globs of a save longer than a read piece come back byte for byte, the
// pieces read from the last to the first.
TEST_F(SaveFileTest, GlobsReadInSeveralPiecesComeBackWhole) {
    constexpr int kFirstVar = 200, kArrays = 2, kElements = 400000;
    ASSERT_LT(kFirstVar + kArrays, VariableCount());
    int numbers[kArrays] = {};
    auto elements = [&](int a) { return GetRawGlobAddr(kGlobArray, numbers[a]) + ArrayHeaderSize(); };
    auto pattern = [](int a, int i) { return static_cast<uint8_t>(i * 31 + i / 4099 + a); };
    for (int a = 0; a < kArrays; ++a) {
        numbers[a] = ArrayNumberOf(DimArray(kFirstVar + a, kArrayByte, 0, 0, 0, kElements - 1));
        for (int i = 0; i < kElements; ++i) elements(a)[i] = pattern(a, i);
    }
    const std::string file = folder + "/pieces.sav";
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);
    ASSERT_GT(ReadAll(file).size(), 16u + StateImageBytes() + 3 * 256 * 1024);
    for (int a = 0; a < kArrays; ++a) std::memset(elements(a), 0, kElements);
    ASSERT_TRUE(LoadGameFile(1, file.c_str()));
    for (int a = 0; a < kArrays; ++a) {
        int wrong = 0;
        for (int i = 0; i < kElements; ++i) wrong += elements(a)[i] != pattern(a, i);
        EXPECT_EQ(wrong, 0) << "array " << a;
    }
}

TEST_F(SaveFileTest, FilesThatFailACheckLeaveTheGameUnchanged) {
    // A row of the room holds a flobject, which a load fills again from the
    // room its object lies in.
    LoadFlObject(testkit::kBusyFlObject, -1);
    ASSERT_GT(FindLocalObject(testkit::kBusyFlObject), 0);
    const std::string file = folder + "/good.sav";
    ASSERT_EQ(Request(kSaveRequest, file), kGameSaved);
    const Bytes good = ReadAll(file);
    const std::vector<Block> blocks = GlobBlocks(good);
    const Block* array = nullptr;
    for (const Block& b : blocks)
        if (b.type == kGlobArray && !array) array = &b;
    ASSERT_NE(array, nullptr);
    const size_t firstGlob = blocks.front().at;

    // A glob block of the given bytes put in front of the others.
    auto withBlock = [&](const Bytes& block) {
        Bytes f = good;
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(firstGlob), block.begin(), block.end());
        WriteBigEndianLong(f.data() + 4, static_cast<uint32_t>(f.size()));
        return f;
    };
    auto dbgl = [](int type, int number) {
        Bytes b = {'D', 'B', 'G', 'L', 0, 0, 0, 13, 0, 0, 0, 0, 0x81};
        WriteLE16(b.data() + 8, static_cast<uint16_t>(type));
        WriteLE16(b.data() + 10, static_cast<uint16_t>(number));
        return b;
    };
    auto hbgl = [](int type, int number, const Bytes& bytes, int trailer) {
        Bytes b = {'H', 'B', 'G', 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        WriteBigEndianLong(b.data() + 4, static_cast<uint32_t>(17 + bytes.size() + (trailer >= 0 ? 2 : 0)));
        WriteLE32(b.data() + 8, static_cast<uint32_t>(bytes.size()));
        WriteLE16(b.data() + 12, static_cast<uint16_t>(type));
        WriteLE16(b.data() + 14, static_cast<uint16_t>(number));
        b.insert(b.end(), bytes.begin(), bytes.end());
        if (trailer >= 0)
            b.insert(b.end(), {static_cast<uint8_t>(trailer), static_cast<uint8_t>(trailer >> 8)});
        return b;
    };
    const Bytes obcd = {'O', 'B', 'C', 'D', 0, 0, 0, 8};
    // The good file with the flobject's object moved to another room (the
    // object rooms' list, one byte per object).
    auto withFlObjectRoom = [&](int room) {
        Bytes f = good;
        f[16 + static_cast<size_t>(StateRegionOffset(15)) + testkit::kBusyFlObject] =
            static_cast<uint8_t>(room);
        return f;
    };

    // The good file with field k (13 words a slot) of the first slot in use
    // of the given kind set to value, in the slot table (region 3).
    auto slotFieldAt = [&](int kind) -> std::optional<size_t> {
        const size_t table = 16 + static_cast<size_t>(StateRegionOffset(3));
        for (size_t i = 0; i < 80; ++i) {
            const size_t slot = table + i * 13 * 4;
            if ((ReadLE32(good.data() + slot + 4 * 4) & ~128u) != 0 &&
                ReadLE32(good.data() + slot + 5 * 4) == static_cast<uint32_t>(kind))
                return slot;
        }
        return std::nullopt;
    };
    auto withSlotField = [&](int kind, int field, int32_t value) {
        Bytes f = good;
        const std::optional<size_t> slot = slotFieldAt(kind);
        if (slot) WriteLE32(f.data() + *slot + 4 * static_cast<size_t>(field), static_cast<uint32_t>(value));
        return f;
    };
    constexpr int kGlobalKind = 2, kPcField = 0, kNumberField = 2, kKindField = 5;
    ASSERT_TRUE(slotFieldAt(kGlobalKind).has_value());
    // A script number inside the directory with no data in this game (a
    // room of another game: see the end-to-end tests).
    int noScript = 0;
    for (int n = GlobCount(kGlobScript) - 1; n > 0 && noScript == 0; --n)
        if (GetGlobDiskNumber(kGlobScript, n) == 0 && GetRawGlobAddr(kGlobScript, n) == nullptr) noScript = n;
    ASSERT_GT(noScript, 0);

    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* warning;
    };
    const Case cases[] = {
        {"a script position past the script's end",
         [&] { return withSlotField(kGlobalKind, kPcField, GetGlobSize(kGlobScript, 1) + 100000); },
         "lies outside the"},
        {"a negative script position", [&] { return withSlotField(kGlobalKind, kPcField, -1); },
         "lies outside the"},
        {"a script of another game", [&] { return withSlotField(kGlobalKind, kNumberField, noScript); },
         "is not in this game"},
        {"a script number past the count",
         [&] { return withSlotField(kGlobalKind, kNumberField, GlobCount(kGlobScript)); },
         "is not in this game"},
        {"inventory code of an object past the count",
         [&] {
             Bytes f = withSlotField(kGlobalKind, kKindField, 0);
             WriteLE32(f.data() + *slotFieldAt(kGlobalKind) + 4 * kNumberField,
                       static_cast<uint32_t>(GlobalObjectCount()));
             return f;
         },
         "is not one of this game"},
        {"inventory code of an object not in the inventory",
         [&] {
             Bytes f = withSlotField(kGlobalKind, kKindField, 0);
             WriteLE32(f.data() + *slotFieldAt(kGlobalKind) + 4 * kNumberField, 1);
             return f;
         },
         "is not in this game"},

        {"truncated",
         [&] { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)); },
         "SAVE size"},
        {"foreign",
         [&] {
             Bytes f = good;
             std::memcpy(f.data(), "RIFF", 4);
             return f;
         },
         "Illegal ID (RIFF) in savegame, looking for 'SAVE'"},
        {"empty", [] { return Bytes{}; }, "Illegal ID () in savegame, looking for 'SAVE'"},
        {"not VARS",
         [&] {
             Bytes f = good;
             std::memcpy(f.data() + 8, "VARZ", 4);
             return f;
         },
         "Illegal ID (VARZ) in savegame, looking for 'VARS'"},
        {"VARS size",
         [&] {
             Bytes f = good;
             WriteBigEndianLong(f.data() + 12, BlockSize(f.data() + 8) - 4);
             return f;
         },
         "VARS size"},
        {"a field of the image",
         [&] {
             Bytes f = good;
             WriteLE32(f.data() + 16 + StateRegionOffset(23), 300);
             return f;
         },
         "VARS region 23"},
        {"DBGL size",
         [&] {
             Bytes b = dbgl(kGlobRoom, 3);
             b[7] = 14;
             b.push_back(0);
             return withBlock(b);
         },
         "not 13"},
        {"type 0", [&] { return withBlock(dbgl(0, 1)); }, "outside the directory"},
        {"type 21", [&] { return withBlock(dbgl(21, 1)); }, "outside the directory"},
        {"number 0", [&] { return withBlock(dbgl(kGlobScript, 0)); }, "outside the directory"},
        {"number past the count", [&] { return withBlock(dbgl(kGlobScript, GlobCount(kGlobScript))); },
         "outside the directory"},
        {"a temp glob", [&] { return withBlock(dbgl(kGlobTemp, 4)); }, "never saved"},
        {"a buffer glob", [&] { return withBlock(hbgl(kGlobBuffer, 3, Bytes(10), -1)); }, "never saved"},
        {"a flobject glob", [&] { return withBlock(hbgl(kGlobFlobject, 1, obcd, -1)); }, "never saved"},
        {"a spool buffer", [&] { return withBlock(dbgl(kGlobSpoolBuffer, 1)); }, "never saved"},
        {"a glob twice", [&] { return withBlock(dbgl(array->type, array->number)); }, "saved twice"},
        {"HBGL length past its block",
         [&] {
             Bytes b = hbgl(kGlobNewName, 5, {'A', 0}, -1);
             WriteLE32(b.data() + 8, 40);
             return withBlock(b);
         },
         "bytes in a block of"},
        {"HBGL past SAVE",
         [&] {
             Bytes f = good;
             WriteBigEndianLong(f.data() + blocks.back().at + 4, blocks.back().size + 1);
             return f;
         },
         "runs past the end of SAVE"},
        {"an inventory object past the count",
         [&] { return withBlock(hbgl(kGlobInventory, 2, obcd, GlobalObjectCount())); }, "holds object"},
        {"a name shorter than its header",
         [&] {
             return withBlock(hbgl(kGlobActorName, 5, {'A', 0}, -1));
         },
         "is not whole"},
        {"an array larger than its glob",
         [&] {
             Bytes header(static_cast<size_t>(ArrayHeaderSize()), 0);
             WriteLE32(header.data() + kArrayTypeOffset, kArrayLong);
             WriteLE32(header.data() + kArraySecondHighOffset, 1000);
             return withBlock(hbgl(kGlobArray, 40, header, -1));
         },
         "is not whole"},
        {"more than the heap holds",
         [&] {
             Bytes big(static_cast<size_t>(HeapTotalSize()), 0);
             WriteLE32(big.data() + kArrayTypeOffset, kArrayByte);
             WriteLE32(big.data() + kArraySecondHighOffset,
                       static_cast<uint32_t>(big.size() - ArrayHeaderSize() - 1));
             return withBlock(hbgl(kGlobArray, 41, big, -1));
         },
         "in a heap of"},
        {"a flobject's object in a room without it", [&] { return withFlObjectRoom(1); },
         "flobject of object row"},
        {"a flobject's object in no room", [&] { return withFlObjectRoom(0); }, "flobject of object row"},
        {"a flobject's object past the rooms", [&] { return withFlObjectRoom(GlobCount(kGlobRoom)); },
         "flobject of object row"},
        {"longer than any save",
         [&] {
             Bytes f = good;
             f.resize(static_cast<size_t>(MaxSaveFileBytes()) + 1);
             return f;
         },
         "more than a save of this game holds"},
    };
    const Bytes before = StateImage();
    const int32_t ticks = GetGlobalVar(testkit::kBusyTickerVar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = folder + "/bad.sav";
        WriteAll(bad, c.make());
        testkit::ClearDialogs();
        ASSERT_TRUE(LoadGameFile(1, bad.c_str()) == false);
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        EXPECT_NE(testkit::Dialogs()[0].text.find(c.warning), std::string::npos)
            << testkit::Dialogs()[0].text;
        EXPECT_EQ(StateImage(), before);
        EXPECT_EQ(GetRawGlobAddr(kGlobActorName, 5), nullptr);
        EXPECT_NE(GetRawGlobAddr(array->type, array->number), nullptr);
    }
    // A folder or a FIFO by the name: refused at once, the folder said to
    // be no file.
    const std::string special = folder + "/special.sav";
    for (const bool fifo : {false, true}) {
        fs::remove_all(special);
        if (fifo)
            ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
        else
            fs::create_directory(special);
        testkit::ClearDialogs();
        EXPECT_FALSE(LoadGameFile(1, special.c_str())) << fifo;
        ASSERT_EQ(testkit::Dialogs().size(), 1u) << fifo;
        EXPECT_NE(testkit::Dialogs()[0].text.find("is not a file"), std::string::npos)
            << testkit::Dialogs()[0].text;
        EXPECT_EQ(StateImage(), before);
    }
    fs::remove_all(special);
    // Through the frame: 204, and the game goes on.
    EXPECT_EQ(Request(kLoadRequest, folder + "/bad.sav"), kGameNotLoaded);
    EXPECT_EQ(Request(kLoadRequest, folder + "/missing.sav"), kGameNotLoaded);
    Frame();
    EXPECT_GT(GetGlobalVar(testkit::kBusyTickerVar), ticks);
}

}  // namespace
