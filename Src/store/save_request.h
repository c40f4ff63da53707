// The pending save or load of a game: a script command asks for it, and a
// fixed step of the next frame carries it out, reports the outcome in system
// variable 8 and clears it.
#pragma once

#include <cstdint>

inline constexpr int kSaveRequest = 1;
inline constexpr int kLoadRequest = 2;
// A save file name holds fewer characters than this.
inline constexpr int kSaveNameSize = 260;

struct SaveLoadRequest {
    int32_t kind;  // kSaveRequest, kLoadRequest; 0 = none
    uint8_t slot;
    char name[kSaveNameSize];  // empty: the default name of the slot
};

// Records a request (the slot's low byte; a null or empty name for the
// default); one that is still pending is replaced. The name must be shorter
// than kSaveNameSize characters: the callers report a longer one.
void RequestSaveLoad(int32_t kind, int32_t slot, const char* name);
const SaveLoadRequest& PendingSaveLoad();
// Clears the request only: the done flag of a save or load just carried out
// stays for the step after.
void ClearSaveLoadRequest();

// Set by a save or a load that went through; the next frame takes it and
// draws everything again.
void NoteSaveLoadDone();
bool TakeSaveLoadDone();

// No request and no done flag (engine and test resets).
void ResetSaveLoadRequest();
