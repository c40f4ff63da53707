#include "commands/ops_room.h"

#include <algorithm>
#include <cstring>

#include "commands/ops_box.h"
#include "core/build_profile.h"
#include "core/error_report.h"
#include "core/rect.h"
#include "gfx/buffer_draw.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/room_redraw.h"
#include "gfx/seed_fill.h"
#include "gfx/virtual_screens.h"
#include "script/scheduler.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/text_operand.h"
#include "script/variables.h"
#include "store/room.h"
#include "store/save_request.h"
#include "world/actor_drawing.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/objects.h"
#include "world/room_change.h"
#include "world/walking.h"

namespace {

// The fill that opcode 47's sub-opcodes describe before the last one fills.
struct FloodFillRecord {
    Rect clip;
    Point point;
    int32_t colour;
    int32_t flags;
};

// The whole logical screen: the clip of a new fill.
constexpr Rect kWholeScreen{0, 0, 639, 479};
constexpr int64_t kColumnsPerScreen = 640;
constexpr int64_t kRowsPerScreen = 480;

struct RoomOpsState {
    // The palette that opcode 158 edits; 0 = none selected.
    int32_t selectedPalette = 0;
    FloodFillRecord fill = {kWholeScreen, {0, 0}, 0, 0};
};
RoomOpsState g_roomOps;

// Pops count values into values[0 .. count - 1] in the order they were pushed.
void PopValues(int32_t* values, int count) {
    for (int i = count - 1; i >= 0; --i) values[i] = PopValue();
}

// The colour hook on a script's colour; bits 13 to 15 (the special colours'
// and the background's bits) stay as the script gave them.
int32_t MapDrawingColour(int32_t colour) {
    constexpr int32_t kKeptBits = 0xE000;
    return (MapColor(colour) & ~kKeptBits) | (colour & kKeptBits);
}

// A camera limit held to the room: at least half a screen from its left edge
// and, winning over that in a room narrower than a screen, half a screen
// from its right edge.
int32_t CameraLimit(int32_t value) {
    constexpr int32_t kHalfScreen = 160;
    const int64_t roomWidth = int64_t{RoomWidthStrips()} * kStripWidth;
    const int64_t limit = std::min<int64_t>(std::max<int64_t>(value, kHalfScreen), roomWidth - kHalfScreen);
    return static_cast<int32_t>(limit);
}

}  // namespace

// Stack: room. Enters the room without an actor, sets the camera again at
// its target and asks for the whole room to be drawn.
void OpLoadRoom() {
    const int32_t room = PopValue();
    // Room change and the camera are the world's; the redraw flag is
    // the room drawing's.
    EnterRoom(room, 0, 0);
    SetCameraAt(GetCameraTargetX());
    SetFullRedraw();
}

// Stack: x. The camera is set there and stays.
void OpSetCameraAt() {
    SetCameraFixedAt(PopValue());
}

// Stack: x. The camera moves toward x a strip a frame.
void OpPanCameraTo() {
    PanCameraTo(PopValue());
}

// Stack: actor. The camera follows the actor; a change of the followed actor
// runs the inventory script.
void OpActorFollowCamera() {
    const int32_t actor = PopValue();
    const int before = GetCameraFollowedActor();
    CameraFollowActor(actor, 0);
    if (GetCameraFollowedActor() != before) RunInventoryScript(0);
}

// Stack: object, room, x, y. The followed actor enters the room through the
// object, the camera is put on it and follows it, and unless x is -1 it then
// walks to (x, y).
void OpPutEgoInRoom() {
    int32_t v[4];
    PopValues(v, 4);
    const int32_t object = v[0], room = v[1], x = v[2], y = v[3];
    const int actor = GetGlobalVar(kVarFollowedActor);
    PutActor(actor, 0, 0, room);
    SetGlobalVar(kVarEntryObject, object);
    EnterRoom(room, actor, object);
    SetGlobalVar(kVarEntryObject, 0);
    const int32_t actorX = GetActorRecord(actor).x;
    SetCameraPosition(actorX, actorX);
    CameraFollowActor(actor, 1);
    SetFullRedraw();
    if (x != -1) StartWalk(actor, x, y, kKeepFacing);
}

