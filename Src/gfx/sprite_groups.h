// Sprite groups and image lists. A group offsets, orders, scales and clips
// its members and can send them into an image; an image list makes a sprite
// cycle through up to 32 images.
//
// Group numbers run from 1 to the group count - 1 ("Invalid sprite group %d"
// with the bounds). Group settings reach the group's members in the active
// list; member operations reach every sprite of the group, from the highest
// number down.
#pragma once

#include <cstdint>

#include "core/rect.h"

inline constexpr uint32_t kSpriteGroupClipOn = 0x1;

// One group; 64 bytes, as saved.
struct SpriteGroup {
    Rect clip;
    int32_t priority;  // added to each member's sort key
    uint32_t flags;
    int32_t offsetX;  // added to each member's draw position
    int32_t offsetY;
    int32_t image;    // target image; 0 = the screen
    int32_t scaling;  // 1 when either ratio is not 1:1
    float scaleX;
    float scaleY;
    int32_t xNum;
    int32_t xDen;
    int32_t yNum;
    int32_t yDen;
};
static_assert(sizeof(SpriteGroup) == 64);

inline constexpr int kImageLists = 64;
inline constexpr int kImageListImages = 32;
// A list's entries: 32 images, then the count.
inline constexpr int kImageListEntries = kImageListImages + 1;

// The record of a checked group.
SpriteGroup& SpriteGroupAt(int g);
// The neutral settings a group has after a reset: scales 1.0, every ratio
// 1 / 1, everything else 0.
SpriteGroup NeutralSpriteGroup();

// ---- Group settings ----

void SetSpriteGroupPriority(int g, int32_t p);
int32_t GetSpriteGroupPriority(int g);
void SetSpriteGroupOffset(int g, int32_t x, int32_t y);
Point GetSpriteGroupOffset(int g);
void MoveSpriteGroupOffset(int g, int32_t dx, int32_t dy);
void SetSpriteGroupImage(int g, int32_t image);
int32_t GetSpriteGroupImage(int g);
void SetSpriteGroupClipRect(int g, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearSpriteGroupClipRect(int g);
void SetSpriteGroupXScaleNum(int g, int32_t v);
int32_t GetSpriteGroupXScaleNum(int g);
// A denominator of 0 is fatal "Divisor must not be 0".
void SetSpriteGroupXScaleDen(int g, int32_t v);
int32_t GetSpriteGroupXScaleDen(int g);
void SetSpriteGroupYScaleNum(int g, int32_t v);
int32_t GetSpriteGroupYScaleNum(int g);
void SetSpriteGroupYScaleDen(int g, int32_t v);
int32_t GetSpriteGroupYScaleDen(int g);
void ResetSpriteGroup(int g);
// ORs bits into the flag words of the listed members.
void MarkSpriteGroupSprites(int g, uint32_t bits);
int32_t GetSpriteGroupInfoStub(int g, int32_t k);

// ---- Member operations ----

void MoveSpritesInGroup(int g, int32_t dx, int32_t dy);
void SetSpritesInGroupPriority(int g, int32_t p);
void SetSpritesInGroupGroup(int g, int newGroup);
void SetSpritesInGroupUpdateMode(int g, int on);
void ResetSpritesInGroup(int g);
void SetSpritesInGroupAnimSpeed(int g, int32_t delay);
void SetSpritesInGroupAnimate(int g, int on);
void SetSpritesInGroupShadowImage(int g, int32_t image);
// A new array in global variable 0: element 0 the member count, then the
// members from the highest number down; its handle. 0 (no array) for an
// empty group. May move globs.
int32_t GetSpritesInGroup(int g);

// ---- Image lists ----

// Gives the sprite one image (count 1) or a list of count images (2..32);
// a count of 0 or less counts as image 0. The sprite's old list is freed
// first. Fatal "Out of image lists" and "Too many images in image list
// (%d)!".
void SetSpriteImages(int n, int32_t count, const int32_t* images);
void SetSpriteImage(int n, int32_t image);

// Entry e (0..32) of list k (1..64); a list number outside is fatal "Image
// list %d out of range".
int16_t ImageListEntry(int list, int entry);
// The free-list stack: lists left to hand out.
int FreeImageListCount();
// Refills the free-list stack with the lists no sprite holds, in ascending
// order as a reset does: the highest free list is handed out next.
void RebuildImageListStack();
