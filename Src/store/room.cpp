#include "store/room.h"

#include <algorithm>

#include "core/error_report.h"

namespace {
RoomState g_room;

bool InTable(int index) { return index >= 0 && index < static_cast<int>(g_room.localScriptsOffset.size()); }
}  // namespace

int CurrentRoom() { return g_room.currentRoom; }
int DataRoom() { return g_room.dataRoom; }

void SetCurrentRoom(int room) {
    g_room.currentRoom = room;
    g_room.dataRoom = room;
}

void ResetRoomState() { g_room = RoomState{}; }

void SetLocalScriptCount(int count) {
    count = std::max(count, 0);
    g_room.localScriptsOffset.assign(static_cast<size_t>(count), 0);
    g_room.localScriptsDataOffset.assign(static_cast<size_t>(count), 0);
}

int LocalScriptCount() { return static_cast<int>(g_room.localScriptsOffset.size()); }

void ClearLocalScriptTables() {
    std::fill(g_room.localScriptsOffset.begin(), g_room.localScriptsOffset.end(), 0);
    std::fill(g_room.localScriptsDataOffset.begin(), g_room.localScriptsDataOffset.end(), 0);
}

void SetLocalScriptEntry(int index, int32_t blockOffset, int32_t dataOffset) {
    CheckRange("(1)Invalid local script index %d", index, 0, LocalScriptCount() - 1);
    g_room.localScriptsOffset[static_cast<size_t>(index)] = blockOffset;
    g_room.localScriptsDataOffset[static_cast<size_t>(index)] = dataOffset;
}

int32_t LocalScriptsOffset(int index) { return InTable(index) ? g_room.localScriptsOffset[static_cast<size_t>(index)] : 0; }

int32_t LocalScriptsDataOffset(int index) {
    return InTable(index) ? g_room.localScriptsDataOffset[static_cast<size_t>(index)] : 0;
}
