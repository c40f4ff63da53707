// The image opcodes that call the drawing and query operations directly:
// draws (queued while the room is redrawn), the screen capture and the image
// queries.
#pragma once

#include "script/opcode_table.h"

void OpDrawImage();
void OpDrawImageAt();
void OpDrawImageInPolygon();
void OpCaptureImage();
void OpImageQuery();

void RegisterImageOpcodes(OpcodeHandler* table);
