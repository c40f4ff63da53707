// The image opcodes: the image command, which fills the script's one image
// command record sub-command by sub-command and executes it, and those that
// call the drawing and query operations directly: draws (queued while the
// room is redrawn), the screen capture and the image queries.
#pragma once

#include "gfx/wiz_command.h"
#include "script/opcode_table.h"

void OpImageCommand();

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
