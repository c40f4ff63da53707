/*
 * Tests loading globs from a masked data file that holds rooms 1 and 2, through directory entries
 * that give each glob's room, offset and optional size. GetGlobAddr loads an absent glob into the
 * heap and ages the resident ones, while GetRawGlobAddr never loads. Bad entries, wrong ids and
 * overlong lengths are fatal before any heap memory is taken. The tests also cover sizes, WRAP
 * index reports that give file offsets, the lower-level locate and fill steps, loose files, and
 * loads while every allocation repacks the heap.
 */
#include "store/glob_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/error_report.h"
#include "devices/main_window.h"
#include "script/scheduler.h"
#include "store/block_finder.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/index_file.h"
#include "store/room.h"
#include "store/room_files.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/block_writer.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalMessage;
using testkit::MakeBlock;

// Bytes follow seed + 7 * i, wrapping mod 256, so seed 1 gives 1, 8, 15, …, and blocks with
// different seeds differ from their first byte.
Bytes Payload(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// One data file holding rooms 1 and 2. Room 1's data begins 16 bytes into the
// file; every glob's directory offset counts from there.
class GlobLoadTest : public testing::Test {
protected:
    // The file starts with 16 filler bytes, so every room-1 offset is 16 less than the file
    // position.
    static constexpr int32_t kRoom1 = 16;

    void SetUp() override {
        dir = testkit::MakeTempDir("globload");
        ResetSettings();
        SetGameSection("globgame");
        ResetDataFileNames();
        SetProgramLocation((dir + "/").c_str(), "globgame");
        SetupDataFileNames();
        ResetFileHandles();
        PF_InitFileSubSystem();
        ResetGlobLoader();
        ResetGlobStore();
        ResetScheduler();
        ResetRoomState();
        SetCompactOnEveryAllocation(false);
        // The heap has 16384 bytes; several tests check that all of them are still free after a
        // failed or bypassed load.
        ASSERT_TRUE(InitHeap(16384, 1));
        RegisterGlobType(kGlobRoom, 4);
        RegisterGlobType(kGlobScript, 12);
        RegisterGlobType(kGlobSound, 5);
        RegisterGlobType(kGlobRoomImage, 4);
        RegisterGlobType(kGlobTemp, 10);

        Bytes file(kRoom1, 0xEE);
        // place returns the block's offset from room 1's start before appending it. Room 1 is 8 +
        // 300 = 308 bytes, so script3 lands at 308 and sound2 at 308 + 508 = 816.
        auto place = [&](const Bytes& block) {
            uint32_t offset = static_cast<uint32_t>(file.size() - kRoom1);
            testkit::Append(file, block);
            return offset;
        };
        room1 = MakeBlock("RMDA", Payload(300, 1));
        script3 = MakeBlock("SCRP", Payload(500, 2));
        sound2 = MakeBlock("DIGI", Payload(120, 3));
        ASSERT_EQ(place(room1), 0u);
        script3Offset = place(script3);
        sound2Offset = place(sound2);
        // A "SOUN" block where script 4's entry points, so the id check for scripts must reject
        // it.
        badIdOffset = place(MakeBlock("SOUN", Payload(40, 4)));
        lateScriptOffset = place(MakeBlock("SCRP", Payload(64, 5)));
        room2Offset = place(MakeBlock("RMDA", Payload(80, 6)));
        wrappedOffset = place(
            testkit::MakeContainer("SCRP", {MakeBlock("XXXX"), testkit::MakeWrap({MakeBlock("E000")})}));
        // Last in the file: a block whose size claims more than the file holds.
        Bytes tooLong = MakeBlock("SCRP", Payload(32, 7));
        // The length field is rewritten to 5000, more than the file holds behind it.
        WriteBigEndianLong(tooLong.data() + 4, 5000);
        tooLongOffset = place(tooLong);
        testkit::WriteMaskedFile(dir + "/globgame.(a)", file);

        // Only rooms 1 and 2 lie in the file, both on disk 1. Room 2 starts at its block's file
        // position, so entries for room 2 use offset 0.
        const int32_t offsets[] = {0, kRoom1, kRoom1 + static_cast<int32_t>(room2Offset), 0};
        const uint8_t disks[] = {0, 1, 1, 0};
        SetRoomTables(4, offsets, disks, nullptr);
        // Room 1's size is read from the block header, while room 2's comes from the index as 88.
        SetGlobDiskEntry(kGlobRoom, 1, 1, 0, kGlobSizeNotGiven);
        SetGlobDiskEntry(kGlobRoom, 2, 2, 0, 88);
        Script(3, script3Offset);
        Script(4, badIdOffset);
        // This offset lies past the end of the file.
        Script(5, 99999);
        Script(6, tooLongOffset);
        // Room 0 has no data, so script 7 counts as undefined.
        SetGlobDiskEntry(kGlobScript, 7, 0, 0, kGlobSizeNotGiven);  // no room: undefined
        // Marked as not on disk: fetching it gives null and no fatal report.
        SetGlobDiskEntry(kGlobScript, 8, 1, kGlobNotOnDisk, kGlobSizeNotGiven);
        Script(9, lateScriptOffset);
        Script(10, wrappedOffset);
        SetGlobDiskEntry(kGlobSound, 2, 1, sound2Offset, kGlobSizeNotGiven);
    }

    void TearDown() override {
        ResetGlobStore();
        DeinitHeap();
        SetCompactOnEveryAllocation(false);
        // The room file a load left open is closed, so that the next test
        // in this process opens its own.
        ResetRoomFiles();
        ResetFileHandles();
        ResetRoomTables();
        ResetDataFileNames();
        ResetSettings();
        testkit::ClearDialogs();
    }

    // Script n in room 1's data, offset bytes from its start.
    void Script(int n, uint32_t offset) { SetGlobDiskEntry(kGlobScript, n, 1, offset, kGlobSizeNotGiven); }

    // A null pointer never matches, and only block.size() bytes are compared.
    static bool SameBytes(const uint8_t* p, const Bytes& block) {
        return p && std::memcmp(p, block.data(), block.size()) == 0;
    }

    std::string dir;
    Bytes room1, script3, sound2;
    uint32_t script3Offset = 0, sound2Offset = 0, badIdOffset = 0, lateScriptOffset = 0, room2Offset = 0,
             tooLongOffset = 0, wrappedOffset = 0;
};

TEST_F(GlobLoadTest, FetchingAnAbsentDiskGlobLoadsItFromItsRoom) {
    uint8_t* p = GetGlobAddr(kGlobScript, 3);
    ASSERT_TRUE(SameBytes(p, script3));
    EXPECT_EQ(GetGlobHeapSize(kGlobScript, 3), static_cast<int32_t>(script3.size()));
    // A fresh load has age 1, and a loaded glob does not count as clean.
    EXPECT_EQ(GetGlobAge(kGlobScript, 3), 1);
    EXPECT_FALSE(ISGLOBCLEAN(kGlobScript, 3));
    EXPECT_EQ(GetGlobAddr(kGlobScript, 3), p);  // resident: no second load
    EXPECT_TRUE(SameBytes(GetGlobAddr(kGlobRoom, 1), room1));
    EXPECT_TRUE(SameBytes(GetGlobAddr(kGlobSound, 2), sound2));
    // Each later load ages the resident globs by one, so two more loads take script 3 from 1 to 3.
    EXPECT_EQ(GetGlobAge(kGlobScript, 3), 3);  // two loads since
}

// A bad index into a "WRAP" names the glob that holds it and where the
// "WRAP" lies in the data file (or in the glob, once the game changed it),
// never a memory address.
TEST_F(GlobLoadTest, ABadWrapIndexIsReportedAtItsPlaceInTheFile) {
    uint8_t* script = GetGlobAddr(kGlobScript, 10);
    ASSERT_NE(script, nullptr);
    // The WRAP sits 16 bytes into the glob, so the file offset reported is 16 + wrappedOffset +
    // 16.
    constexpr long kWrapInGlob = 8 + 8;  // after "SCRP"'s header and "XXXX"
    const std::string inFile = "findWrappedBlock(script 10 at file offset " +
                               std::to_string(kRoom1 + static_cast<long>(wrappedOffset) + kWrapInGlob) +
                               ",1) overindex range 0 to 0!\n";
    EXPECT_EQ(FatalMessage([&] { findWrappedBlock(script, 1); }), inFile);
    // Once the glob is marked modified, the report gives the offset inside the glob ("script
    // 10+16") instead of a file position.
    GLOBMODIFIED(kGlobScript, 10);
    EXPECT_EQ(FatalMessage([&] { findWrappedBlock(GetGlobAddr(kGlobScript, 10), -1); }),
              "findWrappedBlock(script 10+" + std::to_string(kWrapInGlob) + ",-1) overindex range 0 to 0!\n");
}

TEST_F(GlobLoadTest, LoadsAreShownInTheTitleAndInAMessageBoxWhenAsked) {
    PutIniInt("ShowGlobLoads", 1);
    PutIniInt("StopOnGlobLoads", 1);
    SetupDataFileNames();
    testkit::ClearDialogs();
    GetGlobAddr(kGlobScript, 3);
    // The title reports the finished load, while the one message box announces it first.
    EXPECT_STREQ(WindowTitle(), "Loaded script 3");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].text, "Loading script 3");
}

