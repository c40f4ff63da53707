/*
 * Checks the room-file layer. OpenRoomFile maps a room number through the tables given to
 * SetRoomTables to a data file and an offset, then returns that offset. It opens the file through
 * the PF_ slot layer with the data-file mask and records the slot in a fixed-size cache row tied
 * to the caller's handle variable. The fixture writes masked data files into a temp folder and
 * resets every process-wide store before and after each test: room cache, slots, settings, command
 * line and data-file names.
 */
#include "store/room_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "store/index_file.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalText;

// Bytes of the text without its terminating zero, so each file holds exactly the letters given.
Bytes Letters(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// A game with rooms 1 and 2 in data file 1, room 3 in data file 2, stored
// masked under lower-case names; the engine asks for "mygame.ZV0" and "mygame.(a)".
class RoomFileTest : public testing::Test {
protected:
    void SetUp() override {
        ResetRoomFiles();
        ResetFileHandles();
        testkit::ClearDialogs();
        dir = testkit::MakeTempDir("room_files");
        ResetSettings();
        ResetCommandLine();
        ResetDataFileNames();
        std::remove(testkit::SettingsFilePath().c_str());
        testkit::WriteMaskedFile(Path("mygame.zv0"), Letters("INDEX"));
        // Room 1's text starts at offset 10 and room 2's at offset 20, matching the offsets table
        // below.
        testkit::WriteMaskedFile(Path("mygame.(a)"), Letters("..........ROOM1.....ROOM2"));
        // Stored in upper case, yet still found, because paths are matched without regard to case.
        testkit::WriteMaskedFile(Path("MYGAME.(B)"), Letters("...ROOM3"));
        SetProgramLocation((dir + "/").c_str(), "mygame");
        SetGameSection("mygame");
        SetupDataFileNames();
        // Entry i describes room i: its offset, its data file (0 is the index file) and the name
        // used in project mode; room 4 points at data file 3, which is never written.
        const int32_t offsets[] = {0, 10, 20, 3, 0};
        const uint8_t disks[] = {0, 1, 1, 2, 3};
        const char* names[] = {nullptr, "lobby", "", "..\\up", "hall"};
        SetRoomTables(5, offsets, disks, names);
    }
    void TearDown() override {
        ResetRoomFiles();
        ResetFileHandles();
        ResetRoomTables();
        ResetDataFileNames();
        ResetCommandLine();
        ResetSettings();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    // Seeks from the start before reading, so the result never depends on where earlier reads left
    // the slot.
    static std::string ReadAt(int slot, int32_t offset, int count) {
        std::string out(count, '\0');
        PF_Seek(slot, offset, kSeekStart);
        PF_Read(slot, out.data(), count);
        return out;
    }
    std::string dir;
};

TEST_F(RoomFileTest, RoomsOfOneDataFileShareOneOpen) {
    int var = kNoFile;
    EXPECT_EQ(OpenRoomFile(1, &var), 10);
    ASSERT_NE(var, kNoFile);
    // The mask reported for the last opened room file is the data-file mask, so reads through var
    // come back unmasked.
    EXPECT_EQ(CurrentFileMask(), kDataFileMask);
    EXPECT_EQ(ReadAt(var, 10, 5), "ROOM1");
    int first = var;
    // Moving the position to 0 lets the next check tell reuse of the open file, which leaves it at
    // 0, from a reopen.
    PF_Seek(var, 0, kSeekStart);
    EXPECT_EQ(OpenRoomFile(2, &var), 20);
    EXPECT_EQ(var, first);
    EXPECT_EQ(PF_Tell(var), 0);  // not reopened
    EXPECT_EQ(ReadAt(var, 20, 5), "ROOM2");

    // Room 3 lives in another data file, so the same variable moves to a new open; the count at
    // the end shows the earlier file did not stay open.
    EXPECT_EQ(OpenRoomFile(3, &var), 3);
    EXPECT_EQ(ReadAt(var, 3, 5), "ROOM3");
    EXPECT_EQ(OpenRoomFile(0, &var), 0);
    EXPECT_EQ(ReadAt(var, 0, 5), "INDEX");

    int inUse = 0;
    // Slots run from 1, so slot 0 is skipped.
    for (int s = 1; s < kNumFileSlots; ++s) inUse += PF_SlotInfo(s).inUse;
    EXPECT_EQ(inUse, 1);
}

TEST_F(RoomFileTest, EachVariableOwnsOneCacheRow) {
    int vars[kRoomFileCacheSize + 1];
    for (int& v : vars) v = kNoFile;
    // Rooms cycle through all three data files, yet each distinct variable takes its own row, so
    // one variable more finds no row left.
    for (int i = 0; i < kRoomFileCacheSize; ++i) OpenRoomFile(1 + i % 3, &vars[i]);
    EXPECT_EQ(FatalText([&] { OpenRoomFile(1, &vars[kRoomFileCacheSize]); }),
              "[0,-1] Out of room file handles");

    // Closing one frees its row; closing with -1 on a closed variable touches nothing.
    EXPECT_EQ(OpenRoomFile(-1, &vars[0]), 0);
    EXPECT_EQ(vars[0], kNoFile);
    // The snapshot proves that the second close leaves every row as it was.
    RoomFileCacheRow before[kRoomFileCacheSize];
    for (int r = 0; r < kRoomFileCacheSize; ++r) before[r] = RoomFileCacheEntry(r);
    EXPECT_EQ(OpenRoomFile(-1, &vars[0]), 0);
    for (int r = 0; r < kRoomFileCacheSize; ++r) {
        EXPECT_EQ(RoomFileCacheEntry(r).room, before[r].room);
        EXPECT_EQ(RoomFileCacheEntry(r).slot, before[r].slot);
    }
    // The row freed by vars[0] now serves the spare variable.
    EXPECT_EQ(OpenRoomFile(3, &vars[kRoomFileCacheSize]), 3);
}

TEST_F(RoomFileTest, BadRequestsAreFatal) {
    int var = kNoFile;
    // The upper bound in the message is the table size passed to SetRoomTables minus one: 5 gives
    // max 4.
    EXPECT_EQ(FatalText([&] { OpenRoomFile(5, &var); }), "[0,-1] Room 5 out of bounds (min 0, max 4)");
    // A variable that already holds an open slot is refused rather than replaced.
    int stray = PF_Open(Path("mygame.zv0").c_str(), "rb", 0);
    EXPECT_EQ(FatalText([&] { OpenRoomFile(1, &stray); }),
              "[0,-1] Opening room with already open file handle");
}

TEST_F(RoomFileTest, MissingDataFileShowsDialogAndEnds) {
    int var = kNoFile;
    // A missing data file shows dialog 104 and ends the game through ExitGame, not through a
    // numbered fatal message.
    EXPECT_EQ(FatalText([&] { OpenRoomFile(4, &var); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 104);
    // mygame.(c) is the name of data file 3, taken from room 4's disk entry.
    EXPECT_EQ(testkit::Dialogs()[0].text, "Cannot open file '" + dir + "/mygame.(c)'.");
    EXPECT_EQ(var, kNoFile);
}

TEST_F(RoomFileTest, OpenRoomKeepsTheOffsetOnTheCurrentResourceFile) {
    EXPECT_EQ(OpenRoom(2), 20);
    EXPECT_EQ(CurrentRoomOffset(), 20);
    EXPECT_NE(CurrentResourceFile(), kNoFile);
    EXPECT_EQ(OpenRoom(-1), 0);
    EXPECT_EQ(CurrentResourceFile(), kNoFile);
}

// With -d and a project whose LFLPath is set, each room is a loose unmasked .lfl file named after
// its room name in that folder, and every offset is 0.
TEST_F(RoomFileTest, ProjectModeReadsLooseUnmaskedFiles) {
    std::string loose = testkit::MakeTempDir("room_files/Loose");
    testkit::WritePlainFile(loose + "/00000000.lfl", Letters("LINDEX"));
    testkit::WritePlainFile(loose + "/LOBBY.LFL", Letters("LROOM1"));
    testkit::WritePlainFile(testkit::SettingsFilePath(),
                            Letters("[General]\nProject=proj\n[proj]\nLFLPath="));
    {
        // A Windows-style folder with a trailing separator; the lower-case "loose" still finds the
        // Loose folder created above.
        std::string setting = dir + "\\loose\\\n";
        Bytes all = testkit::ReadStoredFile(testkit::SettingsFilePath());
        all.insert(all.end(), setting.begin(), setting.end());
        testkit::WritePlainFile(testkit::SettingsFilePath(), all);
    }
    const char* args[] = {"/games/mygame", "-d"};
    SetProcessArguments(2, args);
    ASSERT_TRUE(LoadConfig());
    // Clearing the arguments keeps this command line from reaching later tests.
    SetProcessArguments(0, nullptr);

    int var = kNoFile;
    // Room 0 has no name and opens 00000000.lfl.
    EXPECT_EQ(OpenRoomFile(0, &var), 0);
    EXPECT_EQ(CurrentFileMask(), 0);
    EXPECT_EQ(ReadAt(var, 0, 6), "LINDEX");
    EXPECT_EQ(OpenRoomFile(1, &var), 0);
    EXPECT_EQ(ReadAt(var, 0, 6), "LROOM1");
    // An empty name and a name with a parent-folder step are both refused.
    EXPECT_EQ(FatalText([&] { OpenRoomFile(2, &var); }), "[0,-1] Invalid room 2\n");
    EXPECT_EQ(FatalText([&] { OpenRoomFile(3, &var); }), "[0,-1] Invalid room 3\n");
    // var is set back to closed because an open variable would be refused before the name is even
    // looked at.
    var = kNoFile;
    testkit::ClearDialogs();
    EXPECT_EQ(FatalText([&] { OpenRoomFile(4, &var); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    // The name keeps the case given in the table and is joined to LFLPath as written.
    EXPECT_EQ(testkit::Dialogs()[0].text, "Cannot open file '" + dir + "\\loose\\hall.lfl'.");
}

// A script may close a room file through its slot; the slot number that the
// next open hands out must not be taken for the room file.
TEST_F(RoomFileTest, ARowDiesWithItsFile) {
    int var = kNoFile;
    OpenRoomFile(1, &var);
    const int slot = var;
    PF_Close(slot);
    // Row 0 is the row this variable took, since the cache was reset in SetUp.
    EXPECT_EQ(RoomFileCacheEntry(0).slot, kNoFile);

    // The freed slot number is handed out again, as the assertion requires.
    int other = PF_Open(Path("mygame.zv0").c_str(), "rb", 0);
    ASSERT_EQ(other, slot);
    int second = kNoFile;
    // Room 3 needs another data file, so a row still naming the reused slot would hand back the
    // wrong file here.
    EXPECT_EQ(OpenRoomFile(3, &second), 3);
    EXPECT_NE(second, other);
    EXPECT_EQ(ReadAt(second, 3, 5), "ROOM3");
    int rows = 0;
    // Counts rows that still name the reused slot; there must be none.
    for (int r = 0; r < kRoomFileCacheSize; ++r) rows += RoomFileCacheEntry(r).slot == other;
    EXPECT_EQ(rows, 0);
    PF_Close(other);
}

}  // namespace
