/*
 * Writes the sprite, group and image-list tables into saved-game regions and reads them back. One
 * field list per record type is walked by a writer, a reader or an offset finder, so the saved
 * layout is defined in one place. Loading first checks the index fields of each region and notes
 * the region in a staging record. CommitSpriteStaging then decodes the noted regions over the live
 * tables, empties the active list and rebuilds the free image-list stack. On little-endian hosts
 * sprites are decoded by copying runs of bytes rather than field by field.
 */
#include "gfx/sprite_save.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "core/byte_cursor.h"
#include "gfx/sprite_internal.h"
#include "store/rmem.h"

namespace {

// One field list serves both directions: the saving side reads the fields,
// the loading side fills them.
struct SaveFields {
    // Takes the same calls in the same order as LoadFields, so a region written by one is read
    // back by the other.
    ByteWriter w;
    void I32(const int32_t& v) { w.I32(v); }
    void U32(const uint32_t& v) { w.U32(v); }
    void I16(const int16_t& v) { w.I16(v); }
    void F32(const float& v) { w.F32(v); }
};

struct LoadFields {
    ByteReader r;
    void I32(int32_t& v) { v = r.I32(); }
    void U32(uint32_t& v) { v = r.U32(); }
    void I16(int16_t& v) { v = r.I16(); }
    void F32(float& v) { v = r.F32(); }
};

template <typename Io, typename R>
void RectFields(Io& io, R& r) {
    io.I32(r.left);
    io.I32(r.top);
    io.I32(r.right);
    io.I32(r.bottom);
}

// The saved sprite, at offsets 0, 16, 20, ... 96.
template <typename Io, typename S>
void SpriteFields(Io& io, S& s) {
    // The widths add up to kSavedSpriteBytes, e.g. imageList lands at 52 and group at 74. Adding,
    // removing or reordering a field changes the saved format, and kSavedSpriteRuns must follow
    // it.
    RectFields(io, s.drawnRect);
    io.I32(s.velocityX);
    io.I32(s.velocityY);
    io.I32(s.drawnX);
    io.I32(s.drawnY);
    io.U32(s.flags);
    io.I32(s.x);
    io.I32(s.y);
    io.I32(s.userValue);
    io.I16(s.drawnState);
    io.I16(s.drawnImage);
    io.I16(s.imageList);
    io.I32(s.priority);
    io.I32(s.sortKey);
    io.I16(s.shadowImage);
    io.I16(s.image);
    io.I16(s.state);
    io.I16(s.stateCount);
    io.I16(s.angle);
    io.I16(s.scale);
    io.I16(s.group);
    io.I16(s.animCounter);
    io.I16(s.palette);
    io.I16(s.drawnAngle);
    io.I16(s.drawnScale);
    io.U32(s.drawFlags);
    io.I16(s.listPosition);
    io.I16(s.animDelay);
    io.I16(s.sourceImage);
    io.I16(s.hitTestImage);
    io.U32(s.classBits);
}

template <typename Io, typename G>
void GroupFields(Io& io, G& g) {
    // Sixteen bytes of rectangle and twelve 4-byte fields make kSavedGroupBytes, 64; xDen lands at
    // 52 and yDen at 60.
    RectFields(io, g.clip);
    io.I32(g.priority);
    io.U32(g.flags);
    io.I32(g.offsetX);
    io.I32(g.offsetY);
    io.I32(g.image);
    io.I32(g.scaling);
    io.F32(g.scaleX);
    io.F32(g.scaleY);
    io.I32(g.xNum);
    io.I32(g.xDen);
    io.I32(g.yNum);
    io.I32(g.yDen);
}

int32_t TableBytes(const void* table) {
    // The size RMEM reports for the table's allocation, so a table that was never allocated gives
    // a region of 0 bytes.
    return table ? RMEM_sizeof(table) : 0;
}

}  // namespace

int32_t SpriteTableRegionBytes() {
    return TableBytes(g_sprites.sprites);
}
int32_t SpriteGroupRegionBytes() {
    return TableBytes(g_sprites.groups);
}
int32_t ImageListRegionBytes() {
    return TableBytes(g_sprites.imageLists);
}

void SaveSpriteTable(uint8_t* region) {
    SaveFields io{ByteWriter(region)};
    // Writes records 0..spriteCount, the whole allocation of spriteCount + 1; with no table
    // nothing is written.
    for (int n = 0; n <= g_sprites.spriteCount && g_sprites.sprites; ++n)
        SpriteFields(io, g_sprites.sprites[n]);
}

void SaveSpriteGroups(uint8_t* region) {
    SaveFields io{ByteWriter(region)};
    for (int g = 0; g <= g_sprites.groupCount && g_sprites.groups; ++g) GroupFields(io, g_sprites.groups[g]);
}

