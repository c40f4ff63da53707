// Room change: leaving the current room (its exit code, its scripts, its
// local state) and entering another (its blocks, its objects, the camera,
// its entry code).
#pragma once

// Leaves the current room and enters room (0: no room). An actor other than
// 0 comes in at the object's walk-to point in the new room.
void EnterRoom(int room, int actor, int object);

// The fade that EnterRoom runs first, with the script's fade type. The
// engine installs the display's fade at start, so that the room change
// reaches the window without the world calling up into the display; until
// one is installed a room change does not fade. It stays installed across
// module resets.
using RoomFade = void (*)(int type);
void SetRoomFade(RoomFade fade);

// Steps of EnterRoom.
// The before-exit script (variable 31), the room's exit code as script
// 10001, the after-exit script (variable 32).
void RunExitScripts();
// The before-entry script (variable 29), the room's entry code as script
// 10002, the after-entry script (variable 30).
void RunEntryScripts();
// Stops every slot that runs object code or a room-local script, keeps the
// flobjects marked to stay and frees the others, and frees the new names of
// objects that lie in a room.
void StopRoomScripts();
// Reads the current room's blocks: header, entry and exit code, polygons,
// boxes, scale tables, local scripts, palette, transparent colour, and sets
// up the depth-plane buffer.
void LoadRoomBlocks();
// Fills the object table from the room's "OBCD" and "OBIM" blocks.
void LoadRoomObjects();
