// Answers "no object code anywhere" until the object tables are built; the
// objects module takes these functions over.
#include "world/objects.h"

int GetObjectWhere(int object) { return -1; }
int FindInventorySlot(int object) { return -1; }
int32_t GetObjectCodeOffset(int object) { return 0; }
int32_t GetVerbEntry(int object, int verb) { return 0; }
int GetObjectFlobjectGlob(int object) { return 0; }
