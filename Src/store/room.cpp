#include "store/room.h"

namespace {
RoomState g_room;
}

int CurrentRoom() { return g_room.currentRoom; }
int DataRoom() { return g_room.dataRoom; }

void SetCurrentRoom(int room) {
    g_room.currentRoom = room;
    g_room.dataRoom = room;
}

void ResetRoomState() { g_room = RoomState{}; }
