#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace platform {

void* OpenLibrary(const std::string& path, std::string* why) {
    if (path.find('/') == std::string::npos) {
        if (why) *why = "not a path: " + path;
        return nullptr;
    }
    // The loader opens the file blocking: a FIFO in the library's place
    // would hold the program for ever. The file is opened here first,
    // without waiting, and only a plain file goes on to the loader.
    const int fd = FileOpen(path, FileOpenMode::kRead);
    if (fd < 0) {
        const int error = errno;
        if (why) *why = path + ": " + (error == EINVAL ? "not a plain file" : std::strerror(error));
        return nullptr;
    }
    FileClose(fd);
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
