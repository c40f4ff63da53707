// The sprites' part of the frame: last frame's pictures erased where they
// changed, the active sprites listed and sorted, drawn behind and in front of
// the actors, and at the end of the frame moved and animated. Sprites marked
// update on change are drawn again only when they changed or when something
// else redrew the strips under them.
//
// Every pass does nothing where the build has no sprite tables.
#pragma once

#include <cstdint>

#include "core/rect.h"

// Erase step over last frame's list: the old rectangles of changed sprites
// are restored from the background, each own-rectangle sprite at once, the
// others merged into one restore.
void InvalidateChangedSprites();
// Lists the active sprites in number order, asks the ones that are not
// update on change to be drawn (and erased, unless never erased), gives each
// its sort key and sorts the list by it; equal keys keep number order.
void BuildActiveSpriteList();
// 1 when a strip of screen 0 that columns left / 8 .. (right + 7) / 8 cover
// is being redrawn in rows that meet the rectangle's rows, else 0.
int SpriteTouchesDirtyStrips(const Rect& rect);
// Update-on-change sprites over redrawn strips are drawn again; in the front
// pass (1) not those of negative priority.
void MarkSpritesOverRedrawnStrips(int frontPass);
// Draws the listed sprites that wait to be drawn: with behind = 1 those whose
// sort key is negative, with 0 the others.
void DrawSprites(int behind);
// Moves the listed sprites by their velocity and steps the animating ones
// through their states and image lists.
void AnimateSprites();

// Where sprite n's image is drawn: its position (times the group's scale
// when the group scales) less the hot spot of its state, plus the group's
// offset; with withGroup = false the group plays no part.
Point SpriteDrawPosition(int n, bool withGroup);
// The rectangle sprite n covers, both ends inclusive: its state's rectangle
// at the draw position, or, when scaled or rotated, the box of the state's
// corners scaled and turned about the draw position. Empty (1234, 1234,
// -1234, -1234) without an image.
Rect CalcSpriteBounds(int n, bool withGroup);
