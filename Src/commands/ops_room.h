// The room, camera, box, polygon, palette and drawing opcodes: the room
// change, polygons, boxes, lines and pixels on the screens, the seed fill,
// the script palettes and the current palette, the band layout, the fade,
// save and load requests and the object order.
#pragma once

#include <cstdint>

#include "script/opcode_table.h"

void OpLoadRoom();
void OpSetCameraAt();
void OpPanCameraTo();
void OpActorFollowCamera();
void OpPutEgoInRoom();
void OpSetBoxPath();
void OpAddPolygon();
void OpFindPolygonAt();
void OpDrawBox();
void OpDrawLine();
// The line's actor mode: actor is drawn into the background at each point
// of the line whose drawing can reach the screen, and stays at the last.
void DrawActorAlongLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, int actor);
void OpGetPixel();
void OpFloodFill();
void OpPaletteCommand();
void OpPaletteQuery();
void OpRoomCommand();

// Forgets the selected palette and the fill record (restart and tests).
void ResetRoomOpcodes();

void RegisterRoomOpcodes(OpcodeHandler* table);
