/*
 * Checks the test kit's game builder against the bytes it writes, reading them back through small
 * local parsers instead of the builder's own structures. A sample game is built in a fresh
 * temporary folder. It is written either as a masked index file plus one data file per disc, or as
 * loose unmasked per-room files. Each file is split into top-level blocks: a 4-byte tag, then a
 * big-endian 32-bit size that counts the 8-byte header. The tests check block order, "MAXS"
 * counts, directory offsets that lead to the right blocks, names, objects, arrays, INI text,
 * settings entries, the engine's own file layer, hand-edited index blocks and the builder's
 * refusals.
 */
#include "testkit/game_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile_file.h"
#include "store/block_finder.h"
#include "system/command_line.h"
#include "system/data_file_names.h"
#include "system/file_handles.h"
#include "system/settings.h"
#include "testkit/masked_file.h"
#include "testkit/test_env.h"

namespace {

using testkit::ArraySpec;
using testkit::Bytes;
using testkit::GameBuilder;
using testkit::GlobEntry;
using testkit::IndexBlock;
using testkit::MakeBlock;

// Returns the bytes as stored when masked is false, which lets a test check the masking itself or
// read unmasked loose files; when true it passes them through MaskBytes so the result parses as
// plain blocks.
Bytes ReadFile(const std::string& path, bool masked) {
    Bytes stored = testkit::ReadStoredFile(path);
    return masked ? testkit::MaskBytes(stored) : stored;
}

// A top-level block of a file: tag and where its bytes lie.
struct FileBlock {
    std::string tag;
    // Offset of the block's 8-byte header in the file; the payload starts 8 bytes later.
    size_t offset;
    // Size from the header, header included, so the next block starts at offset + size.
    uint32_t size;
};

// Splits a file into its top-level blocks; every size must be at least a
// header and the blocks must fill the file exactly.
std::vector<FileBlock> SplitBlocks(const Bytes& file) {
    std::vector<FileBlock> out;
    size_t at = 0;
    while (at < file.size()) {
        // The EXPECT records a failure and the break that follows stops before a truncated header
        // is read past the end of the buffer.
        EXPECT_LE(at + 8, file.size());
        if (at + 8 > file.size()) break;
        // Bytes 4..7 of the header, big-endian; for example, a "MAXS" block of 22 16-bit counts
        // has size 8 + 44 = 52.
        uint32_t size = ReadBigEndianLong(&file[at + 4]);
        EXPECT_GE(size, 8u);
        EXPECT_LE(at + size, file.size());
        // Stopping on a bad size matters because a size of 0 would never advance the position and
        // the loop would not end.
        if (size < 8 || at + size > file.size()) break;
        out.push_back({std::string(file.begin() + at, file.begin() + at + 4), at, size});
        at += size;
    }
    return out;
}

// Returns the payload (past the 8-byte header) of the first block with the tag, or records a
// failure and returns null when no block has it.
const uint8_t* Payload(const Bytes& file, const std::vector<FileBlock>& blocks, const std::string& tag) {
    for (const FileBlock& b : blocks)
        if (b.tag == tag) return &file[b.offset + 8];
    ADD_FAILURE() << "no block " << tag;
    return nullptr;
}

// The parsed index the tests compare against what the builder was told.
struct ParsedIndex {
    // The 22 little-endian 16-bit counts of "MAXS", indexed as in the file.
    std::vector<uint16_t> maxs;
    // Each directory's entries, keyed by its tag.
    std::map<std::string, std::vector<GlobEntry>> dirs;
    // One "DLFL" offset per room, where the room's data starts in its data file.
    std::vector<uint32_t> dlfl;
    // One "DISK" byte per room, the disc that holds the room.
    std::vector<uint8_t> disk;
};

// The room count is maxs[9]. Each directory payload is a 16-bit count n, then n disc bytes, n
// 32-bit offsets and n 32-bit sizes. For n = 8, the discs lie at 2..9, the offsets start at 10 and
// the sizes at 42. "DLFL" and "DISK" skip a 2-byte count and hold one value per room.
ParsedIndex ParseIndex(const Bytes& file) {
    ParsedIndex ix;
    std::vector<FileBlock> blocks = SplitBlocks(file);
    const uint8_t* m = Payload(file, blocks, "MAXS");
    for (int i = 0; i < 22; ++i) ix.maxs.push_back(ReadLE16(m + 2 * i));
    uint16_t rooms = ix.maxs[9];
    for (const char* tag : {"DIRR", "DIRS", "DIRC", "DIRN", "DIRF", "DIRI", "DIRM", "DIRT"}) {
        const uint8_t* p = Payload(file, blocks, tag);
        uint16_t n = ReadLE16(p);
        std::vector<GlobEntry>& d = ix.dirs[tag];
        for (int i = 0; i < n; ++i)
            d.push_back({p[2 + i], ReadLE32(p + 2 + n + 4 * i), ReadLE32(p + 2 + 5 * n + 4 * i)});
    }
    const uint8_t* dlfl = Payload(file, blocks, "DLFL");
    const uint8_t* disk = Payload(file, blocks, "DISK");
    for (int r = 0; r < rooms; ++r) {
        ix.dlfl.push_back(ReadLE32(dlfl + 2 + 4 * r));
        ix.disk.push_back(disk[2 + r]);
    }
    return ix;
}

// A small game over two discs: rooms 1 and 3 on the first, room 2 on the
// second; scripts, a costume without a size, a sound, objects and arrays.
GameBuilder SampleGame(const std::string& folder) {
    GameBuilder g("sample", folder);
    // Room 1 is on the default disc and gets entry code, exit code and one local script numbered
    // 2050.
    g.AddRoom(1, "lobby").EntryCode({0x66, 0x01}).ExitCode({0x66, 0x02}).LocalScript(2050, {0x66, 0x03});
    // The third argument puts room 2 on disc 2.
    g.AddRoom(2, "garden", 2);
    g.AddRoom(3, "cellar");
    g.AddScript(1, {0x66, 0x10});
    g.AddScript(40, {0x66, 0x11}, 2);  // above the default script count
    // Costume 3 lives in room 3; the final false leaves its directory size as kSizeNotGiven, which
    // the index test checks.
    g.AddGlob(testkit::kCostumeGlob, 3, MakeBlock("AKOS", {1, 2, 3}), 3, false);
    // Sound 2 lives in room 2, so it goes into the second disc file.
    g.AddGlob(testkit::kSoundGlob, 2, MakeBlock("DIGI", {9}), 2);
    // Object 5's four values show up as index 5 of each run in "DOBJ".
    g.SetObject(5, {1, 15, 3, 0x80000001u});
    // Each array is four 16-bit values; "AARY" lists these records in the order they were added.
    g.AddArray({5, 10, 0, 1});
    g.AddArray({6, 3, 4, 2});
    g.SetIniText("[DefaultINIValues]\r\nHeapSize=4000000\r\n");
    return g;
}

class GameBuilderTest : public testing::Test {
protected:
    // Block finders are installed before any test calls findBlock. Each test gets its own
    // temporary folder so written files do not mix between tests.
    void SetUp() override {
        InstallBlockFinders();
        folder = testkit::MakeTempDir("game");
    }
    std::string folder;
};

TEST_F(GameBuilderTest, IndexHoldsTheFifteenBlocksMasked) {
    testkit::WrittenGame w = SampleGame(folder).Write();
    // The index file name is the builder's base name plus ".ZV0".
    EXPECT_EQ(w.indexPath, folder + "/sample.ZV0");
    Bytes raw = ReadFile(w.indexPath, false);
    ASSERT_GE(raw.size(), 4u);
    // Only the first byte is checked raw: 'R' of "RNAM" XORed with kDataFileMask.
    EXPECT_EQ(raw[0], uint8_t('R' ^ kDataFileMask));  // stored masked

    Bytes index = ReadFile(w.indexPath, true);
    std::vector<FileBlock> blocks = SplitBlocks(index);
    std::vector<std::string> tags;
    for (const FileBlock& b : blocks) tags.push_back(b.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"RNAM", "MAXS", "DIRR", "DIRS", "DIRC", "DIRN", "DIRF", "DIRI",
                                              "DIRM", "DIRT", "DLFL", "DISK", "DOBJ", "INIB", "AARY"}));
    // "MAXS" carries exactly 22 16-bit counts: 8 + 44 bytes.
    EXPECT_EQ(blocks[1].size, 8u + 44u);

    ParsedIndex ix = ParseIndex(index);
    EXPECT_EQ(ix.maxs[0], 256);  // variables: default
    EXPECT_EQ(ix.maxs[9], 8);    // rooms: default holds room 3
    EXPECT_EQ(ix.maxs[10], 41);  // scripts raised to hold script 40
    EXPECT_EQ(ix.maxs[14], 64);  // global objects
    // Each directory is as long as its count from "MAXS".
    const std::pair<const char*, int> counts[] = {{"DIRR", 9},  {"DIRS", 10}, {"DIRC", 13}, {"DIRN", 11},
                                                  {"DIRF", 12}, {"DIRI", 9},  {"DIRM", 15}, {"DIRT", 21}};
    for (const auto& [tag, field] : counts) EXPECT_EQ(ix.dirs[tag].size(), ix.maxs[field]) << tag;

    // Rooms and their discs; room 0 and rooms never added are empty.
    EXPECT_EQ(ix.disk, (std::vector<uint8_t>{0, 1, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(ix.dlfl[0], 0u);
    EXPECT_EQ(ix.dlfl[2], 0u);  // first room of disc 2
    // Slot 0 and script 2, which was never added, both carry kNoGlobOffset, and script 2's disc is
    // 0.
    EXPECT_EQ(ix.dirs["DIRS"][0].offset, GlobEntry::kNoGlobOffset);
    EXPECT_EQ(ix.dirs["DIRS"][2].offset, GlobEntry::kNoGlobOffset);
    EXPECT_EQ(ix.dirs["DIRS"][2].disk, 0);
    // The costume was added with the flag that leaves its size unstated.
    EXPECT_EQ(ix.dirs["DIRC"][3].size, GlobEntry::kSizeNotGiven);
}

TEST_F(GameBuilderTest, DirectoriesPointAtTheirBlocksInTheRoomFiles) {
    GameBuilder g = SampleGame(folder);
    testkit::WrittenGame w = g.Write();
    ASSERT_EQ(w.roomFiles.size(), 2u);
    // Disc files are named by the base name and a letter per disc: disc 1 gets "(a)", disc 2 gets
    // "(b)".
    EXPECT_EQ(w.roomFiles[1], folder + "/sample.(a)");
    EXPECT_EQ(w.roomFiles[2], folder + "/sample.(b)");
    // Keyed by disc number, so a room's "DISK" byte selects its file directly.
    std::map<int, Bytes> discs = {{1, ReadFile(w.roomFiles[1], true)}, {2, ReadFile(w.roomFiles[2], true)}};
    ParsedIndex ix = ParseIndex(ReadFile(w.indexPath, true));

    // Room 3 follows room 1 in the first file.
    EXPECT_EQ(ix.dlfl[1], 0u);
    EXPECT_GT(ix.dlfl[3], 0u);
    EXPECT_EQ(SplitBlocks(discs[1]).size(), 2u * 2 + 2);  // RMDA, RMIM per room, script 1, the costume
    EXPECT_EQ(SplitBlocks(discs[2]).size(), 2u + 2);      // RMDA, RMIM, script 40, the sound

    struct Expect {
        const char* dir;
        int number;
        // Also the disc the entry should name, because in this sample each room number equals its
        // disc-bearing room.
        int room;  // the room whose data holds it
        const char* tag;
        Bytes block;  // empty: only the tag is checked
    };
    const Expect cases[] = {
        {"DIRR", 1, 1, "RMDA", {}},
        {"DIRR", 2, 2, "RMDA", {}},
        {"DIRR", 3, 3, "RMDA", {}},
        {"DIRI", 3, 3, "RMIM", {}},
        {"DIRS", 1, 1, "SCRP", MakeBlock("SCRP", {0x66, 0x10})},
        {"DIRS", 40, 2, "SCRP", MakeBlock("SCRP", {0x66, 0x11})},
        {"DIRC", 3, 3, "AKOS", MakeBlock("AKOS", {1, 2, 3})},
        {"DIRN", 2, 2, "DIGI", MakeBlock("DIGI", {9})},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + std::to_string(c.number));
        const GlobEntry& e = ix.dirs[c.dir][c.number];
        // Only entries of other directories have their disc field compared with the room.
        if (std::string(c.dir) != "DIRR" && std::string(c.dir) != "DIRI") {
            EXPECT_EQ(e.disk, c.room);
        }
        // A block's position is its room's "DLFL" offset plus the entry's offset. For script 40 in
        // room 2, dlfl[2] is 0, so the entry's offset is used unchanged within the disc 2 file.
        const Bytes& file = discs[ix.disk[c.room]];
        size_t at = ix.dlfl[c.room] + e.offset;
        ASSERT_LE(at + 8, file.size());
        EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), c.tag);
        uint32_t size = ReadBigEndianLong(&file[at + 4]);
        // A sound's directory size counts 8 more than its block, as the store
        // counts a sound's size read from the data file.
        if (e.size != GlobEntry::kSizeNotGiven) {
            EXPECT_EQ(e.size, size + (std::string(c.dir) == "DIRN" ? 8 : 0));
        }
        // The exact bytes are compared only for cases that give a block; room and room image
        // blocks are checked by tag alone.
        if (!c.block.empty()) {
            EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + size), c.block);
        }
    }
}

