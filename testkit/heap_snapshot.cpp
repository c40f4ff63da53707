/*
 * Records the heap's block table and the bytes of the blocks a step may not write, then compares
 * the live heap against that record. The constructor copies every block descriptor. For used
 * blocks whose owner is in the writable list it keeps an empty byte vector, so their contents are
 * never compared. Changes() checks the block count first, then each block's address, size, owner
 * and state, then the kept bytes, and reports only the first difference it finds.
 */
#include "testkit/heap_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace testkit {

namespace {

std::vector<uint8_t> BlockBytes(const HeapBlock& b) {
    return std::vector<uint8_t>(b.address, b.address + b.size);
}

}  // namespace

HeapSnapshot::HeapSnapshot(std::vector<uint32_t> writable) : writable_(std::move(writable)) {
    for (int n = 0; n < HeapBlockCount(); ++n) {
        const HeapBlock& b = GetHeapBlock(n);
        blocks_.push_back(b);
        // Free blocks always keep a full copy, even when their owner is writable, so a stray write
        // into freed space still shows.
        bytes_.push_back(b.state == kHeapBlockUsed && Writable(b.owner) ? std::vector<uint8_t>{}
                                                                        : BlockBytes(b));
    }
}

bool HeapSnapshot::Writable(uint32_t owner) const {
    return std::find(writable_.begin(), writable_.end(), owner) != writable_.end();
}

std::string HeapSnapshot::Changes() const {
    char text[160];
    if (HeapBlockCount() != static_cast<int>(blocks_.size())) {
        std::snprintf(text, sizeof text, "the heap holds %d blocks, was %zu", HeapBlockCount(),
                      blocks_.size());
        return text;
    }
    for (size_t n = 0; n < blocks_.size(); ++n) {
        const HeapBlock& was = blocks_[n];
        const HeapBlock& now = GetHeapBlock(static_cast<int>(n));
        if (now.address != was.address || now.size != was.size || now.owner != was.owner ||
            now.state != was.state) {
            std::snprintf(text, sizeof text, "block %zu (owner 0x%08X) moved or changed", n, was.owner);
            return text;
        }
        const std::vector<uint8_t>& before = bytes_[n];
        for (size_t i = 0; i < before.size(); ++i) {
            if (now.address[i] == before[i]) continue;
            std::snprintf(text, sizeof text, "byte %zu of block %zu (owner 0x%08X, %s) changed", i, n,
                          was.owner, was.state == kHeapBlockUsed ? "used" : "free");
            return text;
        }
    }
    return {};
}

}  // namespace testkit
