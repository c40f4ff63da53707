/*
 * Tests the index-file loader against games written by GameBuilder. Each test installs the
 * builder's files and settings, then runs the loader in a fixed order: the first pass reads the
 * maxima, the tables are sized from them, the second pass reads the blocks, and the tables and
 * room names are filled. The results are compared with the builder's own IndexContent for every
 * build profile. Parameterised cases damage single blocks and expect a fatal report with the
 * resource file closed afterwards. SetUp and TearDown reset the shared game state, the heap and
 * the selected build, so tests do not see each other's tables.
 */
#include "store/index_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "engine/engine.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "store/room.h"
#include "store/room_files.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/fatal_text.h"
#include "testkit/game_builder.h"
#include "testkit/game_state.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"
#include "world/object_state.h"

namespace {

using testing::HasSubstr;
using testkit::ArraySpec;
using testkit::Bytes;
using testkit::FatalText;
using testkit::GameBuilder;
using testkit::IndexBlock;
using testkit::IndexContent;

// Both the settings section and the data-file base name, so RewriteIndex targets "idxgame.ZV0".
constexpr const char* kBase = "idxgame";

// The first pass must come before SizeTablesFromIndex, because the tables are sized from its
// maxima before the second pass fills them. The reset test repeats only the last three steps, so
// the sizing stays in place.
void LoadIndex() {
    ReadIndexFile();
    SizeTablesFromIndex(GetIndexMaxima());
    ReadIndexBlocks();
    FillTablesFromIndex();
    ReadRoomNames();
}

// Rooms on two data files, globs of several types, object states, two
// start-up arrays and a default settings text.
GameBuilder SampleGame(const std::string& folder) {
    GameBuilder g(kBase, folder);
    g.Maxs().heapKb = 1234;
    g.Maxs().extraCount = 77;
    g.Maxs().palettes = 6;
    g.Maxs().sprites = 300;
    g.Maxs().reserved = 9;
    g.AddRoom(1, "lobby");
    g.AddRoom(2, "hall");
    // Room 3 sits on data file 2, which the loop test checks through RoomDiskNumber(3).
    g.AddRoom(3, "cellar", 2);
    g.AddScript(1, {0x66});
    g.AddScript(20, {0x66, 0x66}, 3);
    // Paired with the later check that the index size of sound 3 is kGlobSizeNotGiven.
    g.AddGlob(testkit::kSoundGlob, 3, testkit::MakeBlock("SOUN", Bytes(10, 1)), 2, false);
    g.AddGlob(testkit::kCostumeGlob, 2, testkit::MakeBlock("AKOS", Bytes(6, 2)), 1);
    g.AddGlob(testkit::kImagesGlob, 5, testkit::MakeBlock("AWIZ", Bytes(4, 3)), 3);
    g.AddGlob(testkit::kTalkieGlob, 1, testkit::MakeBlock("TLKE", Bytes(4, 4)), 2);
    g.AddGlob(testkit::kCharsetGlob, 4, testkit::MakeBlock("CHAR", Bytes(4, 5)), 1);
    // Object 3 is given state 2, owner 15, room 1 and a class mask with the top bit set, all
    // checked after loading.
    g.SetObject(3, {2, 15, 1, 0x80000010u});
    g.SetObject(70, {255, 4, 3, 1u});
    // ShapeOf later expects variable 5 to hold a byte array of 0..10 by 0..0, and variable 6 a
    // long array of 0..3 by 0..4.
    g.AddArray({5, 10, 0, 1});
    g.AddArray({6, 3, 4, 2});
    // This text is 33 characters, so the INIB block is 8 + 33 + 1 = 42 bytes.
    g.SetIniText("[DefaultINIValues]\nHeapSize=4096\n");
    return g;
}

class IndexFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Clears state left by earlier tests before the heap is set up again.
        ResetAll();
        folder = testkit::MakeTempDir("index_file");
        ASSERT_TRUE(InitHeap(1 << 18, 1));
        SetCompactOnEveryAllocation(true);
    }
    void TearDown() override {
        ResetAll();
        // Puts the default build back, since tests select other builds through kAllBuilds.
        SelectBuild(BuildId::k99r);
    }

    static void ResetAll() { testkit::ResetGameState(); }

    // Points the data-file names at what the builder wrote.
    void Install(const GameBuilder& g) {
        g.WriteSettings();
        SetGameSection(kBase);
        SetProgramLocation("/nowhere/", "program");
        // Runs after the section and program location are set, so the names are derived from them.
        SetupDataFileNames();
    }

    // The sample game with its index made of the given (edited) blocks.
    void InstallWithBlocks(const std::function<void(std::vector<IndexBlock>&)>& edit) {
        GameBuilder g = SampleGame(folder);
        std::vector<IndexBlock> blocks = testkit::MakeIndexBlocks(g.Build().index);
        // The caller may reorder, resize or replace blocks before they are joined and written.
        edit(blocks);
        g.Write(blocks);
        Install(g);
    }

    void RewriteIndex(const Bytes& bytes) {
        // Overwrites only the index file, masked as the loader expects, so a pass can be rerun on
        // new bytes.
        testkit::WriteMaskedFile(folder + "/" + std::string(kBase) + ".ZV0", bytes);
    }

    std::string folder;
};

