// Scale tables: per room row, the scale of an actor standing there. Room
// loading builds them from the room's "SCAL" records.
#pragma once

// Fills scale table slot (scale-table glob slot, 480 rows) from the scale s1
// at row y1 to the scale s2 at row y2.
void BuildScaleTable(int slot, int y1, int s1, int y2, int s2);