// Paths between boxes were dropped from the system.
void OpSetBoxPath() {
    DRISKERROR("set-box-path not implemented in this version");
}

// Sub-opcode 246 or 248: id and four corners (248 removed at the next room
// change); 247: first id, last id, deleted.
void OpAddPolygon() {
    const int sub = FetchScriptByte();
    constexpr int kCornerValues = 9;
    int32_t v[kCornerValues];
    switch (sub) {
        case 246:
        case 248:
            PopValues(v, kCornerValues);
            AddPolygon(v[0], sub == 248 ? 1 : 0, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            break;
        case 247:
            PopValues(v, 2);
            DeletePolygons(v[0], v[1]);
            break;
        default:
            break;
    }
}

// Stack: x, y → the polygon there, 0 when none.
void OpFindPolygonAt() {
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(FindPolygonAt(x, y));
}

// Stack: left, top, right, bottom, colour.
void OpDrawBox() {
    int32_t v[5];
    PopValues(v, 5);
    DrawBufferBox(v[0], v[1], v[2], v[3], MapDrawingColour(v[4]));
}

void DrawActorAlongLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, int actor) {
    // An actor's point is a room position, its drawing lies around it: a
    // point off the screen still draws the part that reaches in. Points up
    // to a screen's width across and its height up or down stay in the walk,
    // so an actor partly outside shows its visible part while a line whose
    // ends lie far apart costs no more than its stretch near the screen.
    const VirtualScreen& vs = GetVirtualScreen(0);
    const int64_t left = vs.xOffset;
    const LineWindow window{left - kColumnsPerScreen, left + 2 * kColumnsPerScreen - 1,
                            -int64_t{kRowsPerScreen}, int64_t{vs.height} + kRowsPerScreen - 1};
    WalkBufferLineIn(x1, y1, x2, y2, step, window,
                     [actor](int32_t x, int32_t y) { DrawActorToBackground(actor, x, y); });
}

// Sub-opcode 55 draws an actor along the line, 63 an image, any other plots
// pixels. Stack: x1, y1, x2, y2, colour or actor or image, step.
void OpDrawLine() {
    const int sub = FetchScriptByte();
    int32_t v[6];
    PopValues(v, 6);
    if (sub == 55) {
        DrawActorAlongLine(v[0], v[1], v[2], v[3], v[5], v[4]);
        return;
    }
    DrawBufferLine(v[0], v[1], v[2], v[3], v[5], sub == 63 ? kLineModeImage : kLineModePixels, v[4]);
}

// Sub-opcode 218 reads the background, 219 the screen; stack: x, y → the
// colour. Other sub-opcodes push nothing.
void OpGetPixel() {
    const int sub = FetchScriptByte();
    if (sub != 218 && sub != 219) return;
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(MapColor(GetBufferPixel(sub == 219 ? 0 : 1, x, y)));
}

