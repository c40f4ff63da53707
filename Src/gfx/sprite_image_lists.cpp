// Image lists: 64 lists of up to 32 images that sprites cycle through, handed
// out from a stack of free list numbers.
#include <vector>

#include "core/error_report.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_internal.h"
#include "gfx/wiz_image.h"
#include "store/globs.h"

namespace {

int16_t* ListEntries(int list) {
    CheckRange("Image list %d out of range", list, 1, g_sprites.listCount);
    return g_sprites.imageLists + (list - 1) * kImageListEntries;
}

// A list goes back on top of the stack and is handed out next. Each list is
// held by one sprite at most, so the stack never holds more than all lists;
// a list freed twice would break that.
void PushFreeList(int list) {
    CheckRange("Image list %d out of range", list, 1, g_sprites.listCount);
    if (g_sprites.listDepth >= g_sprites.listCount) DRISKERROR("Image list %d freed twice", list);
    g_sprites.listStack[g_sprites.listDepth++] = list - 1;
}

}  // namespace

void SetSpriteImages(int n, int32_t count, const int32_t* images) {
    SpriteRecord& s = SpriteAt(n);
    if (s.imageList != 0) {
        PushFreeList(s.imageList);
        s.imageList = 0;
    }
    const int16_t oldImage = s.image;
    const int16_t oldStateCount = s.stateCount;

    if (count <= 0) {
        // No images at all: the sprite shows none rather than whatever a
        // list's first entry last held.
        s.image = 0;
    } else if (count == 1) {
        s.image = static_cast<int16_t>(images[0]);
    } else {
        if (g_sprites.listDepth <= 0) DRISKERROR("Out of image lists");
        if (count > kImageListImages) DRISKERROR("Too many images in image list (%d)!", count);
        const int list = g_sprites.listStack[--g_sprites.listDepth] + 1;
        int16_t* entries = ListEntries(list);
        entries[kImageListImages] = static_cast<int16_t>(count);
        for (int i = 0; i < count; ++i) entries[i] = static_cast<int16_t>(images[i]);
        s.imageList = static_cast<int16_t>(list);
        s.image = entries[0];
    }
    s.listPosition = 0;
    s.state = 0;

    if (s.image != 0) {
        s.stateCount = static_cast<int16_t>(GetWizStateCount(kGlobImages, s.image));
        s.flags |= kSpriteShown;
        if (s.image != oldImage || s.stateCount != oldStateCount) RequestSpriteRedraw(s);
    } else {
        // A sprite that is never erased keeps its last picture on the screen.
        s.flags = (s.flags & kSpriteNoErase) ? 0 : kSpriteGone;
        s.drawnImage = 0;
        s.drawnState = 0;
        s.stateCount = 0;
    }
}

void SetSpriteImage(int n, int32_t image) {
    SetSpriteImages(n, 1, &image);
}

int16_t ImageListEntry(int list, int entry) {
    CheckRange("Image list entry %d out of range", entry, 0, kImageListImages);
    return ListEntries(list)[entry];
}

int FreeImageListCount() {
    return g_sprites.listDepth;
}

void RebuildImageListStack() {
    if (!g_sprites.listStack) return;
    std::vector<bool> held(g_sprites.listCount + 1, false);
    for (int n = 1; n < g_sprites.spriteCount; ++n) {
        const int list = g_sprites.sprites[n].imageList;
        if (list >= 1 && list <= g_sprites.listCount) held[list] = true;
    }
    g_sprites.listDepth = 0;
    for (int list = 1; list <= g_sprites.listCount; ++list)
        if (!held[list]) g_sprites.listStack[g_sprites.listDepth++] = list - 1;
}
