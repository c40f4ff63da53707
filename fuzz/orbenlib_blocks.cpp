// Walks arbitrary bytes as a block container with the image library's block
// finders: searches for a few tags, a search inside each block found that
// the outer walk then continues into, and the state search for every state
// of the offset table and one past it. Bad sizes and offsets must end a
// search with none; every block answered must lie whole inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Libs/Orbenlib/block_reader.h"
#include "Src/core/byte_order.h"

namespace {

const uint32_t kTags[] = {MakeId("MULT"), MakeId("WRAP"), MakeId("OFFS"), MakeId("DEFA"), MakeId("RGBS"),
                          MakeId("WIZH"), MakeId("AWIZ")};

// Reads the whole of a block the finders answered: the sanitizers catch
// one that does not lie inside the input.
uint32_t Touch(const uint8_t* block, std::span<uint8_t> bytes) {
    if (!block) return 0;
    if (block < bytes.data() || block + 8 > bytes.data() + bytes.size()) std::abort();
    const uint32_t size = ReadBigEndianLong(block + 4);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += block[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> input(data, data + size);  // a heap block of exactly the input's size
    const std::span<uint8_t> bytes(input.data(), input.size());
    uint8_t* root = input.empty() ? nullptr : input.data();
    volatile uint32_t sink = 0;
    for (uint32_t tag : kTags) {
        int n = 0;
        for (uint8_t* b = BLOCK_FindNext(tag, root, bytes); b && n < 10000; ++n) {
            sink = sink + Touch(b, bytes);
            // A search inside the block found; the continued walk after it
            // goes on in that inner walk, the latest one.
            sink = sink + Touch(BLOCK_FindNext(MakeId("RGBS"), b, bytes), bytes);
            b = BLOCK_FindNext(tag, nullptr, bytes);
        }
    }
    int32_t count = 0;
    if (uint8_t* wrap = BLOCK_FindNext(MakeId("WRAP"), root, bytes))
        if (uint8_t* offs = BLOCK_FindNext(MakeId("OFFS"), wrap, bytes))
            count = int32_t(ReadBigEndianLong(offs + 4) / 4);
    if (count > 64) count = 64;
    for (int32_t state = -1; state <= count; ++state)
        for (uint32_t tag : {MakeId("RGBS"), MakeId("WIZH")}) {
            uint8_t* found = BLOCK_FindForState(root, state, tag, bytes);
            sink = sink + Touch(found, bytes);
            sink = sink + Touch(BLOCK_FindNext(tag, nullptr, bytes), bytes);
        }
    (void)sink;
    return 0;
}
