// Polygons: a table of four-cornered polygons that scripts and rooms define
// by number, used as hit areas for objects and as areas that scripts query;
// the point-in-polygon test and the point helpers beside it.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"

inline constexpr int kMaxPolygons = 200;
// A slot holds its four corners and the first one again.
inline constexpr int kPolygonPoints = 5;

struct PolygonSlot {
    Point points[kPolygonPoints];
    Rect bounds;         // of the five points
    int32_t id;          // 0 = free slot
    int32_t pointCount;  // always 5
    int32_t roomLocal;   // non-zero: removed on room entry
};

// Empties all 200 slots (engine reset).
void ClearPolygons();
// Fills the first free slot with the four corners (and the first again);
// fatal "Out of polygon slots, max = %d" when none is free.
void AddPolygon(int32_t id, int32_t roomLocal, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                int32_t y3, int32_t x4, int32_t y4);
// Empties every slot whose id lies in from..to.
void DeletePolygons(int32_t from, int32_t to);
// Empties every room-local slot (room entry).
void ClearRoomPolygons();
// Id of the first slot, in table order, whose bounds and outline hold the
// point; 0 when none does.
int32_t FindPolygonAt(int32_t x, int32_t y);
// 1 when a slot has the id; 0 for id 0.
int32_t PolygonExists(int32_t id);
// 1 when a slot with the id holds the point (bounds and outline); 0 for id 0.
int32_t PointInPolygonById(int32_t id, int32_t x, int32_t y);
// Slot n (0..199), for saving and for tests.
const PolygonSlot& GetPolygonSlot(int n);

// Saved games: the 200 slots, each its fields in declared order (68 bytes).
// Checked before loading: every slot's point count is 0..5 (5 in use).
inline constexpr int kSavedPolygonBytes = 68;
inline constexpr int kPolygonsRegionBytes = kMaxPolygons * kSavedPolygonBytes;
void SavePolygons(uint8_t* region);
bool CheckPolygons(const uint8_t* region, std::string& problem);
void LoadPolygons(const uint8_t* region);

// 1 when (x, y) lies inside the outline of the count points or on one of its
// horizontal or vertical edges, else 0; a count of 0 answers 0.
int32_t PointInPolygon(const Point* points, int count, int32_t x, int32_t y);
// Adds dx, dy to every point.
void OffsetPoints(Point* points, int count, int32_t dx, int32_t dy);
// Turns every point about the origin by angle degrees, worked in floating
// point with pi taken as 3.14159 and truncated toward zero.
void RotatePoints(Point* points, int count, int32_t angle);
// Min and max of the points, starting from left = top = 10000 and
// right = bottom = -10000.
void GetPolygonBounds(const Point* points, int count, Rect& bounds);
