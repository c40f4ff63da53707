// Memory that the system may lay out in large pages (2 MB on x86-64), for
// buffers that transfers of megabytes go through again and again: each large
// page needs one page-table entry where small pages need 512.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

inline constexpr size_t kLargePageBytes = size_t{2} << 20;

struct FreeLargePageBlock {
    void operator()(uint8_t* p) const;
};
using LargePageBlock = std::unique_ptr<uint8_t, FreeLargePageBlock>;

// A block of bytes rounded up to whole large pages, aligned to one, with the
// system asked to back it by large pages (advice: without them it works in
// small pages). Its bytes are not cleared. nullptr when memory is short.
LargePageBlock AllocateLargePageBlock(size_t bytes);

// bytes rounded up to whole large pages.
constexpr size_t LargePageRounded(size_t bytes) {
    return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

}  // namespace platform
