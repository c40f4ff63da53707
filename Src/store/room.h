// Room state: which room is on screen and whose data is current. Room loading
// and room change fill it; messages and the resource store read it.
#pragma once

struct RoomState {
    int currentRoom = 0;  // room on screen; 0 = none
    int dataRoom = 0;     // room whose data is current
};

int CurrentRoom();
int DataRoom();
void SetCurrentRoom(int room);  // also makes it the data room
void ResetRoomState();
