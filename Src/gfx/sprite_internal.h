// The sprite module's state record, shared by the files of the module
// (sprite_tables.cpp, sprite_groups.cpp, sprite_image_lists.cpp,
// sprite_save.cpp) and by nothing else.
#pragma once

#include <cstdint>

#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"

struct SpriteState {
    SpriteRecord* sprites = nullptr;  // "SpriteTable": count + 1 records
    int spriteCount = 0;
    SpriteGroup* groups = nullptr;  // "SpriteGroups": count + 1 records
    int groupCount = 0;
    int32_t* active = nullptr;  // "ActiveSpritesTable": sprite numbers
    int activeCount = 0;
    int16_t* imageLists = nullptr;  // "ImageListTable": lists of 33 entries
    int listCount = 0;              // lists 1..count
    int32_t* listStack = nullptr;   // "ImageListStack": free list numbers - 1
    int listDepth = 0;
};

extern SpriteState g_sprites;

// A redraw request: erase the old picture and draw the new one.
inline void RequestSpriteRedraw(SpriteRecord& s) {
    s.flags |= kSpriteRedraw;
}
