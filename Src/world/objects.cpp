#include "world/objects.h"

#include <vector>

#include "core/error_report.h"
#include "store/room.h"

namespace {

struct ObjectTable {
    int maximum = 0;
    std::vector<ObjectRow> rows;  // 0 .. maximum - 1
    ObjectRow saved[kMaxSavedFlObjects] = {};
    int savedCount = 0;
    int32_t newNames[kNumNewNames] = {};
};

ObjectTable g_objectTable;

ObjectRow& Row(int n) {
    CheckRange("Object row %d", n, 0, static_cast<int>(g_objectTable.rows.size()) - 1);
    return g_objectTable.rows[static_cast<size_t>(n)];
}

}  // namespace

void AllocateObjectTable(int localObjectMaximum) {
    g_objectTable.maximum = localObjectMaximum > 0 ? localObjectMaximum : 0;
    g_objectTable.rows.assign(static_cast<size_t>(g_objectTable.maximum), ObjectRow{});
}

int LocalObjectMaximum() {
    return g_objectTable.maximum;
}

const ObjectRow& GetObjectRow(int n) {
    return Row(n);
}
ObjectRow& MutableObjectRow(int n) {
    return Row(n);
}

int FindLocalObject(int object) {
    const int count = LocalObjectCount();
    for (int n = 1; n <= count && n < g_objectTable.maximum; ++n)
        if (g_objectTable.rows[static_cast<size_t>(n)].number == static_cast<uint32_t>(object)) return n;
    return -1;
}

void SaveFlObject(int n) {
    if (n == -1) {
        g_objectTable.savedCount = 0;
        return;
    }
    if (g_objectTable.savedCount >= kMaxSavedFlObjects)
        DRISKERROR("Too many flobjects saved on room transition.");
    g_objectTable.saved[g_objectTable.savedCount++] = Row(n);
}

void RestoreFlObjects() {
    const int count = LocalObjectCount();
    // Rows 1 .. maximum - 1 hold objects; the whole list must fit before any
    // row is written.
    if (g_objectTable.savedCount > 0 && count + g_objectTable.savedCount > g_objectTable.maximum - 1)
        DRISKERROR("Too many objects in current room");
    for (int i = 0; i < g_objectTable.savedCount; ++i) Row(count + 1 + i) = g_objectTable.saved[i];
    SetLocalObjectCount(count + g_objectTable.savedCount);
    g_objectTable.savedCount = 0;
}

int SavedFlObjectCount() {
    return g_objectTable.savedCount;
}

void SetFlObjectKeep(int object, bool on) {
    const int n = FindLocalObject(object);
    if (n < 0) return;
    ObjectRow& row = Row(n);
    if (on)
        row.flags |= kObjectKeepFlObject;
    else
        row.flags &= ~kObjectKeepFlObject;
}

// The draw-object queue comes with the object drawing; until then no object
// is ever queued, so there is nothing to empty. It will set the queue's count
// to 0.
void ClearDrawObjectQueue() {}

int NewNameObject(int n) {
    CheckRange("New name entry %d", n, 0, kNumNewNames - 1);
    return g_objectTable.newNames[n];
}

void SetNewNameObject(int n, int object) {
    CheckRange("New name entry %d", n, 0, kNumNewNames - 1);
    g_objectTable.newNames[n] = object;
}

// Object code is found through the inventory and the verb tables, which come
// with the object operations; until then no object has code anywhere.
int GetObjectWhere(int) {
    return -1;
}
int FindInventorySlot(int) {
    return -1;
}
int32_t GetObjectCodeOffset(int) {
    return 0;
}
int32_t GetVerbEntry(int, int) {
    return 0;
}
int GetObjectFlobjectGlob(int) {
    return 0;
}

void ResetObjectTable() {
    g_objectTable = ObjectTable{};
}
