/*
 * Tests for numbered file slots and for opening room files. PF_Open hands out slots 1 to 15 and
 * kNoFile once none is free; reads unmask with the mask given at open, while writes never do; and
 * any bad slot other than kNoFile ends in a fatal text. RoomFileTest builds on the same fixture:
 * it writes a small masked game and its room tables, so OpenRoomFile can be checked for sharing
 * one open per data file, owning one cache row per variable, reporting bad rooms and missing
 * files, and reading loose unmasked files in project mode. Slot state is reset before and after
 * each test, so slots always start from 1.
 */
#include "SrcPWin/sys/file_handles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SrcPWin/sys/command_line.h"
#include "SrcPWin/sys/data_file_names.h"
#include "SrcPWin/sys/settings.h"
#include "core/error_report.h"
#include "store/index_file.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalText;

// The bytes of a C string without its terminating zero, so a file written from it holds only the
// visible letters.
Bytes Letters(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

class FileHandlesTest : public testing::Test {
protected:
    // Resetting the handles before initialising the subsystem gives each test every slot free, and
    // clearing dialogs means a test sees only the dialogs its own calls raise.
    void SetUp() override {
        ResetFileHandles();
        PF_InitFileSubSystem();
        testkit::ClearDialogs();
        dir = testkit::MakeTempDir("file_handles");
    }
    void TearDown() override { ResetFileHandles(); }
    std::string Path(const char* name) { return dir + "/" + name; }
    std::string dir;
};

// Fifteen opens fill slots 1 to 15 in order and the sixteenth gets kNoFile, so slot 0 is never
// handed out. Closing slot 7 returns kNoFile, and the next open reuses the freed slot 7.
TEST_F(FileHandlesTest, SixteenOpensGiveSlotsOneToFifteenThenNone) {
    testkit::WritePlainFile(Path("f"), Letters("x"));
    for (int expected = 1; expected <= 15; ++expected)
        EXPECT_EQ(PF_Open(Path("f").c_str(), "rb", 0), expected);
    EXPECT_EQ(PF_Open(Path("f").c_str(), "rb", 0), kNoFile);
    EXPECT_EQ(PF_Close(7), kNoFile);
    EXPECT_EQ(PF_Open(Path("f").c_str(), "rb", 0), 7);
}

TEST_F(FileHandlesTest, ModeLetters) {
    testkit::WritePlainFile(Path("old"), Letters("hello"));
    EXPECT_EQ(PF_Open(Path("missing").c_str(), "rb", 0), kNoFile);
    // An unknown mode letter is refused with kNoFile, just as a missing file is for "rb".
    EXPECT_EQ(PF_Open(Path("old").c_str(), "xb", 0), kNoFile);

    int w = PF_Open(Path("old").c_str(), "wb", 0);  // truncates
    ASSERT_NE(w, kNoFile);
    EXPECT_EQ(PF_FileSize(w), 0);
    PF_Write(w, "ab", 2);
    PF_Close(w);

    int a = PF_Open(Path("old").c_str(), "ab", 0);  // appends
    ASSERT_NE(a, kNoFile);
    // The two bytes written before sit ahead of the append position, so it starts at 2.
    EXPECT_EQ(PF_Tell(a), 2);
    PF_WriteByte(a, 'c');
    PF_Close(a);
    EXPECT_EQ(testkit::ReadStoredFile(Path("old")), Letters("abc"));

    int created = PF_Open(Path("new").c_str(), "ab", 0);  // creates
    ASSERT_NE(created, kNoFile);
    EXPECT_EQ(PF_FileSize(created), 0);
    EXPECT_STREQ(PF_SlotInfo(created).path, Path("new").c_str());
}

// The file holds 16 bytes, so seeking 4 before the end lands at 12. A 10-byte read returns only
// the 4 that are left, and the 0xEE fill shows the bytes beyond them stay unwritten and unmasked.
TEST_F(FileHandlesTest, ShortReadSetsTheErrorFlagAndUnmasksOnlyWhatWasRead) {
    Bytes plain = Letters("0123456789ABCDEF");
    testkit::WriteMaskedFile(Path("masked"), plain);
    int s = PF_Open(Path("masked").c_str(), "rb", kDataFileMask);
    ASSERT_NE(s, kNoFile);
    EXPECT_EQ(PF_Seek(s, -4, kSeekEnd), 12);
    uint8_t buffer[10];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(PF_Read(s, buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, buffer + 4), "CDEF");
    for (int i = 4; i < 10; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
    // The error flag is sticky: a later read from the start still reports it until PF_ClearError,
    // while a fresh open starts clear.
    EXPECT_TRUE(PF_Error(s));
    EXPECT_TRUE(PF_Eof(s));
    PF_Seek(s, 0, kSeekStart);
    PF_Read(s, buffer, 2);
    EXPECT_TRUE(PF_Error(s));  // stays until cleared
    PF_ClearError(s);
    EXPECT_FALSE(PF_Error(s));
    PF_Close(s);
    s = PF_Open(Path("masked").c_str(), "rb", kDataFileMask);
    EXPECT_FALSE(PF_Error(s));
}

// Masked and plain copies of the same 11 bytes must give the same values. Bytes 34 12 read as the
// word 0x1234 and 78 56 34 12 as the long 0x12345678; the big-endian bytes 00 00 01 02 give 0x102.
// Only AB is left for the final long, so it reads 0xAB and sets the error flag.
TEST_F(FileHandlesTest, MaskedAndUnmaskedValueReads) {
    Bytes plain = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x01, 0x02, 0xAB};
    testkit::WriteMaskedFile(Path("masked"), plain);
    testkit::WritePlainFile(Path("plain"), plain);
    for (auto [name, mask] : {std::pair{"masked", kDataFileMask}, std::pair{"plain", uint8_t{0}}}) {
        int s = PF_Open(Path(name).c_str(), "rb", mask);
        ASSERT_NE(s, kNoFile);
        EXPECT_EQ(PF_ReadWord(s), 0x1234) << name;
        EXPECT_EQ(PF_ReadLong(s), 0x12345678u) << name;
        EXPECT_EQ(PF_ReadLongBE(s), 0x00000102u) << name;
        EXPECT_FALSE(PF_Error(s));
        EXPECT_EQ(PF_ReadLong(s), 0xABu) << name;  // missing bytes read as 0
        EXPECT_TRUE(PF_Error(s));
        PF_Close(s);
    }
}

// Although kDataFileMask is given, the stored bytes match those written: the word 0x0201 goes low
// byte first as 1,2, the long 0x06050403 as 3,4,5,6, and the big-endian 0x0708090A as 7,8,9,10.
TEST_F(FileHandlesTest, WritesAreNeverMasked) {
    int s = PF_Open(Path("out").c_str(), "wb", kDataFileMask);
    PF_Write(s, "AB", 2);
    PF_WriteWord(s, 0x0201);
    PF_WriteLong(s, 0x06050403);
    PF_WriteLongBE(s, 0x0708090A);
    PF_Close(s);
    EXPECT_EQ(testkit::ReadStoredFile(Path("out")), (Bytes{'A', 'B', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The 4-byte buffer takes 3 letters plus a terminator. The first call stores ABC but also consumes
// D, E and the zero, since the second call starts at F; that call stops at end of file and returns
// 2.
TEST_F(FileHandlesTest, ReadStringStoresAtMostNAndConsumesTheWholeText) {
    testkit::WritePlainFile(Path("s"), Bytes{'A', 'B', 'C', 'D', 'E', 0, 'F', 'G'});
    int s = PF_Open(Path("s").c_str(), "rb", 0);
    char buffer[4];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(PF_ReadString(s, buffer, 3), 3);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(PF_ReadString(s, buffer, 3), 2);  // ends at the end of the file
    EXPECT_STREQ(buffer, "FG");
}

// With kNoFile, every call returns a default value without a fatal text. Slots 0, 16 and the
// never-opened 7 are fatal, and PF_TouchFilePosition is fatal even for kNoFile.
TEST_F(FileHandlesTest, SlotMinusOneIsHarmlessAndOtherBadSlotsAreFatal) {
    uint8_t b = 0;
    EXPECT_EQ(PF_Read(kNoFile, &b, 1), 0);
    EXPECT_EQ(PF_Write(kNoFile, &b, 1), 0);
    EXPECT_EQ(PF_Seek(kNoFile, 5, kSeekStart), 0);
    EXPECT_EQ(PF_Tell(kNoFile), 0);
    EXPECT_EQ(PF_FileSize(kNoFile), 0);
    EXPECT_TRUE(PF_Eof(kNoFile));
    EXPECT_TRUE(PF_Error(kNoFile));
    EXPECT_EQ(PF_Close(kNoFile), kNoFile);
    EXPECT_FALSE(PF_IsLastUsed(kNoFile));

    EXPECT_EQ(FatalText([] { PF_ReadByte(7); }), "[0,-1] Invalid file handle 7");
    EXPECT_EQ(FatalText([] { PF_Close(0); }), "[0,-1] Invalid file handle 0");
    EXPECT_EQ(FatalText([] { PF_Tell(16); }), "[0,-1] Invalid file handle 16");
    EXPECT_EQ(FatalText([] { PF_TouchFilePosition(kNoFile, 0); }), "[0,-1] Invalid file handle -1");
}

TEST_F(FileHandlesTest, SystemReadErrorIsFatalWithCodeAndPath) {
    // A folder opens for reading, but reading it fails (EISDIR).
    std::string folder = testkit::MakeTempDir("file_handles/folder");
    int s = PF_Open(folder.c_str(), "rb", 0);
    ASSERT_NE(s, kNoFile);
    // The expected text is built from this platform's EISDIR number rather than a fixed value.
    EXPECT_EQ(FatalText([s] { PF_ReadByte(s); }),
              "[0,-1] Error (" + std::to_string(EISDIR) + ") reading file '" + folder + "'");
}

// The latest open counts as last used. Touching another slot's position moves it to that slot and
// seeks it, while a negative position is refused with false.
TEST_F(FileHandlesTest, TouchFilePositionAndLastUsed) {
    testkit::WritePlainFile(Path("t"), Letters("abcdef"));
    int s = PF_Open(Path("t").c_str(), "rb", 0);
    int other = PF_Open(Path("t").c_str(), "rb", 0);
    EXPECT_TRUE(PF_IsLastUsed(other));
    EXPECT_TRUE(PF_TouchFilePosition(s, 3));
    EXPECT_TRUE(PF_IsLastUsed(s));
    EXPECT_EQ(PF_Tell(s), 3);
    EXPECT_FALSE(PF_TouchFilePosition(s, -2));
}

// The directory plus kMaxPathLength letters exceeds the limit, so even a creating "wb" open is
// refused.
TEST_F(FileHandlesTest, OverlongPathsAreRefused) {
    std::string name = dir + "/" + std::string(kMaxPathLength, 'n');
    EXPECT_EQ(PF_Open(name.c_str(), "wb", 0), kNoFile);
}

// The file is stored as Data/Room.Bin, and a request with backslashes and different case still
// finds it.
TEST_F(FileHandlesTest, PathsAreFoundWithoutRegardToCase) {
    testkit::MakeTempDir("file_handles/Data");
    testkit::WritePlainFile(dir + "/Data/Room.Bin", Letters("r"));
    std::string windowsName = dir + "\\DATA\\room.BIN";
    int s = PF_Open(windowsName.c_str(), "rb", 0);
    ASSERT_NE(s, kNoFile);
    EXPECT_EQ(PF_ReadByte(s), 'r');
}

// A game with rooms 1 and 2 in data file 1, room 3 in data file 2, stored
// masked under lower-case names; the engine asks for "mygame.ZV0" and "mygame.(a)".
class RoomFileTest : public FileHandlesTest {
protected:
    // The tables give each room an offset, a disk and a name. Rooms 1 and 2 sit on disk 1 at
    // offsets 10 and 20, room 3 on disk 2 at offset 3, room 0 in the index at 0, and room 4 on
    // disk 3, which has no file. The settings file is removed so one left by an earlier test
    // cannot be read.
    void SetUp() override {
        FileHandlesTest::SetUp();
        ResetSettings();
        ResetCommandLine();
        ResetDataFileNames();
        std::remove(testkit::SettingsFilePath().c_str());
        testkit::WriteMaskedFile(Path("mygame.zv0"), Letters("INDEX"));
        testkit::WriteMaskedFile(Path("mygame.(a)"), Letters("..........ROOM1.....ROOM2"));
        // Stored in upper case, yet room 3 is read from it, relying on case-free lookup.
        testkit::WriteMaskedFile(Path("MYGAME.(B)"), Letters("...ROOM3"));
        SetProgramLocation((dir + "/").c_str(), "mygame");
        SetGameSection("mygame");
        SetupDataFileNames();
        const int32_t offsets[] = {0, 10, 20, 3, 0};
        const uint8_t disks[] = {0, 1, 1, 2, 3};
        const char* names[] = {nullptr, "lobby", "", "..\\up", "hall"};
        SetRoomTables(5, offsets, disks, names);
    }
    void TearDown() override {
        FileHandlesTest::TearDown();
        ResetRoomTables();
        ResetDataFileNames();
        ResetCommandLine();
        ResetSettings();
    }
    // Seeks, then reads count bytes; a short read leaves zeros at the end of the returned string.
    static std::string ReadAt(int slot, int32_t offset, int count) {
        std::string out(count, '\0');
        PF_Seek(slot, offset, kSeekStart);
        PF_Read(slot, out.data(), count);
        return out;
    }
};

// Asking the same variable for room 2 returns the new offset on the same slot without reopening,
// shown by the position left at 0. Rooms 3 and 0 move the variable to other files, and a final
// count of one slot in use shows each move closed the file before.
TEST_F(RoomFileTest, RoomsOfOneDataFileShareOneOpen) {
    int var = kNoFile;
    EXPECT_EQ(OpenRoomFile(1, &var), 10);
    ASSERT_NE(var, kNoFile);
    EXPECT_EQ(CurrentFileMask(), kDataFileMask);
    EXPECT_EQ(ReadAt(var, 10, 5), "ROOM1");
    int first = var;
    PF_Seek(var, 0, kSeekStart);
    EXPECT_EQ(OpenRoomFile(2, &var), 20);
    EXPECT_EQ(var, first);
    EXPECT_EQ(PF_Tell(var), 0);  // not reopened
    EXPECT_EQ(ReadAt(var, 20, 5), "ROOM2");

    EXPECT_EQ(OpenRoomFile(3, &var), 3);
    EXPECT_EQ(ReadAt(var, 3, 5), "ROOM3");
    EXPECT_EQ(OpenRoomFile(0, &var), 0);
    EXPECT_EQ(ReadAt(var, 0, 5), "INDEX");

    int inUse = 0;
    for (int s = 1; s < kNumFileSlots; ++s) inUse += PF_SlotInfo(s).inUse;
    EXPECT_EQ(inUse, 1);
}

// kRoomFileCacheSize variables, cycling over rooms 1 to 3, fill the cache. One more variable is
// fatal even though its room's file is already open.
TEST_F(RoomFileTest, EachVariableOwnsOneCacheRow) {
    int vars[kRoomFileCacheSize + 1];
    for (int& v : vars) v = kNoFile;
    for (int i = 0; i < kRoomFileCacheSize; ++i) OpenRoomFile(1 + i % 3, &vars[i]);
    EXPECT_EQ(FatalText([&] { OpenRoomFile(1, &vars[kRoomFileCacheSize]); }),
              "[0,-1] Out of room file handles");

    // Closing one frees its row; closing with -1 on a closed variable touches nothing.
    EXPECT_EQ(OpenRoomFile(-1, &vars[0]), 0);
    EXPECT_EQ(vars[0], kNoFile);
    RoomFileCacheRow before[kRoomFileCacheSize];
    for (int r = 0; r < kRoomFileCacheSize; ++r) before[r] = RoomFileCacheEntry(r);
    EXPECT_EQ(OpenRoomFile(-1, &vars[0]), 0);
    for (int r = 0; r < kRoomFileCacheSize; ++r) {
        EXPECT_EQ(RoomFileCacheEntry(r).room, before[r].room);
        EXPECT_EQ(RoomFileCacheEntry(r).slot, before[r].slot);
    }
    // Once row 0 is freed, the extra variable opens.
    EXPECT_EQ(OpenRoomFile(3, &vars[kRoomFileCacheSize]), 3);
}

// The table has entries 0 to 4, so room 5 is out of bounds. A variable holding a slot from a plain
// PF_Open is refused.
TEST_F(RoomFileTest, BadRequestsAreFatal) {
    int var = kNoFile;
    EXPECT_EQ(FatalText([&] { OpenRoomFile(5, &var); }), "[0,-1] Room 5 out of bounds (min 0, max 4)");
    int stray = PF_Open(Path("mygame.zv0").c_str(), "rb", 0);
    EXPECT_EQ(FatalText([&] { OpenRoomFile(1, &stray); }),
              "[0,-1] Opening room with already open file handle");
}

// Room 4's disk 3 maps to mygame.(c), which does not exist. The result is dialog 104 with the full
// path, then the game exits, and the variable stays kNoFile.
TEST_F(RoomFileTest, MissingDataFileShowsDialogAndEnds) {
    int var = kNoFile;
    EXPECT_EQ(FatalText([&] { OpenRoomFile(4, &var); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].id, 104);
    EXPECT_EQ(testkit::Dialogs()[0].text, "Cannot open file '" + dir + "/mygame.(c)'.");
    EXPECT_EQ(var, kNoFile);
}

// OpenRoom keeps the offset and the file in shared state, and -1 closes the file.
TEST_F(RoomFileTest, OpenRoomKeepsTheOffsetOnTheCurrentResourceFile) {
    EXPECT_EQ(OpenRoom(2), 20);
    EXPECT_EQ(CurrentRoomOffset(), 20);
    EXPECT_NE(CurrentResourceFile(), kNoFile);
    EXPECT_EQ(OpenRoom(-1), 0);
    EXPECT_EQ(CurrentResourceFile(), kNoFile);
}

// The loose folder's setting is appended after writing because its text depends on dir, and it is
// given with backslashes and different case. Loaded with the -d argument, the settings select
// project proj, and rooms are then read unmasked from offset 0: room 0 from 00000000.lfl and room
// 1 under its upper-cased name.
TEST_F(RoomFileTest, ProjectModeReadsLooseUnmaskedFiles) {
    std::string loose = testkit::MakeTempDir("file_handles/Loose");
    testkit::WritePlainFile(loose + "/00000000.lfl", Letters("LINDEX"));
    testkit::WritePlainFile(loose + "/LOBBY.LFL", Letters("LROOM1"));
    testkit::WritePlainFile(testkit::SettingsFilePath(),
                            Letters("[General]\nProject=proj\n[proj]\nLFLPath="));
    {
        std::string setting = dir + "\\loose\\\n";
        Bytes all = testkit::ReadStoredFile(testkit::SettingsFilePath());
        all.insert(all.end(), setting.begin(), setting.end());
        testkit::WritePlainFile(testkit::SettingsFilePath(), all);
    }
    const char* args[] = {"/games/mygame", "-d"};
    SetProcessArguments(2, args);
    ASSERT_TRUE(LoadConfig());
    SetProcessArguments(0, nullptr);

    int var = kNoFile;
    EXPECT_EQ(OpenRoomFile(0, &var), 0);
    EXPECT_EQ(CurrentFileMask(), 0);
    EXPECT_EQ(ReadAt(var, 0, 6), "LINDEX");
    EXPECT_EQ(OpenRoomFile(1, &var), 0);
    EXPECT_EQ(ReadAt(var, 0, 6), "LROOM1");
    EXPECT_EQ(FatalText([&] { OpenRoomFile(2, &var); }), "[0,-1] Invalid room 2\n");
    EXPECT_EQ(FatalText([&] { OpenRoomFile(3, &var); }), "[0,-1] Invalid room 3\n");
    // The variable is set back to kNoFile and dialogs are cleared, so only the missing-file dialog
    // for "hall", with its path under the loose folder, is counted.
    var = kNoFile;
    testkit::ClearDialogs();
    EXPECT_EQ(FatalText([&] { OpenRoomFile(4, &var); }), "ExitGame");
    ASSERT_EQ(testkit::Dialogs().size(), 1u);
    EXPECT_EQ(testkit::Dialogs()[0].text, "Cannot open file '" + dir + "\\loose\\hall.lfl'.");
}

}  // namespace