TEST_F(GlobLoadTest, PurgedGlobsAreLoadedAgainOnTheNextFetch) {
    GetGlobAddr(kGlobScript, 3);
    SetGlobAge(kGlobScript, 3, 127);
    // One glob has age 127 and is purged; the raw lookup then shows it absent without reloading
    // it.
    EXPECT_EQ(PurgeGlobsByAge(127), 1);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 3), nullptr);
    EXPECT_TRUE(SameBytes(GetGlobAddr(kGlobScript, 3), script3));
}

TEST_F(GlobLoadTest, AGlobTheIndexMarksAsMissingStaysAbsentWithoutAMessage) {
    EXPECT_EQ(GetGlobAddr(kGlobScript, 8), nullptr);
    EXPECT_FALSE(LoadGlob(kGlobScript, 8));
}

TEST_F(GlobLoadTest, BadDirectoryEntriesAreFatalBeforeAnythingIsRead) {
    // Reported places are "16+" and then the glob's offset from room 1's start.
    const std::string at = std::to_string(kRoom1) + "+";
    struct Case {
        int number;
        std::string message;
    };
    const Case cases[] = {
        {4, "script 4 not in room 1 at " + at + std::to_string(badIdOffset) + " (a)"},
        {5, "script 5 not in room 1 at " + at + "99999 (a)"},
        {6, "script 6 size 5000 runs out of room 1 at " + at + std::to_string(tooLongOffset)},
        {7, "script 7 undefined"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FatalMessage([&] { GetGlobAddr(kGlobScript, c.number); }), c.message);
        EXPECT_EQ(GetRawGlobAddr(kGlobScript, c.number), nullptr);
    }
    // None of the failing fetches took heap memory.
    EXPECT_EQ(HeapTotalFree(), 16384);
}