void DecodeSavedSpritesByFields(const uint8_t* region, SpriteRecord* sprites, int count) {
    LoadFields io{ByteReader(region)};
    for (int n = 0; n < count; ++n) SpriteFields(io, sprites[n]);
}

namespace {

// A saved sprite on a little-endian host: the record's own fields, in their
// own byte order, in seven runs that lie back to back in the record as well.
struct SavedRun {
    size_t at;     // in the saved record
    size_t field;  // in SpriteRecord
    size_t bytes;
};
// Each run starts where the previous one ends in the saved record (0+48, 48+6, 54+8, ...). The
// field offsets, by contrast, follow SpriteRecord's own order, which differs from the saved order,
// e.g. priority and sortKey come before drawnState in the record.
constexpr SavedRun kSavedSpriteRuns[] = {
    {0, offsetof(SpriteRecord, drawnRect), 48},     // drawn rect .. user value
    {48, offsetof(SpriteRecord, drawnState), 6},    // drawn state, drawn image, image list
    {54, offsetof(SpriteRecord, priority), 8},      // priority, sort key
    {62, offsetof(SpriteRecord, shadowImage), 22},  // shadow image .. drawn scale
    {84, offsetof(SpriteRecord, drawFlags), 4},
    {88, offsetof(SpriteRecord, listPosition), 8},  // list position .. hit-test image
    {96, offsetof(SpriteRecord, classBits), 4},
};
// Pins the record layout that the run lengths assume: the first 48-byte run ends where userValue
// ends, and hitTestImage ends the record.
static_assert(offsetof(SpriteRecord, userValue) + 4 == 48 && offsetof(SpriteRecord, sortKey) == 52 &&
              offsetof(SpriteRecord, drawnScale) + 2 == offsetof(SpriteRecord, listPosition) &&
              offsetof(SpriteRecord, hitTestImage) + 2 == sizeof(SpriteRecord));

template <size_t K = 0>
void CopySavedRuns(uint8_t* record, const uint8_t* saved) {
    // Expanded at compile time into one memcpy per run, with constant offsets and lengths.
    if constexpr (K < std::size(kSavedSpriteRuns)) {
        constexpr SavedRun run = kSavedSpriteRuns[K];
        std::memcpy(record + run.field, saved + run.at, run.bytes);
        CopySavedRuns<K + 1>(record, saved);
    }
}

}  // namespace

void DecodeSavedSprites(const uint8_t* region, SpriteRecord* sprites, int count) {
    // On a big-endian host a raw copy would keep the saved little-endian byte order, so fields are
    // decoded one by one instead.
    if constexpr (std::endian::native != std::endian::little) {
        DecodeSavedSpritesByFields(region, sprites, count);
    } else {
        // memcpy onto the records requires SpriteRecord to be trivially copyable.
        static_assert(std::is_trivially_copyable_v<SpriteRecord>);
        for (int n = 0; n < count; ++n)
            CopySavedRuns(reinterpret_cast<uint8_t*>(&sprites[n]),
                          region + static_cast<size_t>(n) * kSavedSpriteBytes);
    }
}

void SaveImageLists(uint8_t* region) {
    // listCount lists of 33 entries each, written as little-endian 16-bit values, e.g. 64 lists
    // give 2112 entries in 4224 bytes.
    const int entries = g_sprites.listCount * kImageListEntries;
    for (int i = 0; i < entries; ++i)
        WriteLE16(region + 2 * i, static_cast<uint16_t>(g_sprites.imageLists[i]));
}

namespace {

// Where one field of a record lies in its saved bytes: the fields before it
// walked at their saved widths.
struct SavedOffsetOf {
    // Walks a field list over a probe record, comparing each field's address with the one sought;
    // found stays -1 when no field matches.
    const void* field;
    int32_t at = 0;
    int32_t found = -1;
    void Mark(const void* v, int32_t bytes) {
        if (v == field) found = at;
        at += bytes;
    }
    void I32(const int32_t& v) { Mark(&v, 4); }
    void U32(const uint32_t& v) { Mark(&v, 4); }
    void I16(const int16_t& v) { Mark(&v, 2); }
    void F32(const float& v) { Mark(&v, 4); }
};

template <typename Record, typename Walk>
int32_t SavedOffset(const Record& probe, const void* field, Walk walk) {
    SavedOffsetOf io{field};
    walk(io, probe);
    return io.found;
}

// The saved offsets of the fields that the checks read.
const SpriteRecord kSpriteProbe{};
// Computed once at static initialisation from the same field lists used for saving: imageList at
// 52, group at 74, xDen at 52 and yDen at 60.
const int32_t kSavedImageListAt =
    SavedOffset(kSpriteProbe, &kSpriteProbe.imageList, [](auto& io, auto& s) { SpriteFields(io, s); });
const int32_t kSavedGroupAt =
    SavedOffset(kSpriteProbe, &kSpriteProbe.group, [](auto& io, auto& s) { SpriteFields(io, s); });
const SpriteGroup kGroupProbe{};
const int32_t kSavedXDenAt =
    SavedOffset(kGroupProbe, &kGroupProbe.xDen, [](auto& io, auto& g) { GroupFields(io, g); });
const int32_t kSavedYDenAt =
    SavedOffset(kGroupProbe, &kGroupProbe.yDen, [](auto& io, auto& g) { GroupFields(io, g); });

int16_t SavedI16(const uint8_t* p) {
    return static_cast<int16_t>(ReadLE16(p));
}

}  // namespace