// The array a global variable holds: its type field and bounds.
struct ArrayShape {
    // Fields follow the type-and-bounds order, and defaulted equality lets EXPECT_EQ compare whole
    // shapes.
    int32_t type, firstLow, firstHigh, secondLow, secondHigh;
    bool operator==(const ArrayShape&) const = default;
};

ArrayShape ShapeOf(int variable) {
    int32_t handle = GetGlobalVar(variable);
    EXPECT_TRUE(IsArrayHandle(handle));
    ArrayShape s{};
    GetArrayBounds(handle, &s.firstLow, &s.firstHigh, &s.secondLow, &s.secondHigh);
    // The type is not returned by GetArrayBounds, so it is read as a little-endian word at
    // kArrayTypeOffset inside the array's glob.
    s.type =
        static_cast<int32_t>(ReadLE32(GetGlobAddr(kGlobArray, ArrayNumberOf(handle)) + kArrayTypeOffset));
    return s;
}

TEST_F(IndexFileTest, BuiltGameLoadsEveryBlockUnderEveryBuild) {
    GameBuilder g = SampleGame(folder);
    g.Write();
    Install(g);
    const testkit::BuiltGame built = g.Build();
    const IndexContent& ix = built.index;

    for (BuildId build : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        SelectBuild(build);
        // The same files are reloaded under each build, so every profile must decode them the same
        // way.
        LoadIndex();
        EXPECT_TRUE(IsIndexRead());
        EXPECT_EQ(CurrentResourceFile(), kNoFile);  // both passes close the file

        // "MAXS", in file order.
        const IndexMaxima& m = GetIndexMaxima();
        // 44 bytes are exactly 22 uint16 fields, so the raw copy below compares the struct layout
        // against file order; reordering the struct's fields fails this check.
        static_assert(sizeof(IndexMaxima) == 44);
        std::array<uint16_t, 22> read{};
        std::memcpy(read.data(), &m, sizeof m);
        EXPECT_EQ(read, ix.maxs.InFileOrder());

        // Glob types: counts from the maxima or fixed.
        EXPECT_EQ(GlobCount(kGlobRoom), ix.maxs.rooms);
        EXPECT_EQ(GlobCount(kGlobRoomImage), ix.maxs.rooms);
        EXPECT_EQ(GlobCount(kGlobInventory), ix.maxs.inventoryObjects);
        EXPECT_EQ(GlobCount(kGlobArray), ix.maxs.arrays);
        EXPECT_EQ(GlobCount(kGlobFlobject), ix.maxs.flobjects);
        for (int type : {kGlobActorName, kGlobBuffer, kGlobScaleTable, kGlobTemp, kGlobBoxes, kGlobNewName,
                         kGlobSpoolBuffer})
            EXPECT_EQ(GlobCount(type), GetGlobType(type).fixedCount) << GlobTypeName(type);
        // Types 8 and 15 get no entries at all.
        for (int type : {8, 15}) EXPECT_EQ(GlobCount(type), 0);

        // Every directory, entry by entry.
        for (const auto& [type, entries] : ix.directories) {
            ASSERT_EQ(GlobCount(type), static_cast<int>(entries.size())) << GlobTypeName(type);
            // Entry 0 is skipped, and only entries from 1 up are compared.
            for (int n = 1; n < static_cast<int>(entries.size()); ++n) {
                EXPECT_EQ(GetGlobDiskOffset(type, n), entries[n].offset) << GlobTypeName(type) << n;
                EXPECT_EQ(GetGlobIndexSize(type, n), entries[n].size) << GlobTypeName(type) << n;
                // Per-entry disk numbers are not compared for rooms and room images, whose disks
                // are checked through RoomDiskNumber below.
                if (type != kGlobRoom && type != kGlobRoomImage) {
                    EXPECT_EQ(GetGlobDiskNumber(type, n), entries[n].disk) << GlobTypeName(type) << n;
                }
            }
        }
        EXPECT_EQ(GetGlobIndexSize(kGlobSound, 3), kGlobSizeNotGiven);

        // "DLFL" and "DISK".
        ASSERT_EQ(NumberOfRooms(), ix.maxs.rooms);
        for (int r = 0; r < NumberOfRooms(); ++r) {
            EXPECT_EQ(RoomFileOffset(r), static_cast<int32_t>(ix.roomOffsets[r])) << r;
            EXPECT_EQ(RoomDiskNumber(r), ix.roomDiscs[r]) << r;
        }
        EXPECT_EQ(RoomDiskNumber(3), 2);
        // One past the last room reads as offset 0.
        EXPECT_EQ(RoomFileOffset(NumberOfRooms()), 0);

        // "DOBJ".
        ASSERT_EQ(GlobalObjectCount(), ix.maxs.globalObjects);
        EXPECT_EQ(getState(3), 2);
        EXPECT_EQ(getOwner(3), 15);
        EXPECT_EQ(getRoom(3), 1);
        // A class argument of -1 returns the whole mask, while 1 below returns a single class
        // answer.
        EXPECT_EQ(getClass(3, -1), static_cast<int32_t>(0x80000010u));
        EXPECT_EQ(getState(70), 255);
        EXPECT_EQ(getOwner(70), 4);
        EXPECT_EQ(getRoom(70), 3);
        EXPECT_EQ(getClass(70, 1), 1);
        // Object 4 was never set, so it keeps state 0.
        EXPECT_EQ(getState(4), 0);

        // Tables sized from the maxima by their owners.
        EXPECT_EQ(VariableCount(), ix.maxs.variables);
        EXPECT_EQ(ArrayOwnerTableSize(), ix.maxs.arrays);
        EXPECT_EQ(LocalScriptCount(), ix.maxs.localScripts);

        // "INIB", header included.
        const uint8_t* inib = DefaultINIBlock();
        ASSERT_NE(inib, nullptr);
        EXPECT_EQ(std::memcmp(inib, "INIB", 4), 0);
        // The stored size counts the 8-byte header, the text and its terminating NUL.
        EXPECT_EQ(ReadBigEndianLong(inib + 4), 8 + ix.iniText.size() + 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(inib + 8), ix.iniText.c_str());

        // "AARY": (5, 10, 0, 1) and (6, 3, 4, 2); bit arrays are held as bytes.
        EXPECT_EQ(ShapeOf(5), (ArrayShape{kArrayByte, 0, 10, 0, 0}));
        EXPECT_EQ(ShapeOf(6), (ArrayShape{kArrayLong, 0, 3, 0, 4}));

        // "RNAM".
        EXPECT_STREQ(RoomNumberToName(1), "lobby");
        EXPECT_STREQ(RoomNumberToName(3), "cellar");
        EXPECT_STREQ(RoomNumberToName(4), "");
        EXPECT_STREQ(RoomNumberToName(0), "");
        EXPECT_EQ(RoomNameToNumber("hall"), 2);
        // Lookup matches a prefix and is case-sensitive: "ce" finds cellar, "Lobby" and "lobbyist"
        // find nothing, and "" matches the first named room.
        EXPECT_EQ(RoomNameToNumber("ce"), 3);
        EXPECT_EQ(RoomNameToNumber(""), 1);
        EXPECT_EQ(RoomNameToNumber("Lobby"), -1);
        EXPECT_EQ(RoomNameToNumber("lobbyist"), -1);
    }
}

