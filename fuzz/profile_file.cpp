// Reads arbitrary bytes as an INI settings file and writes keys into it: the
// reader and the writer must cope with any text, and a value written must
// read back. The file is read from the disk through the parse kept per file;
// the writes go through the same editor over the text in memory (the locked
// replacement of the file on the disk takes nothing from the text).
#include "platform/profile_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file lives in the run's own temporary folder, removed at exit.
    static const std::string path = [] {
        fuzzkit::InstallFuzzEnvironment();
        return testkit::MakeTempDir("profile_fuzz") + "/fuzz.ini";
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // A file rewritten within the clock tick of its last read is read again.
    platform::ForgetProfileFiles();
    std::string value;
    platform::ProfileRead(path, "Game", "HeapSize", &value);
    platform::ProfileRead(path, "MyComputer", "LastErrorString", &value);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const platform::ProfileEntry entries[] = {{"LastScript", "12"}, {"lastscript", "13"}, {"Other", ""}};
    const std::string written = platform::ProfileTextWithEntries(text, "MyComputer", entries);
    if (!platform::ProfileReadText(written, "MyComputer", "LastScript", &value) || value != "13")
        __builtin_trap();
    if (!platform::ProfileReadText(written, "mycomputer", "OTHER", &value) || !value.empty())
        __builtin_trap();
    return 0;
}