TEST_F(GlobLoadTest, SizesComeFromTheIndexOrFromTheDataFile) {
    EXPECT_EQ(GetGlobSize(kGlobRoom, 2), 88);
    EXPECT_EQ(GetGlobSize(kGlobScript, 3), static_cast<int32_t>(script3.size()));
    // For sound 2 the reported size is eight bytes more than the "DIGI" block itself.
    EXPECT_EQ(GetGlobSize(kGlobSound, 2), static_cast<int32_t>(sound2.size()) + 8);
    // GetGlobSize's wrong-id report has no " (a)" suffix, unlike the load's.
    EXPECT_EQ(FatalMessage([] { GetGlobSize(kGlobScript, 4); }),
              "script 4 not in room 1 at " + std::to_string(kRoom1) + "+" + std::to_string(badIdOffset));
    // Only the first 26 characters are compared.
    EXPECT_EQ(FatalMessage([] { GetGlobSize(kGlobScript, 6); }).substr(0, 26), "script 6 size 5000 runs ou");
}

// The loader reads a resolved request into the memory it is given and leaves
// the directory alone: the glob stays absent and its age as it was.
TEST_F(GlobLoadTest, TheLoaderFillsWhatItIsGivenAndTouchesNoDirectoryEntry) {
    SetGlobAge(kGlobScript, 3, 9);
    const GlobLoadRequest request{kGlobScript, 3, 1, script3Offset, kGlobSizeNotGiven};
    GlobBlockPlace place{};
    // Locating gives the file position (16 + offset) and the size from the block header, without
    // touching the heap or the directory.
    ASSERT_TRUE(LocateGlobBlock(request, &place));
    EXPECT_EQ(place.position, kRoom1 + static_cast<int64_t>(script3Offset));
    ASSERT_EQ(place.size, script3.size());
    Bytes memory(place.size);
    // FillGlob writes into caller memory; the glob stays absent, its age stays 9 and the heap
    // stays wholly free.
    ASSERT_TRUE(FillGlob(place, memory.data()));
    EXPECT_EQ(memory, script3);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 3), nullptr);
    EXPECT_EQ(GetGlobAge(kGlobScript, 3), 9);
    EXPECT_EQ(HeapTotalFree(), 16384);

    // Locating alone already runs the id check and gives the same report as a full load.
    const GlobLoadRequest wrongId{kGlobScript, 4, 1, badIdOffset, kGlobSizeNotGiven};
    EXPECT_EQ(
        FatalMessage([&] { LocateGlobBlock(wrongId, &place); }),
        "script 4 not in room 1 at " + std::to_string(kRoom1) + "+" + std::to_string(badIdOffset) + " (a)");
}

