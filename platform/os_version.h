// The version of the system we run on.
#pragma once

namespace platform {

// The kernel's major and minor version (0 and 0 when it cannot be read).
void SystemVersion(int* major, int* minor);

}  // namespace platform
