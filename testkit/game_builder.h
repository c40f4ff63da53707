// Writes a whole game the way the interpreter reads it: the index file with its
// fifteen blocks and one room file per disc (both stored through the data-file
// mask), or the loose files of project mode ("00000000.lfl" for the index and
// one "<room name>.lfl" per room, unmasked).
//
// A test describes the game (rooms, scripts and other globs, object states,
// arrays, the default settings text), and the builder lays the rooms' data out,
// fills the directories with the offsets it chose and writes the files:
//
//     testkit::GameBuilder game("mygame", testkit::MakeTempDir("mygame"));
//     game.AddRoom(1, "lobby").EntryCode({0x66});
//     game.AddScript(1, {0x66});
//     game.Write();
//     game.WriteSettings();
//
// For deliberately damaged files the steps can be taken one by one: Build()
// gives the index content and the room data, MakeIndexBlocks() turns the
// content into the fifteen blocks, and a test edits either before handing the
// blocks to Write().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/block_writer.h"
#include "testkit/box_set.h"

namespace testkit {

// The 22 values of "MAXS", in file order. Counts of globs run 1..count - 1, so
// a count must exceed the highest number in use; the builder raises the counts
// of rooms, scripts and the other glob types, of global objects, local objects
// and local scripts to fit what the game holds.
struct MaxsValues {
    uint16_t variables = 256;
    uint16_t reserved = 0;
    uint16_t roomLocalVariables = 64;
    uint16_t localObjects = 40;
    uint16_t arrays = 64;
    uint16_t skipped1 = 0;
    uint16_t skipped2 = 0;
    uint16_t flobjects = 16;
    uint16_t inventoryObjects = 16;
    uint16_t rooms = 8;
    uint16_t scripts = 32;
    uint16_t sounds = 8;
    uint16_t charsets = 8;
    uint16_t costumes = 8;
    uint16_t globalObjects = 64;
    uint16_t images = 8;
    uint16_t sprites = 64;
    uint16_t localScripts = 32;
    uint16_t heapKb = 0;  // 0: the HeapSize setting decides
    uint16_t palettes = 4;
    uint16_t extraCount = 0;
    uint16_t talkies = 8;

    std::array<uint16_t, 22> InFileOrder() const;
};

// One directory entry: the room whose data holds the glob, the offset of the
// glob's block from the start of that room's data, the block's size.
struct GlobEntry {
    uint8_t disk = 0;
    uint32_t offset = kNoGlobOffset;
    uint32_t size = 0;

    static constexpr uint32_t kNoGlobOffset = 0xFFFFFFFF;  // the glob does not exist
    static constexpr uint32_t kSizeNotGiven = 0xFFFFFFFF;
};

// Glob types that come from the data files.
enum GlobTypeNumber : int {
    kRoomGlob = 1,
    kScriptGlob = 2,
    kCostumeGlob = 3,
    kSoundGlob = 4,
    kCharsetGlob = 6,
    kRoomImageGlob = 18,
    kImagesGlob = 19,
    kTalkieGlob = 20,
};

// The directory block tag of a glob type ("DIRS" for scripts ...); throws for
// a type without a directory.
const char* DirectoryTag(int globType);

// One "AARY" record.
struct ArraySpec {
    uint16_t variable;
    uint16_t bound1;
    uint16_t bound2;
    uint16_t type;
};

// Starting state of one global object ("DOBJ").
struct GlobalObjectSpec {
    uint8_t state = 0;
    uint8_t owner = 0;
    uint8_t room = 0;
    uint32_t classes = 0;
};

// Everything the index file says, before it is turned into blocks. Tests that
// need a bad index edit this (a directory longer than its count, a wrong
// offset) and call MakeIndexBlocks.
struct IndexContent {
    MaxsValues maxs;
    std::vector<std::pair<uint16_t, std::string>> roomNames;  // "RNAM" entries in file order
    std::map<int, std::vector<GlobEntry>> directories;        // glob type -> entries 0..n-1
    std::vector<uint32_t> roomOffsets;                        // "DLFL": rooms 0..R-1
    std::vector<uint8_t> roomDiscs;                           // "DISK": rooms 0..R-1
    std::vector<GlobalObjectSpec> objects;                    // "DOBJ": objects 0..G-1
    std::vector<ArraySpec> arrays;                            // "AARY"
    std::string iniText;                                      // "INIB"
};

// One block of the index file: its tag and all its bytes, header included.
struct IndexBlock {
    std::string tag;
    Bytes bytes;
};

// The fifteen blocks in the order the builder writes them: "RNAM" first (the
// room-name list is read only from the first block), then "MAXS", the eight
// directories, "DLFL", "DISK", "DOBJ", "INIB", "AARY".
std::vector<IndexBlock> MakeIndexBlocks(const IndexContent& content);

// Single blocks, for tests that put together an index of their own.
Bytes MakeMaxsBlock(const MaxsValues& maxs);
Bytes MakeDirectoryBlock(const char* tag, const std::vector<GlobEntry>& entries);
Bytes MakeRoomNamesBlock(const std::vector<std::pair<uint16_t, std::string>>& names, bool endMarker = true);
Bytes MakeArraysBlock(const std::vector<ArraySpec>& arrays, bool endMarker = true);

// The blocks back to back, as the file holds them.
Bytes JoinBlocks(const std::vector<IndexBlock>& blocks);
// The block with the tag, or nullptr.
IndexBlock* FindIndexBlock(std::vector<IndexBlock>& blocks, const std::string& tag);

// An object of a room: its "OBCD" (header, verbs, code) and "OBIM" (header and
// one picture per state).
struct ObjectSpec {
    uint16_t number = 0;
    uint16_t x = 0, y = 0, width = 8, height = 8;  // pixels
    uint8_t parentState = 0;
    uint8_t parent = 0;
    uint8_t facing = 0;
    // Verb number -> code; the code of each verb follows the "VERB" block.
    std::vector<std::pair<uint8_t, Bytes>> verbs;
    uint8_t imageFlags = 0;
    // Per state (state 0 first): the children of its "IMxx" block, e.g. a "BMAP".
    std::vector<std::vector<Bytes>> images;
    // Hot spots of states 1, 2, ...; missing ones are written as (0, 0).
    std::vector<std::pair<int16_t, int16_t>> hotSpots;
};

// A polygon of a room's "POLD": its id, the point count the file gives
// (rooms need 4) and four corners.
struct PolygonSpec {
    uint32_t id = 0;
    std::array<std::pair<int32_t, int32_t>, 4> corners{};
    uint32_t pointCount = 4;
};

// One "SCAL" record: the scale at row y1 and at row y2. A record of zeros
// builds no table.
struct ScaleSpec {
    uint16_t scale1 = 0, y1 = 0, scale2 = 0, y2 = 0;
};

// The room glob ("RMDA") and the room image glob ("RMIM") of one room. The
// defaults make a valid 640 x 480 room: one plain-colour picture, no depth
// planes, one grey palette, no objects.
class RoomBuilder {
public:
    RoomBuilder(int number, std::string name, int disc)
        : number_(number), name_(std::move(name)), disc_(disc) {}

