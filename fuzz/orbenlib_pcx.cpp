// Loads arbitrary bytes as a PCX picture from a file. No input may crash,
// hang, read outside what was made, or leave a block allocated.
#include "fuzz/orbenlib_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzkit::MemoryPicture picture("fuzz.pcx");
    if (size > (4u << 20)) return 0;
    picture.Load(data, size);
    return 0;
}
