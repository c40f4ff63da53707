// Sound libraries loaded by name. No library is ever loaded from disk here:
// a path names one of the built-in stand-in modules by its file name (letter
// case ignored), and an entry point is looked up by name in the module's
// table, as the system's loader would look up an export. Tests install
// modules of their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// An entry point, cast to its real type by the caller.
using ModuleEntry = void (*)();

struct SoundModule {
    std::string fileName;  // "DSOUND.DLL"
    std::vector<std::pair<std::string, ModuleEntry>> exports;

    // The entry named name; nullptr when the module has none.
    ModuleEntry Find(const std::string& name) const;
};

// The module whose file name is the last part of path (after "\" or "/"),
// letter case ignored; nullptr when there is none.
const SoundModule* LoadSoundModule(const std::string& path);

// Replaces the built-in modules (tests); nullptr restores them.
void SetSoundModules(const std::vector<const SoundModule*>* modules);

// The built-in stand-ins.
const SoundModule& DirectSoundModule();
const SoundModule& MilesModule();

}  // namespace platform