    RoomBuilder& Size(uint16_t width, uint16_t height);
    RoomBuilder& EntryCode(const Bytes& code);  // "ENCD"
    RoomBuilder& ExitCode(const Bytes& code);   // "EXCD"
    // A local script as "LSC2" (32-bit script number).
    RoomBuilder& LocalScript(uint32_t number, const Bytes& code);
    // A local script as "LSCR" (script number in one byte).
    RoomBuilder& ByteNumberedLocalScript(uint8_t number, const Bytes& code);
    // The room's palettes ("PALS" entries), each RGB triples; replaces the default.
    RoomBuilder& Palettes(const std::vector<Bytes>& palettes);
    RoomBuilder& NoPalettes();
    RoomBuilder& AddObject(const ObjectSpec& object);
    // Any further child of the room block, in the order added.
    RoomBuilder& AddBlock(const Bytes& block);
    // "POLD": the count, then per polygon id, point count and four corners.
    RoomBuilder& Polygons(const std::vector<PolygonSpec>& polygons);
    // "SCAL": four records (missing ones are written as zeros).
    RoomBuilder& ScaleTables(const std::vector<ScaleSpec>& records);
    // A box set: "BOXD" with box 0 first, and "BOXM" with one row of routes
    // per box (rows end with 0xFF; leadingEnd puts one before the first).
    // Each call adds one more set.
    RoomBuilder& BoxSet(const std::vector<BoxSpec>& boxes, const std::vector<std::vector<BoxRoute>>& matrix,
                        bool leadingEnd = false);
    // "TRNS": the transparent colour.
    RoomBuilder& TransparentColour(uint8_t colour);
    // The object count "RMHD" gives, instead of the number of objects added.
    RoomBuilder& ObjectCountInHeader(uint16_t count);
    // The room picture: the children of "IM00" (default: a "BMAP" of one colour).
    RoomBuilder& Picture(const std::vector<Bytes>& im00Children);
    RoomBuilder& DepthPlanes(uint16_t count);  // "RMIH"
    // A picture of strips: "SMAP" of the strips (method byte first), one
    // "ZP0n" per entry of planes (plane n = entry n - 1, each a strip list
    // of mask data) with "RMIH" counting them, and "TMSK" when tmsk has
    // strips.
    RoomBuilder& StripPicture(const std::vector<Bytes>& strips,
                              const std::vector<std::vector<Bytes>>& planes = {},
                              const std::vector<Bytes>& tmsk = {});
    // Whole replacement globs, for rooms the defaults cannot describe.
    RoomBuilder& RoomBlock(const Bytes& rmda);
    RoomBuilder& RoomImageBlock(const Bytes& rmim);

    int Number() const { return number_; }
    const std::string& Name() const { return name_; }
    int Disc() const { return disc_; }
    size_t ObjectCount() const { return objects_.size(); }
    uint32_t HighestLocalScript() const;

