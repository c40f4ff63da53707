// Scale tables: per room row, the scale of an actor standing there. Room
// loading builds them from the room's "SCAL" records.
#pragma once

// Rows of a scale table.
inline constexpr int kScaleTableRows = 480;

// Fills scale table slot (scale-table glob slot, 480 rows) from the scale s1
// at row y1 to the scale s2 at row y2, each entry held to 1..255. With
// y1 = y2 every row takes s1.
void BuildScaleTable(int slot, int y1, int s1, int y2, int s2);