bool ReadSpriteTable(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem) {
    const int count = g_sprites.sprites ? g_sprites.spriteCount + 1 : 0;
    std::vector<int> holder(g_sprites.listCount + 1, 0);
    // Checks sprites 1..spriteCount - 1, the numbers CheckSprite accepts; record 0 is not checked.
    for (int n = 1; n < count - 1; ++n) {
        const uint8_t* s = region + static_cast<size_t>(n) * kSavedSpriteBytes;
        const int16_t imageList = SavedI16(s + kSavedImageListAt);
        const int16_t group = SavedI16(s + kSavedGroupAt);
        // Named only in a problem.
        auto sprite = [n] { return "sprite " + std::to_string(n); };
        if (imageList < 0 || imageList > g_sprites.listCount) {
            problem = sprite() + " image list " + std::to_string(imageList);
            return false;
        }
        // List 0 means no list, so any number of sprites may have it; a non-zero list must have a
        // single holder. For example, sprites 3 and 7 both holding list 5 fail with "sprite 7
        // image list 5 held by sprite 3 too".
        if (imageList != 0 && holder[imageList] != 0) {
            problem = sprite() + " image list " + std::to_string(imageList) + " held by sprite " +
                      std::to_string(holder[imageList]) + " too";
            return false;
        }
        holder[imageList] = n;
        // Group 0 means no group; a non-zero group must be below groupCount.
        if (group < 0 || group >= g_sprites.groupCount) {
            problem = sprite() + " group " + std::to_string(group);
            return false;
        }
    }
    // Only the pointer is kept, so the region must stay valid until CommitSpriteStaging reads it.
    staging.sprites = region;
    return true;
}

bool ReadSpriteGroups(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem) {
    const int count = g_sprites.groups ? g_sprites.groupCount + 1 : 0;
    // Checks groups 1..groupCount - 1, and reports x before y when both denominators are 0.
    for (int g = 1; g < count - 1; ++g) {
        const uint8_t* group = region + static_cast<size_t>(g) * kSavedGroupBytes;
        const bool xZero = ReadLE32(group + kSavedXDenAt) == 0;
        if (xZero || ReadLE32(group + kSavedYDenAt) == 0) {
            problem = "sprite group " + std::to_string(g) + (xZero ? " x" : " y") + " denominator 0";
            return false;
        }
    }
    staging.groups = region;
    return true;
}

bool ReadImageLists(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem) {
    const int lists = g_sprites.listCount;
    for (int k = 0; k < lists; ++k) {
        // The count is entry 32 of each 33-entry list, e.g. byte 64 for list 1 and byte 130 for
        // list 2.
        const int16_t count = SavedI16(region + 2 * (k * kImageListEntries + kImageListImages));
        if (count < 0 || count > kImageListImages) {
            problem = "image list " + std::to_string(k + 1) + " count " + std::to_string(count);
            return false;
        }
    }
    staging.lists = region;
    return true;
}

void CommitSpriteStaging(const SpriteSaveStaging& staging) {
    // A table is replaced only when its region passed its reader and the table exists; the others
    // keep their live contents.
    if (staging.sprites && g_sprites.sprites)
        DecodeSavedSprites(staging.sprites, g_sprites.sprites, g_sprites.spriteCount + 1);
    if (staging.groups && g_sprites.groups) {
        LoadFields io{ByteReader(staging.groups)};
        for (int g = 0; g <= g_sprites.groupCount; ++g) GroupFields(io, g_sprites.groups[g]);
    }
    if (staging.lists && g_sprites.imageLists) {
        const int entries = g_sprites.listCount * kImageListEntries;
        for (int i = 0; i < entries; ++i) g_sprites.imageLists[i] = SavedI16(staging.lists + 2 * i);
    }
    // The active list is emptied because it held numbers from before the load. The stack is
    // rebuilt so that lists held by the loaded sprites are not handed out again.
    ClearActiveSprites();
    RebuildImageListStack();
}
