// The cel painters: each draws one cel of a costume into virtual screen 0
// (its pixel buffer, or its background buffer) and answers whether the actor
// must be drawn again in the next frame (bit 0 of the result). Codec 1 has an
// unscaled and a scaled painter, codec 16 ("RMAJMIN") and codec 32 ("TRLE")
// one each.
//
// A painter takes what it needs of the actor and of the costume drawing in a
// CelPaint record; it moves the drawing's accumulated displacement on by the
// cel's move, widens the rows of the actor's record that its drawing covered,
// marks what it drew dirty on screen 0 with the actor's strip mask bit and
// widens the actor's strip extents.
#pragma once

#include <cstdint>

#include "core/rect.h"

// Entries of an actor's drawing colour table.
inline constexpr int kCelColourTableSize = 64;
// Scale of a full-size actor.
inline constexpr int kFullScale = 255;

// A cel's "AKCI" header (or the composite header of a multi-cel entry).
struct CelHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t relX = 0;
    int32_t relY = 0;
    int32_t moveX = 0;
    int32_t moveY = 0;
};

struct CelPaint {
    // Who is drawn, for the strip bookkeeping and the reports.
    int actor = 0;
    int costume = 0;
    int limb = 0;
    int cel = 0;
    // The cel's data and the end of the "AKCD" payload that holds it.
    const uint8_t* data = nullptr;
    const uint8_t* dataEnd = nullptr;
    CelHeader header;
    // The actor's screen position, scale, depth plane (0 = none), clip
    // rectangle and draw-into-background byte; the flip decision.
    int32_t x = 0;
    int32_t y = 0;
    int scaleX = kFullScale;
    int scaleY = kFullScale;
    int zPlane = 0;
    Rect clip{-1, -1, -1, -1};
    bool intoBackground = false;
    bool flipped = false;
    // The drawing colour table (64 entries) and the count of its entries
    // that the costume fills.
    const uint8_t* colours = nullptr;
    int colourCount = 0;
    // The accumulated displacement, kept through the costume drawing.
    int32_t ax = 0;
    int32_t ay = 0;
};

// The actor's part of the record from its actor record (1..61): number,
// costume, scale, depth plane, clip rectangle and draw-into-background byte.
// The drawing sets the rest, and replaces the depth plane by the one it
// draws behind.
void SetCelPaintActor(CelPaint& paint, int actor);

// Codec 1 at full scale; shade (256 x 256) or nullptr. 2 when the cel was
// drawn whole, 1 when it was cut or nothing of it is visible.
int PaintCelUnscaled(CelPaint& paint, const uint8_t* shade);
// Codec 1 scaled by the step table. 0 when nothing is visible, 1 when source
// columns were dropped at a screen edge, else 2.
int paint_cel(CelPaint& paint, const uint8_t* shade);
// Codec 16; pixels of the transparent colour are not drawn. 0 when nothing
// is visible, else 2.
int PaintRmajminCel(CelPaint& paint, uint8_t transparent);
// Codec 32: run-length image rows, unscaled and never flipped, through the
// current palette's map or through the shade table. 0 when nothing is
// visible, else 2.
int PaintTrleCel(CelPaint& paint, uint8_t firstPaletteByte, const uint8_t* shade);