// Builds the fill record sub-opcode by sub-opcode; 255 fills.
void OpFloodFill() {
    const int sub = FetchScriptByte();
    FloodFillRecord& fill = g_roomOps.fill;
    switch (sub) {
        case 57:
            fill = FloodFillRecord{kWholeScreen, {0, 0}, 0, 0};
            break;
        case 67: {
            int32_t v[4];
            PopValues(v, 4);
            fill.clip = Rect{v[0], v[1], v[2], v[3]};
            break;
        }
        case 65:
            fill.point.y = PopValue();
            fill.point.x = PopValue();
            break;
        case 66:
            fill.colour = PopValue();
            break;
        case 54:
            fill.flags |= PopValue();
            break;
        case 255:
            // The smaller builds have no seed fill: the request fills nothing.
            if (Build().hasSeedFill) FloodFill(fill.point.x, fill.point.y, fill.colour, &fill.clip);
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

// Edits the selected palette; the editing sub-opcodes take their operands and
// do nothing while none is selected.
void OpPaletteCommand() {
    const int sub = FetchScriptByte();
    const int32_t p = g_roomOps.selectedPalette;
    int32_t v[5];
    switch (sub) {
        case 57:
            g_roomOps.selectedPalette = PopValue();
            break;
        case 63:
            PopValues(v, 2);
            if (p != 0) SetPaletteSlotsFromWiz(p, v[0], v[1]);
            break;
        case 66:
            PopValues(v, 5);
            if (p != 0)
                for (int64_t s = v[0]; s <= v[1]; ++s)
                    SetPaletteSlotColor(p, static_cast<int>(s), v[2], v[3], v[4]);
            break;
        case 70:
            PopValues(v, 3);
            if (p != 0)
                for (int64_t s = v[0]; s <= v[1]; ++s)
                    SetPaletteSlotFromCurrent(p, static_cast<int>(s), v[2] & 255);
            break;
        case 86:
            v[0] = PopValue();
            if (p != 0) CopyPalette(p, v[0]);
            break;
        case 175:
            PopValues(v, 2);
            if (p != 0) SetPaletteSlotsFromRoom(p, v[0], v[1]);
            break;
        case 217:
            if (p != 0) SaveCurrentPalette(p);
            break;
        case 255:
            g_roomOps.selectedPalette = 0;
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

// Each sub-opcode pushes one value.
void OpPaletteQuery() {
    const int sub = FetchScriptByte();
    int32_t v[6];
    switch (sub) {
        case 45:
            PopValues(v, 6);
            PushValue(FindClosestPaletteSlot(v[3], v[0], v[1], v[2], v[4], v[5]));
            break;
        case 217:
            PopValues(v, 3);
            for (int i = 0; i < 3; ++i) v[i] = std::clamp(v[i], 0, 255);
            PushValue(FindClosestPaletteSlot(kCurrentPalette, v[0], v[1], v[2], 10, 245));
            break;
        case 52:
            PopValues(v, 3);
            PushValue(GetPaletteSlotComponent(v[0], v[1], v[2]));
            break;
        case 66:
            PopValues(v, 2);
            PushValue(GetPaletteSlotMap(v[0], v[1]));
            break;
        case 132:
            PopValues(v, 2);
            PushValue(GetCurrentPaletteComponent(v[0], v[1]));
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

// Camera limits, the band layout, the current palette, the fade, save and
// load requests and the object order. Unknown sub-opcodes do nothing.
void OpRoomCommand() {
    const int sub = FetchScriptByte();
    int32_t v[5];
    switch (sub) {
        case 172:
            PopValues(v, 2);
            SetGlobalVar(kVarCameraMin, CameraLimit(v[0]));
            SetGlobalVar(kVarCameraMax, CameraLimit(v[1]));
            break;
        case 174:
            PopValues(v, 2);
            SetupVirtualScreens(0, v[0], kBufferPitch, 480);
            break;
        case 175:
            PopValues(v, 4);
            SetPaletteColor(v[3], v[0], v[1], v[2]);
            break;
        case 179:
            PopValues(v, 3);
            ScalePaletteRange(v[1], v[2], v[0], v[0], v[0]);
            break;
        case 182:
            PopValues(v, 5);
            ScalePaletteRange(v[3], v[4], v[0], v[1], v[2]);
            break;
        case 213:
            SetPaletteFromPals(PopValue(), nullptr);
            break;
        case 236:
            PopValues(v, 2);
            SetPaletteFromRoom(v[1], v[0]);
            break;
        case 220:
            PopValues(v, 2);
            CopyPaletteColor(v[0], v[1]);
            break;
        case 181:
            SetFadeType(PopValue());
            break;
        case 180:
            PopValues(v, 2);
            RequestSaveLoad(v[0], v[1], nullptr);
            break;
        case 221: {
            // One character more than a name may have, to tell a name that
            // is too long.
            char name[kSaveNameSize + 1];
            PopTextOperand(name, kSaveNameSize);
            const int32_t kind = PopValue();
            if (std::strlen(name) >= kSaveNameSize)
                DRISKERROR("SO_ROOM_SAVEGAME_BY_NAME: 'file_name' too long for buffer");
            RequestSaveLoad(kind, 1, name);
            break;
        }
        case 234:
            PopValues(v, 2);
            SwapObjectOrder(v[0], v[1]);
            break;
        case 186:
            PopValues(v, 4);
            break;
        case 187:
            PopValues(v, 2);
            break;
        default:
            break;
    }
}

void ResetRoomOpcodes() {
    g_roomOps = RoomOpsState{};
}

void RegisterRoomOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_ROOM_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
