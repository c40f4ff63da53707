/*
 * Holds one pending save or load request and a separate done flag in file globals; a new request
 * replaces the old one, and taking the flag clears it.
 */
#include "store/save_request.h"

#include <cstring>

namespace {

SaveLoadRequest g_request;
bool g_done = false;

}  // namespace

void RequestSaveLoad(int32_t kind, int32_t slot, const char* name) {
    g_request = SaveLoadRequest{};
    g_request.kind = kind;
    g_request.slot = static_cast<uint8_t>(slot & 0xFF);
    // Copying at most 259 bytes into the freshly zeroed record keeps its last byte 0, so the name
    // stays terminated.
    if (name) std::strncpy(g_request.name, name, kSaveNameSize - 1);
}

const SaveLoadRequest& PendingSaveLoad() {
    return g_request;
}

void ClearSaveLoadRequest() {
    g_request = SaveLoadRequest{};
}

void ResetSaveLoadRequest() {
    g_request = SaveLoadRequest{};
    g_done = false;
}

void NoteSaveLoadDone() {
    g_done = true;
}

bool TakeSaveLoadDone() {
    const bool done = g_done;
    g_done = false;
    return done;
}
