// Unpacks arbitrary bytes as an array package and reads the array it makes.
// Bad data must end in a fatal report (here a FatalError), never a crash or a
// read outside the input.
#include "script/array_package.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "store/glob_heap.h"
#include "store/globs.h"
#include "fuzz/fuzz_harness.h"
#include "testkit/small_game.h"
#include "testkit/test_env.h"

namespace {

constexpr int kArrayCount = 8;
constexpr int kHolder = 1;  // variable that holds the unpacked array

// Reads every element of the new array through the element operations, and
// packs it again.
void UseArray(int32_t handle) {
    WriteVariable(kHolder, handle);
    int32_t b[4];
    GetArrayBounds(handle, &b[0], &b[1], &b[2], &b[3]);
    int64_t reads = 0;
    for (int32_t y = b[0]; y <= b[1] && reads < 4096; ++y)
        for (int32_t x = b[2]; x <= b[3] && reads < 4096; ++x, ++reads)
            // An element may hold any value: the change wraps.
            WriteArray(kHolder, y, x, static_cast<int32_t>(static_cast<uint32_t>(ReadArray(kHolder, y, x)) + 1u));
    uint8_t* package = U32_PackageArray(handle);
    int32_t again = UnpackageArrayBytes(package, static_cast<size_t>(U32_PACKAGE_GetSize(package)));
    U32_PACKAGE_Destroy(package);
    (void)again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size > (1u << 16)) return 0;
    testkit::SizeSmallGame({.variables = 16, .arrays = kArrayCount, .heapKb = 1024});
    // An exact copy, so that any read past the input trips the sanitizer.
    std::vector<uint8_t> package(data, data + size);
    try {
        int32_t handle = UnpackageArrayBytes(size ? package.data() : nullptr, size);
        if (handle) UseArray(handle);
    } catch (const FatalError&) {
    }
    fuzzkit::ResetAllForNextInput();
    return 0;
}