TEST_F(GameBuilderTest, OtherIndexBlocksHoldNamesObjectsArraysAndText) {
    Bytes index = ReadFile(SampleGame(folder).Write().indexPath, true);
    std::vector<FileBlock> blocks = SplitBlocks(index);

    // Room names in number order, then room number 0.
    const uint8_t* rnam = Payload(index, blocks, "RNAM");
    // Each room is a little-endian 16-bit number followed by its zero-ended name. A 16-bit 0
    // closes the list. That gives 28 bytes, so the block size is 36.
    Bytes expectNames = {1,   0,   'l', 'o', 'b', 'b', 'y', 0,   2,   0,   'g', 'a', 'r', 'd',
                         'e', 'n', 0,   3,   0,   'c', 'e', 'l', 'l', 'a', 'r', 0,   0,   0};
    EXPECT_EQ(blocks[0].size, 8 + expectNames.size());
    EXPECT_EQ(Bytes(rnam, rnam + expectNames.size()), expectNames);

    // Objects: four runs of G entries after the count.
    const uint8_t* dobj = Payload(index, blocks, "DOBJ");
    // 64 is the global object count of "MAXS" (maxs[14]).
    const int g = 64;
    // The payload is a 16-bit count, three byte runs of g entries, then a run of 32-bit values,
    // all indexed by object number. That is 2 + 7 * g bytes.
    EXPECT_EQ(ReadLE16(dobj), g);
    EXPECT_EQ(dobj[2 + 5], 1);
    EXPECT_EQ(dobj[2 + g + 5], 15);
    EXPECT_EQ(dobj[2 + 2 * g + 5], 3);
    EXPECT_EQ(ReadLE32(dobj + 2 + 3 * g + 4 * 5), 0x80000001u);
    // Object 4 was never set, so its entry stays 0.
    EXPECT_EQ(dobj[2 + 4], 0);
    // Block 12 is "DOBJ" in the fixed index order.
    EXPECT_EQ(blocks[12].size, 8u + 2 + 7 * g);

    // Arrays: two records and the closing variable 0.
    const uint8_t* aary = Payload(index, blocks, "AARY");
    // Two four-word records and a closing 0 make nine words, or 18 bytes.
    const uint16_t expectArrays[] = {5, 10, 0, 1, 6, 3, 4, 2, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ReadLE16(aary + 2 * i), expectArrays[i]) << i;
    EXPECT_EQ(blocks[14].size, 8u + 18);

    const uint8_t* inib = Payload(index, blocks, "INIB");
    // The comparison reads up to a zero byte, so it also checks that one follows the INI text
    // inside the payload.
    EXPECT_STREQ(reinterpret_cast<const char*>(inib), "[DefaultINIValues]\r\nHeapSize=4000000\r\n");
}

