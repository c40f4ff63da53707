// Sprites: free-floating images that scripts place on the screen. This module
// holds the sprite records and the tables sized from the index's sprite
// maximum, the flag word, the resets and the per-sprite property operations.
// Groups and image lists are in sprite_groups.h, saved games in
// sprite_save.h.
//
// Sprite numbers run from 1 to the maximum - 1; every operation checks its
// sprite first ("Invalid sprite %d" with the bounds).
#pragma once

#include <cstdint>

#include "core/rect.h"

// The flag word.
inline constexpr uint32_t kSpriteErasePending = 0x1;
inline constexpr uint32_t kSpriteDrawPending = 0x2;
inline constexpr uint32_t kSpriteRedraw = kSpriteErasePending | kSpriteDrawPending;
inline constexpr uint32_t kSpriteScaled = 0x10;
inline constexpr uint32_t kSpriteRotated = 0x20;
inline constexpr uint32_t kSpriteToBackground = 0x1000;
inline constexpr uint32_t kSpriteFlipY = 0x2000;
inline constexpr uint32_t kSpriteFlipX = 0x4000;
inline constexpr uint32_t kSpriteActive = 0x8000;
inline constexpr uint32_t kSpriteRemap = 0x80000;
inline constexpr uint32_t kSpriteAnimate = 0x200000;
inline constexpr uint32_t kSpriteUpdateOnChange = 0x400000;
inline constexpr uint32_t kSpriteOwnEraseRect = 0x2000000;
inline constexpr uint32_t kSpriteNoErase = 0x40000000;
// What a new image turns on, and what an image 0 leaves behind.
inline constexpr uint32_t kSpriteShown =
    kSpriteActive | kSpriteAnimate | kSpriteUpdateOnChange | kSpriteOwnEraseRect;
inline constexpr uint32_t kSpriteGone = kSpriteOwnEraseRect | kSpriteErasePending;

// The drawn rectangle of a sprite that covers nothing.
inline constexpr Rect kSpriteNoRect{1234, 1234, -1234, -1234};

// One sprite. The saved form is 100 bytes in another field order (see
// sprite_save.cpp); in memory the 32-bit fields come first so that the record
// is those 100 bytes without padding.
struct SpriteRecord {
    Rect drawnRect;
    int32_t velocityX;
    int32_t velocityY;
    int32_t drawnX;  // draw position of the last draw
    int32_t drawnY;
    uint32_t flags;
    int32_t x;
    int32_t y;
    int32_t userValue;
    int32_t priority;    // negative: behind the actors
    int32_t sortKey;     // priority + group priority, set every frame
    uint32_t drawFlags;  // image drawing flags of the last draw
    uint32_t classBits;  // class c (1..32) is bit c - 1
    int16_t drawnState;
    int16_t drawnImage;  // 0: not drawn
    int16_t imageList;   // 0: none, else 1..64
    int16_t shadowImage;
    int16_t image;  // 0: none
    int16_t state;
    int16_t stateCount;
    int16_t angle;  // degrees
    int16_t scale;  // 256 = 1:1
    int16_t group;  // 0: none
    int16_t animCounter;
    int16_t palette;  // 0: none
    int16_t drawnAngle;
    int16_t drawnScale;
    int16_t listPosition;
    int16_t animDelay;  // frames between steps, 0 = every frame
    int16_t sourceImage;
    int16_t hitTestImage;
};
static_assert(sizeof(SpriteRecord) == 100);

// ---- Tables ----

// Groups for a sprite maximum: a quarter of it, at least 64.
int SpriteGroupCountFor(int sprites);
// Allocates the sprite, group, active, image-list and free-list tables,
// zeroed, under their labels (once, when the index is read; lists = 64).
void InitSpriteTables(int sprites, int groups, int lists);
// Frees the tables (module reset: shutdown and tests).
void ResetSpriteTables();
// The sizes the tables were made with: sprites 1..count - 1 and groups
// 1..count - 1 are valid; 0 without tables.
int SpriteCount();
int SpriteGroupCount();

// Fills the free-list stack with all 64 lists, zeroes the sprite and group
// tables, gives every group its neutral scale and empties the active list;
// with redraw = 1 the whole screen is restored from the background.
void ResetAllSprites(int redraw);
// One sprite back to its start, keeping its drawn rectangle: it ends
// inactive with an erase pending.
void ResetSprite(int n);

void CheckSprite(int n);
void CheckSpriteGroup(int g);

// The record of a checked sprite (the frame pipeline and the group
// operations work on it directly).
SpriteRecord& SpriteAt(int n);

// The sprites listed for the current frame, in drawing order. The frame
// pipeline fills it; group settings reach the sprites listed in it.
int ActiveSpriteCount();
int ActiveSpriteAt(int i);
void ClearActiveSprites();
void AppendActiveSprite(int n);

// ---- Properties ----

void SetSpritePosition(int n, int32_t x, int32_t y);
void MoveSprite(int n, int32_t dx, int32_t dy);
Point GetSpritePosition(int n);
// The position plus the group's offset (no group scale).
int32_t GetSpriteDisplayX(int n);
int32_t GetSpriteDisplayY(int n);
void SetSpriteVelocity(int n, int32_t dx, int32_t dy);
Point GetSpriteVelocity(int n);
void SetSpriteGroup(int n, int g);
int GetSpriteGroup(int n);
void SetSpritePriority(int n, int32_t p);
int32_t GetSpritePriority(int n);
void SetSpritePalette(int n, int p);
int GetSpritePalette(int n);
void SetSpriteShadowImage(int n, int image);
int GetSpriteShadowImage(int n);
void SetSpriteSourceImage(int n, int image);
int GetSpriteSourceImage(int n);
void SetSpriteHitTestImage(int n, int image);
int GetSpriteHitTestImage(int n);
// There is one user value; the index selects nothing.
void SetSpriteUserValue(int n, int32_t index, int32_t value);
int32_t GetSpriteUserValue(int n, int32_t index);
void SetSpriteFlipX(int n, int on);
int GetSpriteFlipX(int n);
void SetSpriteFlipY(int n, int on);
int GetSpriteFlipY(int n);
void SetSpriteDrawToBackground(int n, int on);
int GetSpriteDrawToBackground(int n);
void SetSpriteRemap(int n, int on);
int GetSpriteRemap(int n);
void SetSpriteActive(int n, int on);
int GetSpriteActive(int n);
void SetSpriteAnimate(int n, int on);
// The flag's value (2097152) or 0.
int32_t GetSpriteAnimate(int n);
void SetSpriteUpdateMode(int n, int on);
int GetSpriteUpdateMode(int n);
void SetSpriteErase(int n, int on);
int GetSpriteErase(int n);
void SetSpriteScale(int n, int32_t scale);
int GetSpriteScale(int n);
void SetSpriteAngle(int n, int32_t angle);
void SetSpriteState(int n, int32_t state);
int GetSpriteState(int n);
int GetSpriteStateCount(int n);
void SetSpriteAnimSpeed(int n, int32_t delay);
int GetSpriteAnimSpeed(int n);
int GetSpriteImage(int n);
// The size of the current state of the image; 0 without image.
int32_t GetSpriteWidth(int n);
int32_t GetSpriteHeight(int n);
int32_t GetSpriteInfoStub(int n, int32_t k);
