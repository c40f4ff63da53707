/*
 * Checks the PF_ slot layer: a fixed table of file slots numbered 1 to 15, opened with a
 * stdio-style mode and an optional byte mask. The mask is removed from data as it is read and
 * never applied on write. Plain and value reads, strings, seeks, the sticky error flag and the
 * last-used slot are checked. Slot kNoFile returns neutral values, while any other unopened or
 * out-of-range slot is fatal. The fixture resets and initialises the table and makes a temp folder
 * for each test.
 */
#include "system/file_handles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/settings.h"
#include "testkit/fatal_text.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

using testkit::Bytes;
using testkit::FatalText;

Bytes Letters(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

class FileHandlesTest : public testing::Test {
protected:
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

// Slot 0 is never handed out; once all fifteen are taken an open yields kNoFile, and closing 7
// makes 7 the next slot given.
TEST_F(FileHandlesTest, SixteenOpensGiveSlotsOneToFifteenThenNone) {
    testkit::WritePlainFile(Path("f"), Letters("x"));
    for (int expected = 1; expected <= 15; ++expected)
        EXPECT_EQ(PF_Open(Path("f").c_str(), "rb", 0), expected);
    EXPECT_EQ(PF_Open(Path("f").c_str(), "rb", 0), kNoFile);
    // Close returns kNoFile, a value the caller can store straight back into its handle.
    EXPECT_EQ(PF_Close(7), kNoFile);
    EXPECT_EQ(PF_Open(Path("f").c_str(), "rb", 0), 7);
}

TEST_F(FileHandlesTest, ModeLetters) {
    testkit::WritePlainFile(Path("old"), Letters("hello"));
    EXPECT_EQ(PF_Open(Path("missing").c_str(), "rb", 0), kNoFile);
    // An unknown mode letter fails just as a missing file does.
    EXPECT_EQ(PF_Open(Path("old").c_str(), "xb", 0), kNoFile);

    int w = PF_Open(Path("old").c_str(), "wb", 0);  // truncates
    ASSERT_NE(w, kNoFile);
    EXPECT_EQ(PF_FileSize(w), 0);
    PF_Write(w, "ab", 2);
    PF_Close(w);

    int a = PF_Open(Path("old").c_str(), "ab", 0);  // appends
    ASSERT_NE(a, kNoFile);
    EXPECT_EQ(PF_Tell(a), 2);
    PF_WriteByte(a, 'c');
    PF_Close(a);
    EXPECT_EQ(testkit::ReadStoredFile(Path("old")), Letters("abc"));

    int created = PF_Open(Path("new").c_str(), "ab", 0);  // creates
    ASSERT_NE(created, kNoFile);
    EXPECT_EQ(PF_FileSize(created), 0);
    // The slot records the path it was opened with.
    EXPECT_STREQ(PF_SlotInfo(created).path, Path("new").c_str());
}

TEST_F(FileHandlesTest, ShortReadSetsTheErrorFlagAndUnmasksOnlyWhatWasRead) {
    Bytes plain = Letters("0123456789ABCDEF");
    testkit::WriteMaskedFile(Path("masked"), plain);
    int s = PF_Open(Path("masked").c_str(), "rb", kDataFileMask);
    ASSERT_NE(s, kNoFile);
    // A seek returns the new position: 4 before the end of 16 bytes is 12.
    EXPECT_EQ(PF_Seek(s, -4, kSeekEnd), 12);
    uint8_t buffer[10];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(PF_Read(s, buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, buffer + 4), "CDEF");
    for (int i = 4; i < 10; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
    // A short read sets both the error flag and the end flag.
    EXPECT_TRUE(PF_Error(s));
    EXPECT_TRUE(PF_Eof(s));
    PF_Seek(s, 0, kSeekStart);
    PF_Read(s, buffer, 2);
    // A later successful read does not clear the error flag.
    EXPECT_TRUE(PF_Error(s));  // stays until cleared
    PF_ClearError(s);
    EXPECT_FALSE(PF_Error(s));
    PF_Close(s);
    // A fresh open starts with the flag cleared.
    s = PF_Open(Path("masked").c_str(), "rb", kDataFileMask);
    EXPECT_FALSE(PF_Error(s));
}

TEST_F(FileHandlesTest, MaskedAndUnmaskedValueReads) {
    // Little-endian word 0x1234 and long 0x12345678, then the big-endian long 0x00000102, then one
    // byte left over for a short long read.
    Bytes plain = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x01, 0x02, 0xAB};
    testkit::WriteMaskedFile(Path("masked"), plain);
    testkit::WritePlainFile(Path("plain"), plain);
    // The masked and the plain copy must read the same values, which shows the mask is removed on
    // read.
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

TEST_F(FileHandlesTest, WritesAreNeverMasked) {
    int s = PF_Open(Path("out").c_str(), "wb", kDataFileMask);
    PF_Write(s, "AB", 2);
    PF_WriteWord(s, 0x0201);
    PF_WriteLong(s, 0x06050403);
    PF_WriteLongBE(s, 0x0708090A);
    PF_Close(s);
    // The word and both longs are stored in their stated byte orders, and the stored bytes equal
    // the plain values even though the slot has a mask.
    EXPECT_EQ(testkit::ReadStoredFile(Path("out")), (Bytes{'A', 'B', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(FileHandlesTest, ReadStringStoresAtMostNAndConsumesTheWholeText) {
    testkit::WritePlainFile(Path("s"), Bytes{'A', 'B', 'C', 'D', 'E', 0, 'F', 'G'});
    int s = PF_Open(Path("s").c_str(), "rb", 0);
    char buffer[4];
    std::memset(buffer, 'z', sizeof buffer);
    // At most 3 characters plus a terminator are stored, but the read goes on through the zero
    // after E, so the next read starts at F.
    EXPECT_EQ(PF_ReadString(s, buffer, 3), 3);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(PF_ReadString(s, buffer, 3), 2);  // ends at the end of the file
    EXPECT_STREQ(buffer, "FG");
}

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

    // Slot 7 is in range but not open; 0 and 16 lie outside the table; PF_TouchFilePosition is
    // fatal even for kNoFile.
    EXPECT_EQ(FatalText([] { PF_ReadByte(7); }), "[0,-1] Invalid file handle 7");
    EXPECT_EQ(FatalText([] { PF_Close(0); }), "[0,-1] Invalid file handle 0");
    EXPECT_EQ(FatalText([] { PF_Tell(16); }), "[0,-1] Invalid file handle 16");
    EXPECT_EQ(FatalText([] { PF_TouchFilePosition(kNoFile, 0); }), "[0,-1] Invalid file handle -1");
}

TEST_F(FileHandlesTest, SystemReadErrorIsFatalWithCodeAndPath) {
    // The process's memory file opens as a plain file, but reading its
    // first page, which is never mapped, fails (EIO).
    const std::string memory = "/proc/self/mem";
    int s = PF_Open(memory.c_str(), "rb", 0);
    ASSERT_NE(s, kNoFile);
    // The message carries the system error number and the path.
    EXPECT_EQ(FatalText([s] { PF_ReadByte(s); }),
              "[0,-1] Error (" + std::to_string(EIO) + ") reading file '" + memory + "'");
    PF_Close(s);
    // A folder is no file: it does not open at all.
    std::string folder = testkit::MakeTempDir("file_handles/folder");
    EXPECT_EQ(PF_Open(folder.c_str(), "rb", 0), kNoFile);
}

// The last-used slot is the one most recently opened or touched; touching also moves the position
// and refuses a negative one.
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

TEST_F(FileHandlesTest, OverlongPathsAreRefused) {
    // kMaxPathLength characters for the name alone, plus the folder, is past the limit.
    std::string name = dir + "/" + std::string(kMaxPathLength, 'n');
    EXPECT_EQ(PF_Open(name.c_str(), "wb", 0), kNoFile);
}

TEST_F(FileHandlesTest, PathsAreFoundWithoutRegardToCase) {
    testkit::MakeTempDir("file_handles/Data");
    testkit::WritePlainFile(dir + "/Data/Room.Bin", Letters("r"));
    // Backslash separators and a different case still find the stored file.
    std::string windowsName = dir + "\\DATA\\room.BIN";
    int s = PF_Open(windowsName.c_str(), "rb", 0);
    ASSERT_NE(s, kNoFile);
    EXPECT_EQ(PF_ReadByte(s), 'r');
}

}  // namespace