TEST_F(GameBuilderTest, RoomBlocksHoldHeaderCodeScriptsPaletteAndObjects) {
    GameBuilder g("rooms", folder);
    testkit::ObjectSpec door;
    door.number = 17;
    door.x = 16;
    door.y = 24;
    door.width = 32;
    door.height = 40;
    door.parentState = 128;
    door.facing = 3;
    door.verbs = {{1, {0xAA, 0xBB}}, {255, {0xCC}}};
    door.imageFlags = 1;
    door.images = {{MakeBlock("BMAP", {8})}, {MakeBlock("BMAP", {9})}};
    door.hotSpots = {{-3, 4}};
    // Room 4 gets a size, entry code, a local script numbered 2048 + 40, one object and an extra
    // block copied in as given.
    g.AddRoom(4, "hall")
        .Size(960, 200)
        .EntryCode({0x01})
        .LocalScript(2048 + 40, {0x02})
        .AddObject(door)
        .AddBlock(MakeBlock("TRNS", {5, 0}));
    testkit::BuiltGame built = g.Build();
    // The local script number raises the local script count to 41, the same way script 40 raised
    // the global one.
    EXPECT_EQ(built.index.maxs.localScripts, 41);
    // The default room count of 8 already holds room 4.
    EXPECT_EQ(built.index.maxs.rooms, 8);

    // Room data is keyed by room number; the "DIRR" entry's offset finds "RMDA" inside it.
    Bytes data = built.roomData[4];
    const GlobEntry& dirr = built.index.directories[testkit::kRoomGlob][4];
    uint8_t* room = data.data() + dirr.offset;
    ASSERT_EQ(BlockId(room), MakeId("RMDA"));

    uint8_t* rmhd = findBlock(MakeId("RMHD"), room);
    ASSERT_NE(rmhd, nullptr);
    EXPECT_EQ(ReadLE16(rmhd + 8), 960);
    EXPECT_EQ(ReadLE16(rmhd + 10), 200);
    EXPECT_EQ(ReadLE16(rmhd + 12), 1);
    uint8_t* encd = findBlock(MakeId("ENCD"), room);
    ASSERT_NE(encd, nullptr);
    // 8 header bytes plus the single code byte.
    EXPECT_EQ(BlockSize(encd), 9u);
    EXPECT_EQ(encd[8], 0x01);
    // No exit code was given, so no "EXCD" block is written at all.
    EXPECT_EQ(findBlock(MakeId("EXCD"), room), nullptr);
    uint8_t* trns = findBlock(MakeId("TRNS"), room);
    ASSERT_NE(trns, nullptr);
    EXPECT_EQ(trns[8], 5);

    uint8_t* lsc2 = findBlock(MakeId("LSC2"), room);
    ASSERT_NE(lsc2, nullptr);
    // The payload is the 32-bit local script number, then the code.
    EXPECT_EQ(ReadLE32(lsc2 + 8), 2048u + 40);
    EXPECT_EQ(lsc2[12], 0x02);  // code 12 bytes from the block's start

    // Palette 0 of the default "PALS": 256 colours.
    uint8_t* pals = findBlock(MakeId("PALS"), room);
    ASSERT_NE(pals, nullptr);
    ASSERT_EQ(countWrappedBlocks(pals), 1);
    // One palette of 256 colours, 3 bytes each: 8 + 768.
    EXPECT_EQ(BlockSize(findWrappedBlock(pals, 0)), 8u + 768);

    // Object code: header fields and verb offsets that lead to each verb's code.
    uint8_t* obcd = findBlock(MakeId("OBCD"), room);
    ASSERT_NE(obcd, nullptr);
    uint8_t* cdhd = findBlockNested(MakeId("CDHD"), obcd);
    ASSERT_NE(cdhd, nullptr);
    // Header payload from +8: object number, x, y, width, height as 16-bit values, then
    // parentState at payload byte 10 and facing at byte 16.
    EXPECT_EQ(ReadLE16(cdhd + 8), 17);
    EXPECT_EQ(ReadLE16(cdhd + 10), 16);
    EXPECT_EQ(ReadLE16(cdhd + 12), 24);
    EXPECT_EQ(ReadLE16(cdhd + 14), 32);
    EXPECT_EQ(ReadLE16(cdhd + 16), 40);
    EXPECT_EQ(cdhd[8 + 10], 128);
    EXPECT_EQ(cdhd[8 + 16], 3);
    uint8_t* verb = findBlockNested(MakeId("VERB"), obcd);
    ASSERT_NE(verb, nullptr);
    // Entries are a verb byte and a 16-bit offset counted from the block's start. Verb 1 is at 8
    // with its offset at 9..10, verb 255 is at 11 with its offset at 12..13, and a 0 at 14 ends
    // the list.
    EXPECT_EQ(verb[8], 1);
    EXPECT_EQ(verb[ReadLE16(verb + 9)], 0xAA);
    EXPECT_EQ(verb[ReadLE16(verb + 9) + 1], 0xBB);
    EXPECT_EQ(verb[11], 255);
    EXPECT_EQ(verb[ReadLE16(verb + 12)], 0xCC);
    EXPECT_EQ(verb[14], 0);

    uint8_t* obim = findBlock(MakeId("OBIM"), room);
    ASSERT_NE(obim, nullptr);
    uint8_t* imhd = findBlockNested(MakeId("IMHD"), obim);
    ASSERT_NE(imhd, nullptr);
    // Object number, then 2, the image count; flags at payload byte 6 and the hot spot's signed x
    // and y at payload bytes 18 and 20.
    EXPECT_EQ(ReadLE16(imhd + 8), 17);
    EXPECT_EQ(ReadLE16(imhd + 10), 2);
    EXPECT_EQ(imhd[8 + 6], 1);
    EXPECT_EQ(int16_t(ReadLE16(imhd + 8 + 18)), -3);
    EXPECT_EQ(int16_t(ReadLE16(imhd + 8 + 20)), 4);
    // "IM01" holds the second image, whose "BMAP" was made with 9.
    uint8_t* im01 = findBlockNested(MakeId("IM01"), obim);
    ASSERT_NE(im01, nullptr);
    EXPECT_EQ(findBlockNested(MakeId("BMAP"), im01)[8], 9);

    // Room image: no depth planes and a one-colour picture.
    const GlobEntry& diri = built.index.directories[testkit::kRoomImageGlob][4];
    uint8_t* rmim = data.data() + diri.offset;
    ASSERT_EQ(BlockId(rmim), MakeId("RMIM"));
    uint8_t* rmih = findBlock(MakeId("RMIH"), rmim);
    ASSERT_NE(rmih, nullptr);
    EXPECT_EQ(ReadLE16(rmih + 8), 0);
    uint8_t* im00 = findBlock(MakeId("IM00"), rmim);
    ASSERT_NE(im00, nullptr);
    EXPECT_NE(findBlockNested(MakeId("BMAP"), im00), nullptr);
}

