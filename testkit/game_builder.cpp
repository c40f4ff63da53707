/*
 * Builds the files of a test game in memory and writes them to disk. A RoomBuilder collects one
 * room's content and renders it as an "RMDA" block and an "RMIM" block. GameBuilder gathers rooms,
 * placed globs, global objects, arrays and settings text. Build() raises the MAXS counts to fit
 * every number in use, lays out each room's data, fills the directories with the offsets it chose
 * and joins the rooms into one byte string per disc. MakeIndexBlocks turns that content into index
 * blocks, and Write or WriteLoose puts everything on disk. WriteSettings reads lflFolder_, so it
 * reflects whichever of the two write calls ran last.
 */
#include "testkit/game_builder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/byte_order.h"
#include "platform/profile_file.h"
#include "testkit/masked_file.h"
#include "testkit/strip_encoders.h"
#include "testkit/test_env.h"

namespace testkit {
namespace {

// The one place where the builder's files meet the data-file mask.
void WriteDataFile(const std::string& path, const Bytes& plain, bool masked) {
    // Normal-mode files (the index and the disc files) go through the mask; loose project files
    // are written plain.
    if (masked)
        WriteMaskedFile(path, plain);
    else
        WritePlainFile(path, plain);
}

// Adds a "/" only when the folder lacks a trailing separator: ("out", "a.ZV0") gives "out/a.ZV0",
// ("out\\", "a.ZV0") gives "out\\a.ZV0", and an empty folder gives the bare name.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

// Settings values name folders with a trailing separator, so "data" becomes "data/" and "data\\"
// stays as it is.
std::string WithSeparator(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder;
    return folder + "/";
}

// Returns a count that exceeds highestNumber, because numbers run 1..count - 1. For example,
// current 8 and highest 9 give 10, while current 8 and highest 3 keep 8. A highest number of
// 0xFFFF or more throws, since the count would not fit 16 bits.
uint16_t Fit(uint16_t current, int highestNumber) {
    int needed = highestNumber + 1;
    if (needed > 0xFFFF) throw std::invalid_argument("number too large for a MAXS count");
    return static_cast<uint16_t>(std::max<int>(current, needed));
}

// Room globs and room-image globs share the rooms count, because both are numbered by room. Build
// relies on this when it sizes both directories from m.rooms.
uint16_t* MaxsCountOf(MaxsValues& m, int globType) {
    switch (globType) {
        case kRoomGlob:
        case kRoomImageGlob:
            return &m.rooms;
        case kScriptGlob:
            return &m.scripts;
        case kCostumeGlob:
            return &m.costumes;
        case kSoundGlob:
            return &m.sounds;
        case kCharsetGlob:
            return &m.charsets;
        case kImagesGlob:
            return &m.images;
        case kTalkieGlob:
            return &m.talkies;
        default:
            throw std::invalid_argument("glob type has no directory");
    }
}

// The eight directory types, in the order MakeIndexBlocks writes their blocks after "MAXS".
constexpr int kDirectoryTypes[] = {kRoomGlob,    kScriptGlob,    kCostumeGlob, kSoundGlob,
                                   kCharsetGlob, kRoomImageGlob, kImagesGlob,  kTalkieGlob};

// Writes each value as little-endian 16 bits, in order, so the three RMHD values (width, height,
// object count) make a 6-byte payload.
Bytes MakeHeaderBlock(const char* tag, std::initializer_list<uint16_t> values) {
    Bytes p;
    for (uint16_t v : values) PutLE16(p, v);
    return MakeBlock(tag, p);
}

// The 768 bytes of a grey ramp: entry i is (i, i, i).
Bytes DefaultPalette() {
    Bytes rgb;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rgb.push_back(uint8_t(i));
    return rgb;
}

Bytes MakeObjectCode(const ObjectSpec& o) {
    // The 18-byte header keeps number, x, y, width and height as little-endian words at offsets
    // 0..8, parent state and parent at 10 and 11, and facing at 16; the other bytes stay zero.
    Bytes cdhd(18, 0);
    WriteLE16(&cdhd[0], o.number);
    WriteLE16(&cdhd[2], o.x);
    WriteLE16(&cdhd[4], o.y);
    WriteLE16(&cdhd[6], o.width);
    WriteLE16(&cdhd[8], o.height);
    cdhd[10] = o.parentState;
    cdhd[11] = o.parent;
    cdhd[16] = o.facing;

    // Each verb's offset counts from the first byte of "VERB"; the code of the
    // verbs follows the block in the order given.
    uint32_t verbSize = 8 + 3 * static_cast<uint32_t>(o.verbs.size()) + 1;
    Bytes table;
    uint32_t at = verbSize;
    for (const auto& [verb, code] : o.verbs) {
        table.push_back(verb);
        PutLE16(table, static_cast<uint16_t>(at));
        at += static_cast<uint32_t>(code.size());
    }
    table.push_back(0);
    BlockWriter w;
    w.Begin("OBCD").Block("CDHD", cdhd).Block("VERB", table);
    // The code must be appended in the same order as the table, or the offsets computed above
    // would point at the wrong verb.
    for (const auto& verb : o.verbs) w.Raw(verb.second);
    return w.End().Finish();
}

Bytes MakeObjectImage(const ObjectSpec& o) {
    // The header is 18 bytes, with number and image count as little-endian words at 0 and 2, and
    // flags at 6; after it come 4 bytes (x, y) per state.
    Bytes imhd(18, 0);
    WriteLE16(&imhd[0], o.number);
    WriteLE16(&imhd[2], static_cast<uint16_t>(o.images.size()));
    imhd[6] = o.imageFlags;
    // Entries for states 1..max(image count, 1), so that state 0, which uses
    // the entry of state 1, always has one.
    size_t states = std::max({o.images.size(), size_t(1), o.hotSpots.size()});
    for (size_t s = 0; s < states; ++s) {
        std::pair<int16_t, int16_t> h =
            s < o.hotSpots.size() ? o.hotSpots[s] : std::pair<int16_t, int16_t>{0, 0};
        PutLE16(imhd, static_cast<uint16_t>(h.first));
        PutLE16(imhd, static_cast<uint16_t>(h.second));
    }
    BlockWriter w;
    w.Begin("OBIM").Block("IMHD", imhd);
    for (size_t s = 0; s < o.images.size(); ++s) {
        char tag[5];
        // Two hex digits of the state index give the four-character tag: state 0 is "IM00" and
        // state 10 is "IM0A". The buffer of 5 leaves room for the terminating NUL.
        std::snprintf(tag, sizeof tag, "IM%02X", static_cast<unsigned>(s & 0xFF));
        w.Begin(tag);
        for (const Bytes& child : o.images[s]) w.Raw(child);
        w.End();
    }
    return w.End().Finish();
}

}  // namespace

// ---- MAXS and the index blocks ---------------------------------------------

std::array<uint16_t, 22> MaxsValues::InFileOrder() const {
    // This order is the file layout that MakeMaxsBlock writes, 44 bytes of payload, so reordering
    // the list changes which count the interpreter reads where.
    return {variables, reserved,  roomLocalVariables, localObjects, arrays,  skipped1,
            skipped2,  flobjects, inventoryObjects,   rooms,        scripts, sounds,
            charsets,  costumes,  globalObjects,      images,       sprites, localScripts,
            heapKb,    palettes,  extraCount,         talkies};
}

// Also serves as the type check in AddGlob, since any type outside the eight throws here.
const char* DirectoryTag(int globType) {
    switch (globType) {
        case kRoomGlob:
            return "DIRR";
        case kScriptGlob:
            return "DIRS";
        case kCostumeGlob:
            return "DIRC";
        case kSoundGlob:
            return "DIRN";
        case kCharsetGlob:
            return "DIRF";
        case kRoomImageGlob:
            return "DIRI";
        case kImagesGlob:
            return "DIRM";
        case kTalkieGlob:
            return "DIRT";
        default:
            throw std::invalid_argument("glob type has no directory");
    }
}

Bytes MakeMaxsBlock(const MaxsValues& maxs) {
    Bytes p;
    for (uint16_t v : maxs.InFileOrder()) PutLE16(p, v);
    return MakeBlock("MAXS", p);
}

// The payload is laid out in columns rather than records: the count, then all disk bytes, then all
// offsets, then all sizes. Three entries make 2 + 3 + 12 + 12 = 29 bytes.
Bytes MakeDirectoryBlock(const char* tag, const std::vector<GlobEntry>& entries) {
    Bytes p;
    PutLE16(p, static_cast<uint16_t>(entries.size()));
    for (const GlobEntry& e : entries) p.push_back(e.disk);
    for (const GlobEntry& e : entries) PutLE32(p, e.offset);
    for (const GlobEntry& e : entries) PutLE32(p, e.size);
    return MakeBlock(tag, p);
}

// Each entry is its room number, the name's bytes and a NUL. The optional end marker is a room
// number of 0, which AddRoom never gives a room.
Bytes MakeRoomNamesBlock(const std::vector<std::pair<uint16_t, std::string>>& names, bool endMarker) {
    Bytes p;
    for (const auto& [number, name] : names) {
        PutLE16(p, number);
        p.insert(p.end(), name.begin(), name.end());
        p.push_back(0);
    }
    if (endMarker) PutLE16(p, 0);
    return MakeBlock("RNAM", p);
}

// Each record is 8 bytes; the optional end marker is a zero variable number.
Bytes MakeArraysBlock(const std::vector<ArraySpec>& arrays, bool endMarker) {
    Bytes p;
    for (const ArraySpec& a : arrays) {
        PutLE16(p, a.variable);
        PutLE16(p, a.bound1);
        PutLE16(p, a.bound2);
        PutLE16(p, a.type);
    }
    if (endMarker) PutLE16(p, 0);
    return MakeBlock("AARY", p);
}

std::vector<IndexBlock> MakeIndexBlocks(const IndexContent& c) {
    std::vector<IndexBlock> blocks;
    blocks.push_back({"RNAM", MakeRoomNamesBlock(c.roomNames)});
    blocks.push_back({"MAXS", MakeMaxsBlock(c.maxs)});
    for (int type : kDirectoryTypes) {
        // A type missing from the map still gets a directory block, with a count of 0, through the
        // static empty list.
        auto it = c.directories.find(type);
        static const std::vector<GlobEntry> kNone;
        blocks.push_back(
            {DirectoryTag(type),
             MakeDirectoryBlock(DirectoryTag(type), it == c.directories.end() ? kNone : it->second)});
    }
    Bytes dlfl;
    // "DLFL" and "DISK" give a count and then one entry per room number, 0 included, which is why
    // Build sizes them to m.rooms.
    PutLE16(dlfl, static_cast<uint16_t>(c.roomOffsets.size()));
    for (uint32_t off : c.roomOffsets) PutLE32(dlfl, off);
    blocks.push_back({"DLFL", MakeBlock("DLFL", dlfl)});

    Bytes disk;
    PutLE16(disk, static_cast<uint16_t>(c.roomDiscs.size()));
    Append(disk, c.roomDiscs);
    blocks.push_back({"DISK", MakeBlock("DISK", disk)});

    Bytes dobj;
    // Like the directories, "DOBJ" is written in columns: all states, all owners, all rooms, then
    // all 32-bit class masks.
    PutLE16(dobj, static_cast<uint16_t>(c.objects.size()));
    for (const GlobalObjectSpec& o : c.objects) dobj.push_back(o.state);
    for (const GlobalObjectSpec& o : c.objects) dobj.push_back(o.owner);
    for (const GlobalObjectSpec& o : c.objects) dobj.push_back(o.room);
    for (const GlobalObjectSpec& o : c.objects) PutLE32(dobj, o.classes);
    blocks.push_back({"DOBJ", MakeBlock("DOBJ", dobj)});

    // The settings text is stored with a terminating NUL.
    Bytes inib(c.iniText.begin(), c.iniText.end());
    inib.push_back(0);
    blocks.push_back({"INIB", MakeBlock("INIB", inib)});
    blocks.push_back({"AARY", MakeArraysBlock(c.arrays)});
    return blocks;
}

Bytes JoinBlocks(const std::vector<IndexBlock>& blocks) {
    Bytes out;
    for (const IndexBlock& b : blocks) Append(out, b.bytes);
    return out;
}

// The pointer points into the vector, so it is valid only until the vector reallocates.
IndexBlock* FindIndexBlock(std::vector<IndexBlock>& blocks, const std::string& tag) {
    for (IndexBlock& b : blocks)
        if (b.tag == tag) return &b;
    return nullptr;
}

// ---- Rooms -------------------------------------------------------------------

RoomBuilder& RoomBuilder::Size(uint16_t width, uint16_t height) {
    width_ = width;
    height_ = height;
    return *this;
}

RoomBuilder& RoomBuilder::EntryCode(const Bytes& code) {
    entryCode_ = code;
    hasEntry_ = true;
    return *this;
}

RoomBuilder& RoomBuilder::ExitCode(const Bytes& code) {
    exitCode_ = code;
    hasExit_ = true;
    return *this;
}

// Only "LSC2" scripts update highestLocal_; Build fits localScripts to this number minus 2048 when
// it is at least 2048. Local script 2050, for example, makes the count at least 3.
RoomBuilder& RoomBuilder::LocalScript(uint32_t number, const Bytes& code) {
    Bytes p;
    PutLE32(p, number);
    Append(p, code);
    localScripts_.push_back(MakeBlock("LSC2", p));
    highestLocal_ = std::max(highestLocal_, number);
    return *this;
}

// Does not update highestLocal_, so byte-numbered scripts leave the MAXS local-script count as it
// is.
RoomBuilder& RoomBuilder::ByteNumberedLocalScript(uint8_t number, const Bytes& code) {
    Bytes p{number};
    Append(p, code);
    localScripts_.push_back(MakeBlock("LSCR", p));
    return *this;
}

RoomBuilder& RoomBuilder::Palettes(const std::vector<Bytes>& palettes) {
    palettes_ = palettes;
    // palettesSet_ separates "not set" (one grey palette) from an empty list, which drops the
    // "PALS" block altogether.
    palettesSet_ = true;
    return *this;
}

RoomBuilder& RoomBuilder::NoPalettes() {
    return Palettes({});
}

RoomBuilder& RoomBuilder::AddObject(const ObjectSpec& object) {
    objects_.push_back(object);
    return *this;
}

RoomBuilder& RoomBuilder::AddBlock(const Bytes& block) {
    extraBlocks_.push_back(block);
    return *this;
}

RoomBuilder& RoomBuilder::Polygons(const std::vector<PolygonSpec>& polygons) {
    Bytes p;
    // Corners are always four; pointCount is written as given, so a test can state a count that
    // differs from the corners. Negative coordinates keep their two's-complement bits through the
    // cast.
    PutLE32(p, static_cast<uint32_t>(polygons.size()));
    for (const PolygonSpec& polygon : polygons) {
        PutLE32(p, polygon.id);
        PutLE32(p, polygon.pointCount);
        for (const auto& [x, y] : polygon.corners) {
            PutLE32(p, static_cast<uint32_t>(x));
            PutLE32(p, static_cast<uint32_t>(y));
        }
    }
    return AddBlock(MakeBlock("POLD", p));
}

RoomBuilder& RoomBuilder::ScaleTables(const std::vector<ScaleSpec>& records) {
    // The payload is always four 8-byte records (32 bytes), padded with zero records; more than
    // four throws.
    if (records.size() > 4) throw std::invalid_argument("a room has four scale records");
    Bytes p;
    for (size_t k = 0; k < 4; ++k) {
        const ScaleSpec r = k < records.size() ? records[k] : ScaleSpec{};
        for (uint16_t v : {r.scale1, r.y1, r.scale2, r.y2}) PutLE16(p, v);
    }
    return AddBlock(MakeBlock("SCAL", p));
}

RoomBuilder& RoomBuilder::BoxSet(const std::vector<BoxSpec>& boxes,
                                 const std::vector<std::vector<BoxRoute>>& matrix, bool leadingEnd) {
    // Appends "BOXD" and then "BOXM" to the extra blocks, so they land in that order among the
    // room's children.
    AddBlock(MakeBoxd(boxes));
    return AddBlock(MakeBoxm(matrix, leadingEnd));
}

RoomBuilder& RoomBuilder::TransparentColour(uint8_t colour) {
    return AddBlock(MakeBlock("TRNS", {colour}));
}

RoomBuilder& RoomBuilder::ObjectCountInHeader(uint16_t count) {
    // Stored in an int whose -1 means "not set", so every 16-bit count, 0 included, can override
    // the real object count.
    headerObjectCount_ = count;
    return *this;
}

RoomBuilder& RoomBuilder::Picture(const std::vector<Bytes>& im00Children) {
    picture_ = im00Children;
    pictureSet_ = true;
    return *this;
}

RoomBuilder& RoomBuilder::DepthPlanes(uint16_t count) {
    depthPlanes_ = count;
    return *this;
}

RoomBuilder& RoomBuilder::RoomBlock(const Bytes& rmda) {
    roomBlock_ = rmda;
    return *this;
}

RoomBuilder& RoomBuilder::RoomImageBlock(const Bytes& rmim) {
    roomImageBlock_ = rmim;
    return *this;
}

uint32_t RoomBuilder::HighestLocalScript() const {
    return highestLocal_;
}

Bytes RoomBuilder::MakeRoomBlock() const {
    // A non-empty replacement is returned untouched, and none of the other settings apply; an
    // empty one falls back to the built block.
    if (!roomBlock_.empty()) return roomBlock_;
    uint16_t count = headerObjectCount_ >= 0 ? static_cast<uint16_t>(headerObjectCount_)
                                             : static_cast<uint16_t>(objects_.size());
    std::vector<Bytes> children;
    // The child order is fixed: "RMHD", exit code, entry code, "PALS", extra blocks, local
    // scripts, then all "OBCD" blocks followed by all "OBIM" blocks.
    children.push_back(MakeHeaderBlock("RMHD", {width_, height_, count}));
    if (hasExit_) children.push_back(MakeBlock("EXCD", exitCode_));
    if (hasEntry_) children.push_back(MakeBlock("ENCD", entryCode_));
    std::vector<Bytes> palettes = palettesSet_ ? palettes_ : std::vector<Bytes>{DefaultPalette()};
    if (!palettes.empty()) {
        std::vector<Bytes> entries;
        for (const Bytes& rgb : palettes) entries.push_back(MakeBlock(kPaletteEntryTag, rgb));
        // All palette entries share one wrap block inside "PALS".
        children.push_back(MakeContainer("PALS", {MakeWrap(entries)}));
    }
    for (const Bytes& b : extraBlocks_) children.push_back(b);
    for (const Bytes& b : localScripts_) children.push_back(b);
    for (const ObjectSpec& o : objects_) children.push_back(MakeObjectCode(o));
    for (const ObjectSpec& o : objects_) children.push_back(MakeObjectImage(o));
    return MakeContainer("RMDA", children);
}

std::vector<Bytes> StripPictureBlocks(const std::vector<Bytes>& strips,
                                      const std::vector<std::vector<Bytes>>& planes,
                                      const std::vector<Bytes>& tmsk) {
    // Plane entries 0, 1, ... become "ZP01", "ZP02", ..., so plane n is entry n - 1.
    std::vector<Bytes> children{MakeSmap(strips)};
    for (size_t p = 0; p < planes.size(); ++p)
        children.push_back(MakeDepthPlane(static_cast<int>(p + 1), planes[p]));
    if (!tmsk.empty()) children.push_back(MakeMaskBlock("TMSK", tmsk));
    return children;
}

RoomBuilder& RoomBuilder::StripPicture(const std::vector<Bytes>& strips,
                                       const std::vector<std::vector<Bytes>>& planes,
                                       const std::vector<Bytes>& tmsk) {
    // Keeps "RMIH" in step with the number of depth-plane blocks the picture holds.
    DepthPlanes(static_cast<uint16_t>(planes.size()));
    return Picture(StripPictureBlocks(strips, planes, tmsk));
}

Bytes RoomBuilder::MakeRoomImageBlock() const {
    if (!roomImageBlock_.empty()) return roomImageBlock_;
    // Default picture: the whole room in colour 0 (whole-room bitmap codec 150).
    std::vector<Bytes> picture = pictureSet_ ? picture_ : std::vector<Bytes>{MakeBlock("BMAP", {150, 0})};
    // "RMIH" carries only the depth-plane count.
    return MakeContainer("RMIM", {MakeHeaderBlock("RMIH", {depthPlanes_}), MakeContainer("IM00", picture)});
}

// ---- The game ----------------------------------------------------------------

GameBuilder::GameBuilder(std::string baseName, std::string folder)
    : baseName_(std::move(baseName)), folder_(std::move(folder)) {}

RoomBuilder& GameBuilder::AddRoom(int number, const std::string& name, int disc) {
    // Room numbers must fit the 16-bit "RNAM" and "MAXS" fields, and disc numbers must fit the
    // one-byte "DISK" entries.
    if (number < 1 || number > 0xFFFF) throw std::invalid_argument("room number out of range");
    if (disc < 1 || disc > 255) throw std::invalid_argument("data-file number out of range");
    for (const RoomBuilder& r : rooms_)
        if (r.Number() == number) throw std::invalid_argument("room added twice");
    // rooms_ is a deque, so the returned reference stays valid as more rooms are added.
    rooms_.emplace_back(number, name, disc);
    return rooms_.back();
}

RoomBuilder& GameBuilder::Room(int number) {
    for (RoomBuilder& r : rooms_)
        if (r.Number() == number) return r;
    throw std::invalid_argument("no such room");
}

int GameBuilder::RoomOrFirst(int room) const {
    // 0 means the room added first, not the lowest-numbered room.
    if (room != 0) return room;
    if (rooms_.empty()) throw std::logic_error("add a room before its globs");
    return rooms_.front().Number();
}

GameBuilder& GameBuilder::AddScript(int number, const Bytes& code, int room) {
    return AddGlob(kScriptGlob, number, MakeBlock("SCRP", code), room);
}

GameBuilder& GameBuilder::AddSound(int number, const Bytes& block, int room) {
    return AddGlob(kSoundGlob, number, block, room);
}

GameBuilder& GameBuilder::AddGlob(int globType, int number, const Bytes& block, int room, bool sizeGiven) {
    // The return value is discarded; the call is made only because it throws for types without a
    // directory.
    DirectoryTag(globType);  // throws for types without a directory
    if (globType == kRoomGlob || globType == kRoomImageGlob)
        throw std::invalid_argument("rooms and room images come from AddRoom");
    if (number < 1 || number > 0xFFFE) throw std::invalid_argument("glob number out of range");
    // The room is resolved now, so a glob added with room 0 before any room throws. A room number
    // that was never added is caught only in Build.
    globs_.push_back({globType, number, block, RoomOrFirst(room), sizeGiven});
    return *this;
}

GameBuilder& GameBuilder::SetObject(int number, const GlobalObjectSpec& object) {
    if (number < 1 || number > 0xFFFE) throw std::invalid_argument("object number out of range");
    // A second call with the same number replaces the earlier state.
    objects_[number] = object;
    return *this;
}

GameBuilder& GameBuilder::AddArray(const ArraySpec& array) {
    arrays_.push_back(array);
    return *this;
}

GameBuilder& GameBuilder::SetIniText(const std::string& text) {
    iniText_ = text;
    return *this;
}

GameBuilder& GameBuilder::RenameIndexFile(const std::string& fileName) {
    indexName_ = fileName;
    return *this;
}

GameBuilder& GameBuilder::RenameDiscFile(int disc, const std::string& fileName) {
    discNames_[disc] = fileName;
    return *this;
}

std::string GameBuilder::IndexFileName() const {
    return indexName_.empty() ? baseName_ + ".ZV0" : indexName_;
}

std::string GameBuilder::DiscFileName(int disc) const {
    auto it = discNames_.find(disc);
    if (it != discNames_.end()) return it->second;
    char name[32];
    // Disc 1 gives ".(a)" and disc 2 gives ".(b)", so base "mygame" and disc 1 make "mygame.(a)".
    std::snprintf(name, sizeof name, ".(%c)", 'a' + disc - 1);
    return baseName_ + name;
}

std::string GameBuilder::IndexPath() const {
    return JoinPath(folder_, IndexFileName());
}
std::string GameBuilder::DiscPath(int disc) const {
    return JoinPath(folder_, DiscFileName(disc));
}

BuiltGame GameBuilder::Build() const {
    BuiltGame game;
    IndexContent& ix = game.index;
    // Works on a copy, so repeated builds never raise the builder's own MAXS values.
    MaxsValues m = maxs_;

    // Counts that must hold every number in use.
    for (const RoomBuilder& r : rooms_) {
        m.rooms = Fit(m.rooms, r.Number());
        m.localObjects = Fit(m.localObjects, static_cast<int>(r.ObjectCount()));
        if (r.HighestLocalScript() >= 2048)
            m.localScripts = Fit(m.localScripts, static_cast<int>(r.HighestLocalScript() - 2048));
    }
    for (const PlacedGlob& g : globs_) {
        uint16_t* count = MaxsCountOf(m, g.type);
        *count = Fit(*count, g.number);
    }
    // The map is sorted, so rbegin holds the highest object number.
    if (!objects_.empty()) m.globalObjects = Fit(m.globalObjects, objects_.rbegin()->first);
    ix.maxs = m;

    // Fit made every count exceed the numbers in use, so indexing by glob or room number below
    // stays in range. Entries left unused keep the "no glob" offset.
    for (int type : kDirectoryTypes) ix.directories[type].assign(*MaxsCountOf(m, type), GlobEntry{});
    ix.roomOffsets.assign(m.rooms, 0);
    ix.roomDiscs.assign(m.rooms, 0);

    // Each room's data: its room block, its room image, then the globs placed
    // in it in the order they were added. Directory offsets count from the
    // first byte of the room's data.
    std::vector<const RoomBuilder*> ordered;
    for (const RoomBuilder& r : rooms_) ordered.push_back(&r);
    std::sort(ordered.begin(), ordered.end(),
              [](const RoomBuilder* a, const RoomBuilder* b) { return a->Number() < b->Number(); });
    for (const RoomBuilder* r : ordered) {
        Bytes data;
        auto place = [&](int type, int number, const Bytes& block, uint8_t disk, bool sizeGiven) {
            GlobEntry& e = ix.directories[type][number];
            e.disk = disk;
            // The offset is the size of the data so far. If a room block is 100 bytes and its
            // image 40, the room sits at 0, the image at 100 and the first glob at 140.
            e.offset = static_cast<uint32_t>(data.size());
            // The index counts a sound's size as the store reads it from the
            // data file: the block's size and 8 more.
            const uint32_t given = static_cast<uint32_t>(block.size()) + (type == kSoundGlob ? 8 : 0);
            e.size = sizeGiven ? given : GlobEntry::kSizeNotGiven;
            Append(data, block);
        };
        // The directory's disk column holds the number of the room whose data holds the glob, not
        // the disc.
        uint8_t self = static_cast<uint8_t>(r->Number());
        place(kRoomGlob, r->Number(), r->MakeRoomBlock(), self, true);
        place(kRoomImageGlob, r->Number(), r->MakeRoomImageBlock(), self, true);
        for (const PlacedGlob& g : globs_) {
            if (g.room != r->Number()) continue;
            if (g.room > 0xFF) throw std::invalid_argument("a glob's room must fit its one-byte disk number");
            place(g.type, g.number, g.block, static_cast<uint8_t>(g.room), g.sizeGiven);
        }
        game.roomData[r->Number()] = std::move(data);
        ix.roomNames.push_back({static_cast<uint16_t>(r->Number()), r->Name()});
    }
    // Globs whose room was never added were skipped in the loop above, so this check is the place
    // where they throw.
    for (const PlacedGlob& g : globs_) {
        if (!game.roomData.count(g.room))
            throw std::invalid_argument("glob placed in a room that was not added");
    }

    // Room files: the rooms of each disc back to back, in room-number order.
    for (const RoomBuilder* r : ordered) {
        Bytes& file = game.discFiles[r->Disc()];
        // DLFL offsets count from the start of the disc file. If rooms 1 and 3 are on disc 1 and
        // room 1's data is 300 bytes, room 3's offset is 300.
        ix.roomOffsets[r->Number()] = static_cast<uint32_t>(file.size());
        ix.roomDiscs[r->Number()] = static_cast<uint8_t>(r->Disc());
        Append(file, game.roomData[r->Number()]);
    }

    // Objects that were never set keep the zero defaults.
    ix.objects.assign(m.globalObjects, GlobalObjectSpec{});
    for (const auto& [number, o] : objects_) ix.objects[number] = o;
    ix.arrays = arrays_;
    ix.iniText = iniText_;
    return game;
}

WrittenGame GameBuilder::WriteNormal(const BuiltGame& game, const Bytes& index) const {
    std::filesystem::create_directories(folder_);
    WrittenGame written;
    written.indexPath = IndexPath();
    WriteDataFile(written.indexPath, index, true);
    // Only discs that hold at least one room get a file.
    for (const auto& [disc, bytes] : game.discFiles) {
        written.roomFiles[disc] = DiscPath(disc);
        WriteDataFile(written.roomFiles[disc], bytes, true);
    }
    // Cleared so that a WriteSettings call after a normal write names no project folder.
    lflFolder_.clear();
    return written;
}

WrittenGame GameBuilder::Write() const {
    BuiltGame game = Build();
    // The room files and the index come from the same Build, so the directory offsets match the
    // data written.
    return WriteNormal(game, JoinBlocks(MakeIndexBlocks(game.index)));
}

WrittenGame GameBuilder::Write(const std::vector<IndexBlock>& indexBlocks) const {
    // Build still lays out the room files; only the index is replaced by the given blocks.
    return WriteNormal(Build(), JoinBlocks(indexBlocks));
}

WrittenGame GameBuilder::WriteLoose(const std::string& lflFolder) const {
    BuiltGame game = Build();
    // Each loose file holds one room at its start.
    std::fill(game.index.roomOffsets.begin(), game.index.roomOffsets.end(), 0);
    return WriteLoose(lflFolder, MakeIndexBlocks(game.index));
}

WrittenGame GameBuilder::WriteLoose(const std::string& lflFolder,
                                    const std::vector<IndexBlock>& indexBlocks) const {
    BuiltGame game = Build();
    std::filesystem::create_directories(lflFolder);
    WrittenGame written;
    written.indexPath = JoinPath(lflFolder, kLooseIndexName);
    // Loose files are written unmasked, and the index takes the fixed name "00000000.lfl".
    WriteDataFile(written.indexPath, JoinBlocks(indexBlocks), false);
    for (const RoomBuilder& r : rooms_) {
        if (r.Name().empty()) throw std::invalid_argument("a loose room file needs the room's name");
        written.roomFiles[r.Number()] = JoinPath(lflFolder, r.Name() + ".lfl");
        WriteDataFile(written.roomFiles[r.Number()], game.roomData[r.Number()], false);
    }
    // WriteSettings reads this to add the project entries.
    lflFolder_ = lflFolder;
    return written;
}

void GameBuilder::WriteSettings(const std::string& section) const {
    const std::string ini = SettingsFilePath();
    const std::string name = section.empty() ? baseName_ : section;
    auto put = [&](const std::string& sec, const std::string& key, const std::string& value) {
        // Any failed write throws, so the settings file is never left half-written without an
        // error.
        if (!platform::ProfileWrite(ini, sec, key, value)) throw std::runtime_error("cannot write " + ini);
    };
    put(name, "ZVFile", WithSeparator(folder_));
    put(name, "ZVBasename", baseName_);
    // ZV0File and the Disk<n>File keys are written only for files renamed with RenameIndexFile or
    // RenameDiscFile. Otherwise the interpreter derives the names from ZVBasename.
    if (!indexName_.empty()) put(name, "ZV0File", IndexPath());
    for (const auto& [disc, fileName] : discNames_)
        put(name, "Disk" + std::to_string(disc) + "File", DiscPath(disc));
    if (!lflFolder_.empty()) {
        put("General", "Project", name);
        put(name, "LFLPath", WithSeparator(lflFolder_));
    }
}

}  // namespace testkit
