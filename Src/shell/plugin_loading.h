// Loading and unloading the game's user-code plug-in ("<game>.u32"), and the
// services the interpreter hands it. The calls into a loaded plug-in go
// through the wrappers of script/plugin_host.h.
#pragma once

#include <string>

#include "plugin/u32_abi.h"

// One row of the services table: the name under which the plug-in receives
// the service, and the host's function (cast to the row's own typedef of
// plugin/u32_abi.h by the plug-in).
struct PluginService {
    const char* name;
    U32_ServiceFn function;
};
// The rows in the order they are handed over, ended by a row with no name.
extern const PluginService UserCodeServices[];

// The plug-in's default path: the program's path with its file name's
// extension (if any) replaced by ".u32".
std::string PluginDefaultPath(const std::string& programPath);
// Where the plug-in named (a Windows-style path, as the setting "U32File"
// gives it) lies: a relative name is taken from the program's folder.
std::string PluginHostPath(const std::string& named, const std::string& programPath);

// Finds and loads the plug-in, hands it the services and calls its init.
// 1 when the start may go on (also when there is no plug-in, or the file is
// no library this machine can load), 0 when a plug-in was found but failed
// (its message shown, the library unloaded).
int LoadUserCodeDll();
// Calls the plug-in's deinit, frees its memory block and unloads it; does
// nothing without a plug-in. While a plug-in call is on the stack (a fatal
// report raised inside it ends the program) the plug-in is only forgotten:
// its code is still running.
void UnloadUserCodeDll();
