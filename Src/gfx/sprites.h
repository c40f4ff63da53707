// Sprites: the bounds and overlap queries that the script machine asks.
#pragma once

#include <cstdint>

#include "core/rect.h"

// The rectangle sprite n covers, with its group's offset and scale.
Rect GetSpriteBounds(int n);
// The rectangle sprite n covers, without its group.
Rect GetSpriteBoundsNoGroup(int n);
// 1 when sprites a and b, displaced by (aDx, aDy) and (bDx, bDy), have an
// opaque pixel in common.
int32_t SpritesOverlapPixels(int a, int32_t aDx, int32_t aDy, int b, int32_t bDx, int32_t bDy);
