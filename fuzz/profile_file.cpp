// Reads arbitrary bytes as an INI settings file and writes a key into it:
// the reader and the writer must cope with any text, and a value written
// must read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::string p = "/tmp/brelt-fuzz-profile-" + std::to_string(::getpid()) + ".ini";
        std::atexit([] { std::remove(("/tmp/brelt-fuzz-profile-" + std::to_string(::getpid()) + ".ini").c_str()); });
        return p;
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string value;
    platform::ProfileRead(path, "Game", "HeapSize", &value);
    platform::ProfileRead(path, "MyComputer", "LastErrorString", &value);
    if (platform::ProfileWrite(path, "MyComputer", "LastScript", "12")) {
        if (!platform::ProfileRead(path, "MyComputer", "LastScript", &value) || value != "12") __builtin_trap();
    }
    return 0;
}
