#include "gfx/sprite_save.h"

#include <algorithm>

#include "core/byte_cursor.h"
#include "gfx/sprite_internal.h"
#include "store/rmem.h"

namespace {

// One field list serves both directions: the saving side reads the fields,
// the loading side fills them.
struct SaveFields {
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
    for (int n = 0; n <= g_sprites.spriteCount && g_sprites.sprites; ++n)
        SpriteFields(io, g_sprites.sprites[n]);
}

void SaveSpriteGroups(uint8_t* region) {
    SaveFields io{ByteWriter(region)};
    for (int g = 0; g <= g_sprites.groupCount && g_sprites.groups; ++g) GroupFields(io, g_sprites.groups[g]);
}

void SaveImageLists(uint8_t* region) {
    const int entries = g_sprites.listCount * kImageListEntries;
    for (int i = 0; i < entries; ++i)
        WriteLE16(region + 2 * i, static_cast<uint16_t>(g_sprites.imageLists[i]));
}

bool ReadSpriteTable(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem) {
    const int count = g_sprites.sprites ? g_sprites.spriteCount + 1 : 0;
    staging.sprites.assign(count, SpriteRecord{});
    LoadFields io{ByteReader(region)};
    for (SpriteRecord& s : staging.sprites) SpriteFields(io, s);

    std::vector<int> holder(g_sprites.listCount + 1, 0);
    for (int n = 1; n < count - 1; ++n) {
        const SpriteRecord& s = staging.sprites[n];
        // Named only in a problem.
        auto sprite = [n] { return "sprite " + std::to_string(n); };
        if (s.imageList < 0 || s.imageList > g_sprites.listCount) {
            problem = sprite() + " image list " + std::to_string(s.imageList);
            return false;
        }
        if (s.imageList != 0 && holder[s.imageList] != 0) {
            problem = sprite() + " image list " + std::to_string(s.imageList) + " held by sprite " +
                      std::to_string(holder[s.imageList]) + " too";
            return false;
        }
        holder[s.imageList] = n;
        if (s.group < 0 || s.group >= g_sprites.groupCount) {
            problem = sprite() + " group " + std::to_string(s.group);
            return false;
        }
    }
    return true;
}

bool ReadSpriteGroups(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem) {
    const int count = g_sprites.groups ? g_sprites.groupCount + 1 : 0;
    staging.groups.assign(count, SpriteGroup{});
    LoadFields io{ByteReader(region)};
    for (SpriteGroup& g : staging.groups) GroupFields(io, g);

    for (int g = 1; g < count - 1; ++g) {
        const SpriteGroup& group = staging.groups[g];
        if (group.xDen == 0 || group.yDen == 0) {
            problem =
                "sprite group " + std::to_string(g) + (group.xDen == 0 ? " x" : " y") + " denominator 0";
            return false;
        }
    }
    return true;
}

bool ReadImageLists(const uint8_t* region, SpriteSaveStaging& staging, std::string& problem) {
    const int lists = g_sprites.listCount;
    staging.lists.assign(lists * kImageListEntries, 0);
    for (size_t i = 0; i < staging.lists.size(); ++i)
        staging.lists[i] = static_cast<int16_t>(ReadLE16(region + 2 * i));

    for (int k = 0; k < lists; ++k) {
        const int16_t count = staging.lists[k * kImageListEntries + kImageListImages];
        if (count < 0 || count > kImageListImages) {
            problem = "image list " + std::to_string(k + 1) + " count " + std::to_string(count);
            return false;
        }
    }
    return true;
}

namespace {

// The staged records over the live table, when the reader filled them for
// this table.
template <typename T>
void CommitTable(const std::vector<T>& staged, T* table) {
    if (table && static_cast<int32_t>(staged.size() * sizeof(T)) == RMEM_sizeof(table))
        std::copy(staged.begin(), staged.end(), table);
}

}  // namespace

void CommitSpriteStaging(const SpriteSaveStaging& staging) {
    CommitTable(staging.sprites, g_sprites.sprites);
    CommitTable(staging.groups, g_sprites.groups);
    CommitTable(staging.lists, g_sprites.imageLists);
    ClearActiveSprites();
    RebuildImageListStack();
}