TEST_F(GameBuilderTest, LooseFilesHoldOneRoomEachUnmasked) {
    GameBuilder g = SampleGame(folder);
    std::string lfl = testkit::MakeTempDir("lfl");
    // Writes one file per room plus an index, all unmasked, into their own folder.
    testkit::WrittenGame w = g.WriteLoose(lfl);
    // The loose index has a fixed name, not one derived from the base name.
    EXPECT_EQ(w.indexPath, lfl + "/00000000.lfl");
    testkit::BuiltGame built = g.Build();

    Bytes index = ReadFile(w.indexPath, false);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 4), "RNAM");
    ParsedIndex ix = ParseIndex(index);
    // All 8 "DLFL" entries are 0 because every room starts its own file.
    EXPECT_EQ(ix.dlfl, std::vector<uint32_t>(8, 0));  // each room at the start of its file

    const std::pair<int, const char*> rooms[] = {{1, "lobby"}, {2, "garden"}, {3, "cellar"}};
    for (const auto& [number, name] : rooms) {
        // Each room file is named after its room.
        ASSERT_EQ(w.roomFiles[number], lfl + "/" + name + ".lfl");
        Bytes file = ReadFile(w.roomFiles[number], false);
        // The file is exactly the room data Build produces.
        EXPECT_EQ(file, built.roomData[number]);
        EXPECT_EQ(std::string(file.begin() + ix.dirs["DIRR"][number].offset,
                              file.begin() + ix.dirs["DIRR"][number].offset + 4),
                  "RMDA");
    }
    // With offsets relative to the room file, script 40's offset and size cut out the whole "SCRP"
    // block, header included.
    const GlobEntry& script = ix.dirs["DIRS"][40];
    Bytes garden = ReadFile(w.roomFiles[2], false);
    EXPECT_EQ(Bytes(garden.begin() + script.offset, garden.begin() + script.offset + script.size),
              MakeBlock("SCRP", {0x66, 0x11}));
}

