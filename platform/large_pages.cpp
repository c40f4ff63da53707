/*
 * Gets blocks in whole, aligned large pages from aligned_alloc, advises the kernel to use huge
 * pages, and frees them with free.
 */
#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

void FreeLargePageBlock::operator()(uint8_t* p) const {
    std::free(p);
}

LargePageBlock AllocateLargePageBlock(size_t bytes) {
    // A request of 0 still takes one whole page; whole pages keep the size a multiple of the
    // alignment.
    const size_t rounded = LargePageRounded(bytes > 0 ? bytes : 1);
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kLargePageBytes, rounded));
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
    return LargePageBlock(p);
}

}  // namespace platform
