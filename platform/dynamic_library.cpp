#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void* OpenLibrary(const std::string& path, std::string* why) {
    if (path.find('/') == std::string::npos) {
        if (why) *why = "not a path: " + path;
        return nullptr;
    }
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && why) {
        const char* text = dlerror();
        *why = text ? text : "unknown reason";
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name) {
    if (!library) return nullptr;
    return dlsym(library, name);
}

void CloseLibrary(void* library) {
    if (library) dlclose(library);
}

}  // namespace platform