TEST_F(GameBuilderTest, SettingsNameTheFolderRenamedFilesAndProject) {
    GameBuilder g("named", folder);
    g.AddRoom(1, "one");
    // Renamed files keep the game's folder but take the given names.
    g.RenameIndexFile("other.idx").RenameDiscFile(1, "first.dat");
    testkit::WrittenGame w = g.Write();
    EXPECT_EQ(w.indexPath, folder + "/other.idx");
    EXPECT_EQ(w.roomFiles[1], folder + "/first.dat");
    // Writes the game's entries into the settings file, in a section named after the game.
    g.WriteSettings();

    std::string ini = testkit::SettingsFilePath();
    // Records a failure when the key is missing and returns the empty value.
    auto read = [&](const char* section, const char* key) {
        std::string v;
        EXPECT_TRUE(platform::ProfileRead(ini, section, key, &v)) << key;
        return v;
    };
    // The folder is written with a trailing slash.
    EXPECT_EQ(read("named", "ZVFile"), folder + "/");
    EXPECT_EQ(read("named", "ZVBasename"), "named");
    EXPECT_EQ(read("named", "ZV0File"), folder + "/other.idx");
    EXPECT_EQ(read("named", "Disk1File"), folder + "/first.dat");

    std::string lfl = testkit::MakeTempDir("lfl2");
    g.WriteLoose(lfl);
    // With a project name, "General/Project" names it and the project's section gets the loose
    // folder, again with a trailing slash.
    g.WriteSettings("proj");
    EXPECT_EQ(read("General", "Project"), "proj");
    EXPECT_EQ(read("proj", "LFLPath"), lfl + "/");
}

