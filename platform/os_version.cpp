/*
 * Reads the running kernel's release through uname and parses its first two numbers, giving zeros
 * when uname fails and a minor of 0 when only one number is there.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

void SystemVersion(int* major, int* minor) {
    *major = 0;
    *minor = 0;
    utsname name{};
    if (uname(&name) != 0) return;
    // "6.1.0-18-amd64": the first two numbers.
    int a = 0, b = 0;
    if (std::sscanf(name.release, "%d.%d", &a, &b) >= 1) {
        *major = a;
        *minor = b;
    }
}

}  // namespace platform
