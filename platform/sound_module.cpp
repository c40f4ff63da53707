/*
 * Resolves sound modules by file name: LoadSoundModule keeps the part of the path after its last
 * slash or backslash and matches it, case ignored, against the list set by SetSoundModules or else
 * the two built-ins, so "C:\\GAME\\dsound.dll" finds "DSOUND.DLL".
 */
#include "platform/sound_module.h"

#include <strings.h>

namespace platform {

namespace {

// Only the pointer is kept, so the caller's vector must outlive its use; an installed empty list
// finds nothing.
const std::vector<const SoundModule*>* g_override = nullptr;

}  // namespace

ModuleEntry SoundModule::Find(const std::string& name) const {
    for (const auto& [exportName, entry] : exports)
        if (exportName == name) return entry;
    return nullptr;
}

const SoundModule* LoadSoundModule(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::vector<const SoundModule*> builtIn{&DirectSoundModule(), &MilesModule()};
    for (const SoundModule* m : g_override ? *g_override : builtIn)
        if (m && strcasecmp(m->fileName.c_str(), file.c_str()) == 0) return m;
    return nullptr;
}

void SetSoundModules(const std::vector<const SoundModule*>* modules) {
    g_override = modules;
}

}  // namespace platform