// The interpreter's own file names and masked reads find what the builder
// wrote, once its settings are in place.
TEST_F(GameBuilderTest, EngineFileLayerReadsTheWrittenFiles) {
    // Settings, command line, data file names and file handles are all reset first so state left
    // by other tests cannot change the names built here.
    ResetSettings();
    ResetCommandLine();
    ResetDataFileNames();
    ResetFileHandles();
    PF_InitFileSubSystem();
    GameBuilder g = SampleGame(folder);
    g.Write();
    g.WriteSettings();
    // The order matters: the game section and a program location that holds no files must be set
    // before SetupDataFileNames, so the names come from the written settings.
    SetGameSection("sample");
    SetProgramLocation("/nowhere/", "program");
    SetupDataFileNames();

    EXPECT_EQ(std::string(IndexFileName()), g.IndexPath());
    char disc2[kMaxPathLength];
    DiskFileName(disc2, 2);
    EXPECT_EQ(std::string(disc2), g.DiscPath(2));

    char id[5] = {};
    // Opening with kDataFileMask makes reads come back unmasked, so the first tag reads as "RNAM".
    int slot = PF_Open(IndexFileName(), "rb", kDataFileMask);
    ASSERT_NE(slot, kNoFile);
    EXPECT_EQ(PF_Read(slot, id, 4), 4);
    EXPECT_STREQ(id, "RNAM");
    PF_Close(slot);

    testkit::IndexContent ix = g.Build().index;
    slot = PF_Open(disc2, "rb", kDataFileMask);
    ASSERT_NE(slot, kNoFile);
    // Seeks to room 2's start in disc 2 plus script 40's directory offset.
    PF_Seek(slot, int32_t(ix.roomOffsets[2] + ix.directories[testkit::kScriptGlob][40].offset), kSeekStart);
    EXPECT_EQ(PF_Read(slot, id, 4), 4);
    EXPECT_STREQ(id, "SCRP");
    // The big-endian size in the block header equals the directory's size for a script.
    EXPECT_EQ(PF_ReadLongBE(slot), ix.directories[testkit::kScriptGlob][40].size);
    PF_Close(slot);

    // Global file state is reset again so later tests start clean.
    ResetFileHandles();
    ResetDataFileNames();
    ResetSettings();
}

