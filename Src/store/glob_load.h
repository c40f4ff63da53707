// Loading globs from the game's data files: on demand from the room file that
// holds them, or from a named loose file.
#pragma once

#include <cstdint>

// Loads the glob unless it is resident; a resident glob still queued for
// background loading is read to its end at once. Number 0 does nothing.
void EnsureGlobLoaded(int type, int number);
// Reads the glob from its room's data; false when the index says that it does
// not exist.
bool LoadGlob(int type, int number);
// Whether a block of that ID may be loaded as a glob of the type.
bool IsValidGlobId(uint32_t id, int type);
// Reads the block at the file's position into the glob; true on success.
bool ReadGlobFromFile(int slot, int type, int number);
// Opens the named file unmasked and reads the glob from its start.
void LoadGlobFromFile(const char* path, int type, int number);
// The size of the glob's block as its data file gives it (sounds count 8
// more); GetGlobSize uses it when the index does not give the size.
int32_t ReadGlobSizeFromFile(int type, int number);

// Forgets the settings read on first use (tests and restart).
void ResetGlobLoader();