TEST_F(GlobLoadTest, IdsAcceptedForEachType) {
    // A MULT id is accepted for scripts and sounds, and sounds accept several tags.
    EXPECT_TRUE(IsValidGlobId(MakeId("SCRP"), kGlobScript));
    EXPECT_TRUE(IsValidGlobId(MakeId("MULT"), kGlobScript));
    EXPECT_FALSE(IsValidGlobId(MakeId("DIGI"), kGlobScript));
    for (uint32_t id : {MakeId("SOUN"), MakeId("DIGI"), MakeId("TALK"), MakeId("XSOU"), MakeId("MULT")})
        EXPECT_TRUE(IsValidGlobId(id, kGlobSound)) << GetIdString(id);
    EXPECT_FALSE(IsValidGlobId(MakeId("AWIZ"), kGlobSound));
}

// With the heap repacked before every allocation, loads that follow one
// another still leave every glob's bytes where the directory says.
TEST_F(GlobLoadTest, LoadsStayCorrectWhileEveryAllocationMovesTheHeap) {
    SetCompactOnEveryAllocation(true);
    // The room and the script are stuck as a pair, and with repacking on, both still move when a
    // later load allocates.
    StickGlobPair(kGlobRoom, 1, kGlobScript, 3);
    uint8_t* room = GetGlobAddr(kGlobRoom, 1);
    uint8_t* script = GetGlobAddr(kGlobScript, 3);
    EXPECT_TRUE(SameBytes(room, room1));
    EXPECT_TRUE(SameBytes(script, script3));
    EXPECT_TRUE(ISGLOBSTUCK(kGlobRoom, 1));
    GetGlobAddr(kGlobSound, 2);  // allocates: both move
    // Each glob's directory entry follows its move, so the raw addresses still point at the right
    // bytes.
    EXPECT_NE(GetRawGlobAddr(kGlobRoom, 1), room);
    EXPECT_TRUE(SameBytes(GetRawGlobAddr(kGlobRoom, 1), room1));
    EXPECT_TRUE(SameBytes(GetRawGlobAddr(kGlobScript, 3), script3));
    EXPECT_TRUE(SameBytes(GetRawGlobAddr(kGlobSound, 2), sound2));
    UnstickGlobPair(kGlobRoom, 1, kGlobScript, 3);
    EXPECT_FALSE(ISGLOBSTUCK(kGlobScript, 3));
}

TEST_F(GlobLoadTest, LooseFilesLoadUnmaskedAndRefuseWrongBlocks) {
    const Bytes block = MakeBlock("SCRP", Payload(70, 9));
    testkit::WritePlainFile(dir + "/loose.scr", block);
    // A loose file is read without masking into the glob slot given.
    EXPECT_EQ(LoadGlobFromFile((dir + "/loose.scr").c_str(), kGlobScript, 10), LooseGlobRead::kRead);
    EXPECT_TRUE(SameBytes(GetRawGlobAddr(kGlobScript, 10), block));

    testkit::WritePlainFile(dir + "/wrong.scr", MakeBlock("AWIZ", Payload(10, 1)));
    // A block whose tag is wrong for the type is fatal, and the message names the tag.
    EXPECT_EQ(FatalMessage([&] { LoadGlobFromFile((dir + "/wrong.scr").c_str(), kGlobScript, 11); }),
              "LOAD: Invalid type AWIZ for script");

    // A block that claims more than the file holds is a failed read.
    Bytes cut = MakeBlock("SCRP", Payload(70, 9));
    // Cut to 40 bytes while its header still claims 78: the read fails and the slot stays empty.
    cut.resize(40);
    testkit::WritePlainFile(dir + "/cut.scr", cut);
    EXPECT_EQ(LoadGlobFromFile((dir + "/cut.scr").c_str(), kGlobScript, 11), LooseGlobRead::kFailed);
    EXPECT_EQ(GetRawGlobAddr(kGlobScript, 11), nullptr);

    testkit::ClearDialogs();
    // A missing file is not fatal; it leaves a report naming the path and shows one message box.
    EXPECT_EQ(LoadGlobFromFile((dir + "/missing.scr").c_str(), kGlobScript, 11), LooseGlobRead::kNotOpened);
    EXPECT_EQ(std::string(LastReportText()), "LOAD: Unable to open for read \"" + dir + "/missing.scr\"");
    EXPECT_EQ(testkit::Dialogs().size(), 1u);
}

}  // namespace
