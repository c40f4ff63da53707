// The command line and the start-up configuration: project mode ("-d"), the
// boot value for the boot script ("-B<n>", a bare number, or a room named by
// the beginning of its name), the game section and the data-file names.
#pragma once

// Reads the arguments: sets project mode, the boot value, a pending boot room
// name and the program path (argument 0).
void ParseCommandLine(int argc, const char* const* argv);

// The process's arguments, kept for LoadConfig; called first thing in main.
void SetProcessArguments(int argc, const char* const* argv);

// Platform initialisation step: command line, game section, file names.
// Project mode without [General] Project in the settings file shows a message
// and ends the program in order.
bool LoadConfig();
// Platform shutdown step; nothing to undo.
bool UnloadConfig();

bool ProjectMode();
int BootValue();
void SetBootValue(int value);

// A room-name argument: the text from its second character on, kept until the
// room-name list has been read. nullptr when the command line named no room.
const char* BootRoomNamePrefix();
// At engine reset, once the room names are read: the room whose name begins
// with the prefix (lookup is the index's RoomNameToNumber, -1 when none)
// becomes the boot value. Does nothing when no room was named.
void ResolveBootRoomName(int (*lookup)(const char* text));

void ResetCommandLine();
