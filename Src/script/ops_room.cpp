#include "script/ops_room.h"

#include "gfx/room_redraw.h"
#include "script/ops_box.h"
#include "script/variables.h"
#include "world/camera.h"
#include "world/room_change.h"

// Stack: room. Enters the room without an actor, sets the camera again at
// its target and asks for the whole room to be drawn.
void OpLoadRoom() {
    const int32_t room = PopValue();
    // Upward: room change and the camera are the world's; the redraw flag is
    // the room drawing's.
    EnterRoom(room, 0, 0);
    SetCameraAt(GetCameraTargetX());
    SetFullRedraw();
}

void RegisterRoomOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_ROOM_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
