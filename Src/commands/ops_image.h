// The image opcodes: the image command, which fills the script's one image
// command record sub-command by sub-command and executes it, and those that
// call the drawing and query operations directly: draws (queued while the
// room is redrawn), the screen capture and the image queries.
#pragma once

#include "gfx/wiz_command.h"
#include "script/opcode_table.h"

void OpImageCommand();

// Hands the pictures that image draws with the print flag made to the
// printer, oldest first, each with the palette it was drawn for, and frees
// them. The image opcodes that can draw with that flag call it after the
// draw; the frame calls it after the room background, whose queued draws
// may have been prints.
void PrintDrawnPictures();

void OpDrawImage();
void OpDrawImageAt();
void OpDrawImageInPolygon();
void OpCaptureImage();
void OpImageQuery();

// The script's image command record as it stands (tests).
const ImageCommand& ScriptImageCommand();
// Clears the record. It is not part of a saved game: a command is built and
// executed within one script run.
void ResetImageOpcodes();

void RegisterImageOpcodes(OpcodeHandler* table);
