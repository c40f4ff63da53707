// The memory-access checker of the older builds: operations about to touch a
// range of memory ask it first, and at the level the setting
// CheckMemoryAccess chooses it reports a range that is null, empty, or runs
// past the end of the tracked block or resident glob it starts in.
#pragma once

#include <cstdint>

// Platform initialisation: reads the level from the settings where the build
// has the checker; 0 (off) otherwise.
void InitMemoryChecker();
void SetMemoryCheckLevel(int level);
int MemoryCheckLevel();
// Off again (tests).
void ResetMemoryChecker();

// Checks length bytes at pointer on behalf of the caller at file and line;
// globFlag asks for the resident-glob test as well. Always answers true: a
// bad range ends in a fatal report.
bool CheckMemoryAccess(const void* pointer, int32_t length, const char* file, int line, bool globFlag);