TEST_F(GameBuilderTest, EditedIndexBlocksAreWrittenAsGiven) {
    GameBuilder g = SampleGame(folder);
    testkit::BuiltGame built = g.Build();

    // A directory longer than its count from "MAXS", a 16th block, a room-name
    // list without its end, a block whose size is below its header.
    testkit::IndexContent content = built.index;
    // An extra script entry makes "DIRS" one longer than maxs.scripts; the written count follows
    // the entries (checked below).
    content.directories[testkit::kScriptGlob].push_back({1, 0, 8});
    std::vector<IndexBlock> blocks = testkit::MakeIndexBlocks(content);
    blocks.push_back({"XTRA", MakeBlock("XTRA", {1})});
    // The false leaves out the closing room number 0.
    testkit::FindIndexBlock(blocks, "RNAM")->bytes = testkit::MakeRoomNamesBlock({{1, "lobby"}}, false);
    // A block whose header claims 4 bytes, less than its own 8-byte header.
    testkit::FindIndexBlock(blocks, "INIB")->bytes = {'I', 'N', 'I', 'B', 0, 0, 0, 4};
    ASSERT_EQ(testkit::FindIndexBlock(blocks, "NONE"), nullptr);

    // Write with explicit blocks stores them as given: once unmasked, the file equals their plain
    // concatenation.
    Bytes index = ReadFile(g.Write(blocks).indexPath, true);
    EXPECT_EQ(index, testkit::JoinBlocks(blocks));
    size_t at = 0;
    // Block sizes are summed from each block's byte count because the edited "INIB" size cannot be
    // used to split the file.
    for (const IndexBlock& b : blocks) {
        if (b.tag == "DIRS") {
            EXPECT_EQ(ReadLE16(&index[at + 8]), built.index.maxs.scripts + 1);
        }
        if (b.tag == "RNAM") {
            // The 2-byte room number plus "lobby" and its zero byte, with no closing 0.
            EXPECT_EQ(ReadBigEndianLong(&index[at + 4]), 8u + 2 + 6);
        }
        at += b.bytes.size();
    }
    // The 15 standard blocks plus "XTRA".
    EXPECT_EQ(blocks.size(), 16u);
}

TEST_F(GameBuilderTest, BuilderRefusesGamesItCannotLayOut) {
    GameBuilder g("bad", folder);
    // Scripts need a room to live in, so adding one before any room is a logic_error.
    EXPECT_THROW(g.AddScript(1, {0x66}), std::logic_error);  // no room yet
    g.AddRoom(1, "one");
    EXPECT_THROW(g.AddRoom(1, "again"), std::invalid_argument);
    // The room glob is refused through AddGlob; the same goes for kind 5 below.
    EXPECT_THROW(g.AddGlob(testkit::kRoomGlob, 2, MakeBlock("RMDA")), std::invalid_argument);
    EXPECT_THROW(g.AddGlob(5, 1, MakeBlock("NONE")), std::invalid_argument);
    // A script placed in an unknown room is accepted here; only Build refuses it.
    g.AddScript(2, {0x66}, 9);
    EXPECT_THROW(g.Build(), std::invalid_argument);  // room 9 was never added
}

}  // namespace
