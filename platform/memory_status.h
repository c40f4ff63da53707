// The machine's memory, as the heap sizing and the system information report
// need it.
#pragma once

#include <cstdint>

namespace platform {

// Total physical memory in bytes; 0 when the system does not tell.
uint64_t PhysicalMemoryBytes();

}  // namespace platform
