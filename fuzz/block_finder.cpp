// Walks arbitrary bytes as the payload of a block with the block finders.
// Bad data must end in a fatal report (here a FatalError), never a crash or a
// read outside the input.
#include "store/block_finder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "fuzz/fuzz_harness.h"

namespace {

const uint32_t kIds[] = {MakeId("WRAP"), MakeId("OFFS"), MakeId("MULT"), MakeId("DEFA"),
                         MakeId("AAAA"), MakeId("WIZH"), MakeId("RGBS")};

void Walk(uint8_t* root) {
    for (uint32_t id : kIds) {
        int n = 0;
        for (uint8_t* b = FindBlockHook(id, root); b && n < 10000; b = FindBlockHook(id, nullptr), ++n) {
            // Search inside each match on the second position, as room parsing does.
            for (uint8_t* c = FindBlockNestedHook(MakeId("AAAA"), b); c;
                 c = FindBlockNestedHook(MakeId("AAAA"), nullptr)) {
            }
        }
    }
    int count = countWrappedBlocks(root);
    for (int i = 0; i < count && i < 64; ++i) findWrappedBlock(root, i);
    for (int state = 0; state < 3; ++state) findMultiBlock(MakeId("WIZH"), root, state, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    if (size < 4 || size > (1u << 20)) return 0;
    // The first four bytes are the root's ID ("MULT" reaches the state walk);
    // the root's size is made to fit the input, as the resource store ensures
    // for every block it hands out.
    std::vector<uint8_t> block(size + 4);
    std::memcpy(block.data(), data, 4);
    WriteBigEndianLong(block.data() + 4, static_cast<uint32_t>(size + 4));
    std::memcpy(block.data() + 8, data + 4, size - 4);
    try {
        Walk(block.data());
    } catch (const FatalError&) {
    }
    // The finders' own place in a walk is all an input changes.
    ResetBlockFinder();
    return 0;
}