// A reset reads the blocks again: starting states come back, the start-up
// arrays are made afresh.
TEST_F(IndexFileTest, ResetRestoresStartingStateAndArrays) {
    GameBuilder g = SampleGame(folder);
    g.Write();
    Install(g);
    LoadIndex();
    putState(3, 9);
    putClass(3, 5, true);
    // These changes must be undone by re-reading the blocks below.
    WriteArray(6, 1, 1, 42);

    ReadIndexBlocks();
    FillTablesFromIndex();
    ReadRoomNames();
    EXPECT_EQ(getState(3), 2);
    EXPECT_EQ(getClass(3, -1), static_cast<int32_t>(0x80000010u));
    EXPECT_EQ(ReadArray(6, 1, 1), 0);
    // After the reset only the two start-up arrays and one more slot are not free, so earlier
    // arrays are not leaked.
    EXPECT_EQ(CountFreeArrays(), ArrayOwnerTableSize() - 1 - 2);
    EXPECT_STREQ(RoomNumberToName(2), "hall");
}

TEST_F(IndexFileTest, WithoutRoomNamesFirstEveryNameIsEmpty) {
    InstallWithBlocks([](std::vector<IndexBlock>& blocks) {
        // Moves the front RNAM block to the end, so the name list is not where the loader reads
        // it; unlike the loaded case, "" then finds no room.
        std::rotate(blocks.begin(), blocks.begin() + 1, blocks.end());
    });
    LoadIndex();
    EXPECT_EQ(NumberOfRooms(), GetIndexMaxima().rooms);
    EXPECT_STREQ(RoomNumberToName(1), "");
    EXPECT_EQ(RoomNameToNumber("lobby"), -1);
    EXPECT_EQ(RoomNameToNumber(""), -1);
}

