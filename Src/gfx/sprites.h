// Sprite queries: classes, the rectangles sprites cover, the sprite under a
// point and the pixel-exact overlap of two sprites.
#pragma once

#include <cstdint>

#include "core/rect.h"

// Class c (1..32) of sprite n is bit c - 1 of its class word; a class
// outside 1..32 is fatal "class %d out of range in statement" (with the
// bounds).
void SetSpriteClass(int n, int32_t cls, int on);
// Class -1 answers the whole class word; any other class 0 or 1.
int32_t GetSpriteClass(int n, int32_t cls);
void ClearSpriteClasses(int n);
// A class condition names a class in its low 7 bits; bit 0x80 set asks for
// the class, clear forbids it. 1 when count is 0 or every condition holds;
// they are tested from the last to the first, each class checked as it is
// tested.
int32_t SpriteClassesMatch(int n, int count, const int32_t* conditions);

// The rectangle sprite n covers, with its group's offset and scale.
Rect GetSpriteBounds(int n);
// The rectangle sprite n covers, without its group.
Rect GetSpriteBoundsNoGroup(int n);

// The topmost drawn sprite of the frame's list under (x, y), of the group
// when group is not 0 and with the classes the conditions ask for; 0 when
// none. With boundingBoxOnly its drawn rectangle decides, otherwise its
// opaque pixels (of its hit-test image when it has one), scale, turn and
// mirrors undone.
int FindSpriteAtPoint(int32_t x, int32_t y, int group, int boundingBoxOnly, int count,
                      const int32_t* conditions);

// 1 when sprites a and b, displaced by (aDx, aDy) and (bDx, bDy), have an
// opaque pixel in common: their current states compared row by row over the
// common part of their rectangles (at most 640 columns of it), scale and
// turn left aside, mirrors applied. The transparent colour is the low byte of
// system variable 117.
int32_t SpritesOverlapPixels(int a, int32_t aDx, int32_t aDy, int b, int32_t bDx, int32_t bDy);