    Bytes MakeRoomBlock() const;
    Bytes MakeRoomImageBlock() const;

private:
    int number_;
    std::string name_;
    int disc_;
    uint16_t width_ = 640, height_ = 480;
    Bytes entryCode_, exitCode_;
    bool hasEntry_ = false, hasExit_ = false;
    std::vector<Bytes> localScripts_;
    uint32_t highestLocal_ = 0;
    bool palettesSet_ = false;
    std::vector<Bytes> palettes_;
    std::vector<ObjectSpec> objects_;
    std::vector<Bytes> extraBlocks_;
    int headerObjectCount_ = -1;
    bool pictureSet_ = false;
    std::vector<Bytes> picture_;
    uint16_t depthPlanes_ = 0;
    Bytes roomBlock_, roomImageBlock_;
};

// The children of a strip picture: "SMAP", "ZP01".. for the planes and
// "TMSK" when it has strips; for "IM00" and objects' state blocks.
std::vector<Bytes> StripPictureBlocks(const std::vector<Bytes>& strips,
                                      const std::vector<std::vector<Bytes>>& planes = {},
                                      const std::vector<Bytes>& tmsk = {});

// The tag of palette entries inside "PALS".
inline constexpr const char* kPaletteEntryTag = "APAL";

// What Build() lays out: the index content and each room's data (the bytes the
// room's "DLFL" offset points at; directory offsets count from their start).
struct BuiltGame {
    IndexContent index;
    std::map<int, Bytes> roomData;   // room number -> its data
    std::map<int, Bytes> discFiles;  // data-file number -> the room file's plain bytes
};

// Paths of the files Write() produced.
struct WrittenGame {
    std::string indexPath;
    std::map<int, std::string> roomFiles;  // data-file number (normal) or room number (loose) -> path
};

class GameBuilder {
public:
    GameBuilder(std::string baseName, std::string folder);

    MaxsValues& Maxs() { return maxs_; }

    // Room numbers from 1; disc is the data-file number (1 = the ".(a)" file).
    RoomBuilder& AddRoom(int number, const std::string& name, int disc = 1);
    RoomBuilder& Room(int number);

    // A global script as a "SCRP" block in the data of the given room (0: the
    // first room added).
    GameBuilder& AddScript(int number, const Bytes& code, int room = 0);
    // Any other glob from the data files: the whole block, header included.
    // sizeGiven false writes "not given" in the directory's size column.
    GameBuilder& AddGlob(int globType, int number, const Bytes& block, int room = 0, bool sizeGiven = true);
    // A sound glob: a whole "DIGI", "TALK" or "XSOU" block (testkit/sound_builder.h).
    GameBuilder& AddSound(int number, const Bytes& block, int room = 0);

    GameBuilder& SetObject(int number, const GlobalObjectSpec& object);
    GameBuilder& AddArray(const ArraySpec& array);
    GameBuilder& SetIniText(const std::string& text);

    // Files under other names than the defaults; WriteSettings names them.
    GameBuilder& RenameIndexFile(const std::string& fileName);
    GameBuilder& RenameDiscFile(int disc, const std::string& fileName);

    // Lays the game out.
    BuiltGame Build() const;

    // Normal mode: the index file and one room file per disc, masked, in the
    // folder. The second form writes the given index blocks instead of the
    // builder's own (for damaged index files).
    WrittenGame Write() const;
    WrittenGame Write(const std::vector<IndexBlock>& indexBlocks) const;
    // Project mode: unmasked loose files in lflFolder.
    WrittenGame WriteLoose(const std::string& lflFolder) const;
    WrittenGame WriteLoose(const std::string& lflFolder, const std::vector<IndexBlock>& indexBlocks) const;

    // The game section of "zvgames.ini" (section named after the base name
    // unless given): the data folder and base name, and the renamed files.
    // After WriteLoose, also "[General] Project=" and the LFLPath.
    void WriteSettings(const std::string& section = "") const;

    // The file names the interpreter derives from the base name: "<base>.ZV0"
    // and "<base>.(a)", "<base>.(b)" ... for data files 1, 2 ... (every build).
    std::string IndexFileName() const;
    std::string DiscFileName(int disc) const;
    std::string IndexPath() const;
    std::string DiscPath(int disc) const;
    static constexpr const char* kLooseIndexName = "00000000.lfl";

private:
    struct PlacedGlob {
        int type;
        int number;
        Bytes block;
        int room;
        bool sizeGiven;
    };

    int RoomOrFirst(int room) const;
    WrittenGame WriteNormal(const BuiltGame& game, const Bytes& index) const;

    std::string baseName_;
    std::string folder_;
    MaxsValues maxs_;
    std::deque<RoomBuilder> rooms_;  // in the order added; references stay valid
    std::vector<PlacedGlob> globs_;  // in the order added
    std::map<int, GlobalObjectSpec> objects_;
    std::vector<ArraySpec> arrays_;
    std::string iniText_;
    std::string indexName_;
    std::map<int, std::string> discNames_;
    mutable std::string lflFolder_;  // set by WriteLoose, used by WriteSettings
};

}  // namespace testkit