// Project mode: the unmasked loose index, and room files found by the names
// it lists.
TEST_F(IndexFileTest, ProjectModeReadsTheLooseIndexAndNamesRoomFiles) {
    GameBuilder g = SampleGame(folder);
    std::string loose = testkit::MakeTempDir("index_file_loose");
    g.WriteLoose(loose);
    g.WriteSettings(kBase);
    const char* args[] = {"/games/idxgame", "-d"};
    // "-d" selects project mode; the arguments are cleared once LoadConfig has read them.
    SetProcessArguments(2, args);
    ASSERT_TRUE(LoadConfig());
    SetProcessArguments(0, nullptr);

    LoadIndex();
    EXPECT_EQ(getState(70), 255);
    // In project mode each room has its own file, so no offset into a shared data file is kept.
    EXPECT_EQ(RoomFileOffset(2), 0);
    int var = kNoFile;
    OpenRoomFile(2, &var);
    // The room file is named from the room's listed name.
    EXPECT_EQ(std::string(PF_SlotInfo(var).path), loose + "/hall.lfl");
    char id[5] = {};
    PF_Read(var, id, 4);
    EXPECT_STREQ(id, "RMDA");
    OpenRoomFile(-1, &var);
}

// Damaged index files: each gets a fatal report and nothing is read past a
// block or a table.
struct BadIndexCase {
    const char* name;
    std::function<void(std::vector<IndexBlock>&)> edit;
    const char* message;
};

// A block header is a 4-byte id followed by a big-endian size at bytes 4..7.
void SetSize(IndexBlock& b, uint32_t size) {
    WriteBigEndianLong(b.bytes.data() + 4, size);
}

IndexBlock& Block(std::vector<IndexBlock>& blocks, const char* tag) {
    IndexBlock* b = testkit::FindIndexBlock(blocks, tag);
    // Throws so that a case naming a wrong tag fails loudly instead of editing nothing.
    if (!b) throw std::runtime_error(std::string("no block ") + tag);
    return *b;
}

