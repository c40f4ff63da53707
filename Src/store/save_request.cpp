#include "store/save_request.h"

#include <cstring>

namespace {

SaveLoadRequest g_request;

}  // namespace

void RequestSaveLoad(int32_t kind, int32_t slot, const char* name) {
    g_request = SaveLoadRequest{};
    g_request.kind = kind;
    g_request.slot = static_cast<uint8_t>(slot & 0xFF);
    if (name) std::strncpy(g_request.name, name, kSaveNameSize - 1);
}

const SaveLoadRequest& PendingSaveLoad() {
    return g_request;
}

void ClearSaveLoadRequest() {
    g_request = SaveLoadRequest{};
}
