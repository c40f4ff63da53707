// Reading globs from the game's data files. The directory (globs.cpp)
// resolves where a glob lies and owns its memory, status and age; the loader
// only reads the block, checks it against the file that holds it and fills
// the memory the directory gives it.
#pragma once

#include <cstdint>

// Where a disk glob lies, as the directory resolves it.
struct GlobLoadRequest {
    int type;  // for the ID check and the messages
    int number;
    int disk;            // the room whose data file holds the glob
    uint32_t offset;     // from the start of the room's data
    uint32_t indexSize;  // the size the index gives, or kGlobSizeNotGiven
};

// A block in an open file: its header's position and the size the header
// gives, checked to lie inside the file.
struct GlobBlockPlace {
    int slot;
    int64_t position;
    uint32_t size;
};

// Whether a block of that ID may be loaded as a glob of the type.
bool IsValidGlobId(uint32_t id, int type);

// Waits a second before each load when the setting LoadGlobWarning asks for it.
void PauseForLoadWarning();

// Opens the room's data file on the current resource file and reads the
// block header at the request's place. Fatal when the block does not lie
// inside the file or has an ID that the type does not take; false on a read
// error (the caller tries again).
bool LocateGlobBlock(const GlobLoadRequest& request, GlobBlockPlace* place);
// The block header at the open file's position: fatal "LOAD: Invalid type"
// for an ID the type does not take; false on a read error or a size that the
// file cannot hold.
bool LocateGlobBlockHere(int slot, int type, GlobBlockPlace* place);
// Reads the whole block (place.size bytes) into destination; false on a read
// error.
bool FillGlob(const GlobBlockPlace& place, uint8_t* destination);
// Dialog 106 for a glob that failed every attempt; the caller tries again
// after it.
void ReportGlobReadError(const GlobLoadRequest& request, int slot);

// The size of the glob's block as its data file gives it (sounds count 8
// more); GetGlobSize uses it when the index does not give the size.
int32_t ReadGlobSizeFromFile(const GlobLoadRequest& request);

// The size that the block header at the glob's place gives, for a glob
// queued for background loading whose index gives none. Fatal "%s %d not in
// room %d at %ld+%ld (b)" for a header that cannot be read there or an ID
// that the type does not take, and fatal when the block runs past the end of
// the file.
uint32_t ReadQueuedGlobSize(const GlobLoadRequest& request);

// A loose file opened unmasked for reading a glob from its start; kNoFile
// with a warning when it cannot be opened. The room files' mask is kept for
// the close.
int OpenLooseGlobFile(const char* path);
void CloseLooseGlobFile(int slot);

// Forgets the settings read on first use (tests and restart).
void ResetGlobLoader();