const BadIndexCase kBadIndexCases[] = {
    {"SixteenBlocks",
     [](auto& b) {
         // A valid extra block still fails the first-pass count, which expects exactly 15.
         b.push_back({"XTRA", testkit::MakeBlock("XTRA", {})});
     },
     "Not enough blocks read from directory max got 16 need 15"},
    {"MissingBlock", [](auto& b) { b.erase(b.begin() + 5); },
     "Not enough blocks read from directory max got 14 need 15"},
    {"EmptyFile", [](auto& b) { b.clear(); }, "Not enough blocks read from directory max got 0 need 15"},
    {"DuplicateInsteadOfRequired", [](auto& b) { Block(b, "DOBJ") = Block(b, "DIRS"); },
     "Missing block DOBJ in directory"},
    {"UnknownId", [](auto& b) { std::memcpy(Block(b, "DISK").bytes.data(), "DISC", 4); },
     "Bad ID (43534944) DISC found in directory"},
    {"BlockSizeBelowHeader", [](auto& b) { SetSize(Block(b, "DIRC"), 7); }, "Bad block size 7 for DIRC at"},
    {"BlockSizeZero", [](auto& b) { SetSize(Block(b, "MAXS"), 0); }, "Bad block size 0 for MAXS at"},
    {"BlockPastEnd", [](auto& b) { SetSize(b.back(), static_cast<uint32_t>(b.back().bytes.size() + 1)); },
     "runs past the end of the directory"},
    {"HeaderCutShort",
     [](auto& b) {
         // Three trailing bytes are too few for the 8-byte id and size header.
         b.push_back({"", Bytes{'J', 'U', 'N'}});
     },
     "Block header cut short at"},
    {"DirectoryAboveMaximum",
     [](auto& b) {
         // A directory payload is a 2-byte count plus 9 bytes per entry; the count of 40 exceeds
         // the DIRS maximum of 32.
         Bytes p(2 + 9 * 40, 0);
         WriteLE16(p.data(), 40);
         Block(b, "DIRS").bytes = testkit::MakeBlock("DIRS", p);
     },
     "Directory DIRS count 40 above its maximum 32"},
    {"DirectoryShorterThanItsCount",
     [](auto& b) {
         // A count of 8 needs 2 + 9 * 8 = 74 payload bytes, but only 2 + 9 * 5 = 47 are present.
         Bytes p(2 + 9 * 5, 0);
         WriteLE16(p.data(), 8);
         Block(b, "DIRN").bytes = testkit::MakeBlock("DIRN", p);
     },
     "Block DIRN too small (47 bytes, need 74) in directory"},
    {"ShortMaxima", [](auto& b) { Block(b, "MAXS").bytes = testkit::MakeBlock("MAXS", Bytes(40, 1)); },
     "Block MAXS too small (40 bytes, need 44) in directory"},
    {"ShortRoomOffsets", [](auto& b) { Block(b, "DLFL").bytes = testkit::MakeBlock("DLFL", Bytes(10, 0)); },
     "Block DLFL too small (10 bytes, need 34) in directory"},
    {"ShortRoomDisks", [](auto& b) { Block(b, "DISK").bytes = testkit::MakeBlock("DISK", Bytes(2, 0)); },
     "Block DISK too small (2 bytes, need 10) in directory"},
    {"ShortObjectLists", [](auto& b) { Block(b, "DOBJ").bytes = testkit::MakeBlock("DOBJ", Bytes(100, 0)); },
     "Block DOBJ too small (100 bytes, need 499) in directory"},
    {"ArraysWithoutEnd",
     [](auto& b) {
         Block(b, "AARY").bytes = testkit::MakeArraysBlock({{5, 1, 1, 1}}, false);
     },
     "Array list without its end in directory"},
    {"ArrayRecordCutShort",
     [](auto& b) {
         // Four bytes are too few for a full array record, so the list has no end.
         Bytes p{7, 0, 1, 0};
         Block(b, "AARY").bytes = testkit::MakeBlock("AARY", p);
     },
     "Array list without its end in directory"},
    {"RoomNamesWithoutEnd",
     [](auto& b) {
         // Room names written without their end marker.
         b.front().bytes = testkit::MakeRoomNamesBlock({{1, "lobby"}, {2, "hall"}}, false);
     },
     "Room name list without its end in directory"},
    {"RoomNameWithoutTerminator",
     [](auto& b) {
         // Room 1 is named "ab" with no terminating NUL, so the scan reaches the block end.
         Bytes p{1, 0, 'a', 'b'};
         b.front().bytes = testkit::MakeBlock("RNAM", p);
     },
     "Room name list without its end in directory"},
};

