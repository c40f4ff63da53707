// Writes past a glob's end land in the glob heap's own area, where the
// sanitizer sees no boundary: a snapshot of the heap's bytes tells such a
// write by the bytes it changed outside the globs a step may write to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/glob_heap.h"

namespace testkit {

class HeapSnapshot {
public:
    // The heap's block table and every byte of the area, but those of the
    // blocks whose owner tags are in writable (HeapOwnerTag).
    explicit HeapSnapshot(std::vector<uint32_t> writable);

    // Empty when the block table and every byte outside the writable blocks
    // are as they were; else what changed first (block, owner, offset).
    std::string Changes() const;

private:
    bool Writable(uint32_t owner) const;

    std::vector<uint32_t> writable_;
    std::vector<HeapBlock> blocks_;
    std::vector<std::vector<uint8_t>> bytes_;
};

}  // namespace testkit
