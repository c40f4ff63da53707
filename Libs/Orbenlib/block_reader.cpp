#include "Libs/Orbenlib/block_reader.h"

#include <algorithm>

#include "Src/core/byte_order.h"

namespace {

constexpr uint32_t kHeader = 8;

// The walk of BLOCK_FindNext, shared by every caller.
struct BlockWalk {
    uint8_t* base = nullptr;    // the container
    uint64_t size = 0;          // the bytes of the container that may be walked
    uint64_t position = 0;      // of the current child, from the container's start
    uint64_t currentSize = 0;   // of the current child; 0 before the first
};
BlockWalk walk;
// Children stepped over by every walk so far (see BLOCK_StepsWalked).
uint64_t stepsWalked = 0;

// How far the container at p may be walked: its own size, cut to the bytes
// given; 0 when its header is not all inside them.
uint64_t Extent(const uint8_t* p, std::span<uint8_t> bytes) {
    if (!p || p < bytes.data() || p > bytes.data() + bytes.size()) return 0;
    const uint64_t available = uint64_t(bytes.data() + bytes.size() - p);
    if (available < kHeader) return 0;
    return std::min<uint64_t>(ReadBigEndianLong(p + 4), available);
}

// Walks on from the current position; the walk ends (size 0) at a child
// that is not whole inside the container.
uint8_t* Search(uint32_t tag) {
    while (walk.position < walk.size) {
        uint8_t* child = walk.base + walk.position;
        if (walk.size - walk.position < kHeader) break;
        const uint32_t size = ReadBigEndianLong(child + 4);
        if (size < kHeader || (size & 0x80000000u) || size > walk.size - walk.position) break;
        walk.currentSize = size;
        ++stepsWalked;
        if (ReadLE32(child) == tag) return child;
        walk.position += size;
    }
    walk.size = 0;
    walk.currentSize = 0;
    return nullptr;
}

}  // namespace

uint16_t BLOCK_ReadU16LE(const void* p) {
    return ReadLE16(p);
}

uint32_t BLOCK_ReadU32LE(const void* p) {
    return ReadLE32(p);
}

uint32_t BLOCK_ReadU32BE(const void* p) {
    return ReadBigEndianLong(p);
}

uint64_t BLOCK_StepsWalked() {
    return stepsWalked;
}

uint8_t* BLOCK_FindNext(uint32_t tag, uint8_t* container, std::span<uint8_t> bytes) {
    if (container) {
        walk.base = container;
        walk.size = Extent(container, bytes);
        walk.position = kHeader;
    } else {
        walk.position += walk.currentSize;
    }
    walk.currentSize = 0;
    return Search(tag);
}

uint8_t* BLOCK_FindForState(uint8_t* container, int32_t state, uint32_t tag, std::span<uint8_t> bytes) {
    const uint64_t extent = Extent(container, bytes);
    if (extent == 0) return nullptr;
    if (ReadLE32(container) != MakeId("MULT")) return BLOCK_FindNext(tag, container, bytes);
    // The state's entry: at the OFFS block's start plus the state's offset.
    // Only the MULT block's own bytes are walked from here on.
    const std::span<uint8_t> mult(container, size_t(extent));
    uint8_t* wrap = BLOCK_FindNext(MakeId("WRAP"), container, mult);
    uint8_t* offs = wrap ? BLOCK_FindNext(MakeId("OFFS"), wrap, mult) : nullptr;
    if (!offs) return nullptr;
    const uint32_t offsSize = ReadBigEndianLong(offs + 4);
    const uint32_t count = offsSize >= kHeader ? (offsSize - kHeader) / 4 : 0;
    if (state < 0 || uint32_t(state) >= count) return nullptr;
    const uint64_t at = uint64_t(offs - container) + ReadLE32(offs + kHeader + 4 * uint32_t(state));
    if (at + kHeader > extent || ReadBigEndianLong(container + at + 4) > extent - at) return nullptr;
    if (uint8_t* found = BLOCK_FindNext(tag, container + at, mult)) return found;
    uint8_t* defaults = BLOCK_FindNext(MakeId("DEFA"), container, mult);
    return defaults ? BLOCK_FindNext(tag, defaults, mult) : nullptr;
}