// Inherits the heap and reset setup, so each damaged case starts from a clean state.
class BadIndexTest : public IndexFileTest, public testing::WithParamInterface<BadIndexCase> {};

TEST_P(BadIndexTest, IsFatal) {
    InstallWithBlocks(GetParam().edit);
    // Substring matching is used because some messages continue with a position after "at".
    EXPECT_THAT(FatalText(LoadIndex), HasSubstr(GetParam().message));
    // The file must be closed even when loading ends in a fatal report.
    EXPECT_EQ(CurrentResourceFile(), kNoFile);
}

INSTANTIATE_TEST_SUITE_P(Index, BadIndexTest, testing::ValuesIn(kBadIndexCases),
                         [](const testing::TestParamInfo<BadIndexCase>& info) {
                             // Each case is named after its own name field.
                             return std::string(info.param.name);
                         });

// The second pass checks on its own: the file may differ from the one the
// first pass counted.
TEST_F(IndexFileTest, SecondPassReportsItsOwnCountAndUnknownIds) {
    GameBuilder g = SampleGame(folder);
    g.Write();
    Install(g);
    // Only the first pass runs on the good file; the second pass then reads a rewritten one.
    ReadIndexFile();
    SizeTablesFromIndex(GetIndexMaxima());
    std::vector<IndexBlock> blocks = testkit::MakeIndexBlocks(g.Build().index);

    std::vector<IndexBlock> sixteen = blocks;
    // Duplicating a block makes 16; the second-pass message lacks "max", which tells it apart from
    // the first pass.
    sixteen.push_back(sixteen[3]);
    RewriteIndex(testkit::JoinBlocks(sixteen));
    EXPECT_THAT(FatalText(ReadIndexBlocks),
                HasSubstr("] Not enough blocks read from directory got 16 need 15"));

    std::vector<IndexBlock> unknown = blocks;
    // A tag with an unprintable byte is shown in hex rather than as text.
    std::memcpy(unknown[1].bytes.data(), "M\x01XS", 4);
    RewriteIndex(testkit::JoinBlocks(unknown));
    EXPECT_THAT(FatalText(ReadIndexBlocks), HasSubstr("] Bad ID (5358014d) 0x5358014d found in directory"));
    EXPECT_EQ(CurrentResourceFile(), kNoFile);
}

// Tables put in place without an index (the file layer's tests use this).
TEST_F(IndexFileTest, PresetRoomTablesAnswerUntilANameListIsRead) {
    EXPECT_EQ(NumberOfRooms(), 1);  // the index file itself
    const int32_t offsets[] = {0, 10, 20};
    const uint8_t disks[] = {0, 1, 2};
    // Null names read back as empty strings.
    const char* names[] = {nullptr, "up", nullptr};
    SetRoomTables(3, offsets, disks, names);
    EXPECT_EQ(NumberOfRooms(), 3);
    EXPECT_EQ(RoomFileOffset(2), 20);
    EXPECT_EQ(RoomDiskNumber(2), 2);
    EXPECT_STREQ(RoomNumberToName(1), "up");
    EXPECT_STREQ(RoomNumberToName(2), "");
    EXPECT_EQ(RoomNameToNumber("u"), 1);
    // After the reset the preset names are gone, so the prefix lookup fails.
    ResetRoomTables();
    EXPECT_EQ(RoomNameToNumber("u"), -1);
}

}  // namespace
