// Polygons: the point-in-polygon test that hit areas and scripts use.
#pragma once

#include <cstdint>

#include "core/rect.h"

// 1 when (x, y) lies inside the outline of the count points or on one of its
// horizontal or vertical edges, else 0; a count of 0 answers 0.
int32_t PointInPolygon(const Point* points, int count, int32_t x, int32_t y);
