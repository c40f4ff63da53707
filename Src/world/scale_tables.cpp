#include "world/scale_tables.h"

// Scale tables come with the cel painters that read them. Until then no
// table is built and actors are never scaled; room loading still frees the
// old room's tables. It will allocate scale-table glob slot with 480 bytes
// and fill row y with s1 + (y - y1) x (s2 - s1) / (y2 - y1), held to 1..255.
void BuildScaleTable(int, int, int, int, int) {}
