// Reads arbitrary bytes as an INI settings file and writes a key into it:
// the reader and the writer must cope with any text, and a value written
// must read back.
#include "platform/profile_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "testkit/game_state.h"
#include "testkit/test_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file lives in the run's own temporary folder, removed at exit.
    static const std::string path = [] {
        testkit::InstallTestEnvironment();
        return testkit::MakeTempDir("profile_fuzz") + "/fuzz.ini";
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string value;
    platform::ProfileRead(path, "Game", "HeapSize", &value);
    platform::ProfileRead(path, "MyComputer", "LastErrorString", &value);
    if (platform::ProfileWrite(path, "MyComputer", "LastScript", "12")) {
        if (!platform::ProfileRead(path, "MyComputer", "LastScript", &value) || value != "12")
            __builtin_trap();
    }
    testkit::ResetGameState();
    return 0;
}
