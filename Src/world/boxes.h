// Walk boxes: where actors may stand and walk in the current room. A box set
// is a "BOXD" block of convex quadrilaterals (with a depth mask, flags and a
// scale each) and a "BOXM" box matrix naming the next box toward a
// destination; the current set lives in the two boxes globs, and every
// query reads them. Box 0 exists in the data but no search chooses it.
#pragma once

#include <cstdint>

// Boxes globs: the matrix in 1, the boxes in 2.
inline constexpr int kBoxMatrixGlob = 1;
inline constexpr int kBoxDataGlob = 2;

// Flags bit 7 keeps actors off the box; with bit 5 too, only actors of
// class 31.
inline constexpr int kBoxFlagExcluded = 0x80;
inline constexpr int kBoxFlagClassOnly = 0x20;
inline constexpr int kBoxExcludedClass = 31;
// Flags bits 0..2 are the box's direction mode; bit 3 mirrors the horizontal
// directions of actors in it, bit 4 the vertical ones.
inline constexpr int kBoxDirectionModeBits = 7;
inline constexpr int kBoxFlagMirrorX = 0x08;
inline constexpr int kBoxFlagMirrorY = 0x10;

// Whether size bytes that came from outside (a saved game) hold a boxes
// glob that the queries can read: one block of at least its header that lies
// inside the bytes, and in the boxes glob every record that its count names.
bool IsBoxGlobConsistent(int glob, const uint8_t* bytes, int64_t size);

// Answers for every box while there is no box set.
inline constexpr int kNoBoxScale = 255;

struct BoxPoint {
    int32_t x = 0, y = 0;
};

// Corners upper-left, upper-right, lower-right, lower-left.
struct BoxCorners {
    BoxPoint c[4];
};

// Copies set n of the current room (the n-th "BOXD" and "BOXM") into the
// boxes globs; a missing block is fatal "Can't find boxes for set %d\n".
void LoadBoxSet(int n);
// Room loading: the room's first set when it has one (a missing block
// leaves its glob empty).
void LoadRoomBoxSet();
// Frees both boxes globs.
void FreeBoxSet();

// Box count of the set (the low byte of the "BOXD" count); 0 without a set.
int GetBoxCount();

// Every query taking a box number checks it against 0..count-1 (fatal
// "illegal box %d"). Without a box set every box is the 640 x 480 screen
// rectangle with mask 0, flags 0 and scale 255.
int PointInBox(int box, int32_t x, int32_t y);
int FindBoxAtPoint(int32_t x, int32_t y);  // -1 when no box holds it
int GetBoxMask(int box);
int GetBoxFlags(int box);
int GetBoxScale(int box);
void SetBoxFlags(int box, int flags);
// The box to enter next from box from toward box to; 0 when none.
int GetNextBox(int from, int to);
BoxCorners LoadBoxCorners(int box);

BoxPoint ClosestPointOnSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
// The box's closest point to (px, py) and its squared distance, 65535 when
// 256 or more pixels away on either axis.
BoxPoint ClosestPointInBox(int box, int32_t px, int32_t py, int* distance);
bool BoxNearPoint(int box, int32_t x, int32_t y, int reach);

// Moves (x, y) to the nearest point that the actor may stand on and
// answers its box (0 when the actor keeps the point unboxed).
int AdjustXYToBoxes(int actor, int32_t* x, int32_t* y);

// The set-box-path command: always fatal.
[[noreturn]] void SetBoxPathStub();
