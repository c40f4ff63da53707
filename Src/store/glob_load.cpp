#include "store/glob_load.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room_files.h"
#include "system/dialogs.h"
#include "system/file_handles.h"
#include "system/settings.h"

namespace {

constexpr int kReadErrorDialog = 106;

constexpr uint32_t kMULT = MakeId("MULT");
constexpr uint32_t kDIGI = MakeId("DIGI");
constexpr uint32_t kTALK = MakeId("TALK");
constexpr uint32_t kXSOU = MakeId("XSOU");

struct GlobLoaderState {
    bool loadWarningRead = false;
    bool loadWarning = false;
    uint8_t savedMask = 0;  // the room files' mask while a loose file is open
};

GlobLoaderState g_loader;

// The block header at position, or fatal when it does not lie inside the
// file with its whole block. A read error returns false.
bool ReadBlockHeader(const GlobLoadRequest& r, int32_t roomOffset, int slot, int64_t position,
                     const char* suffix, uint32_t* id, uint32_t* size) {
    const int64_t fileSize = PF_FileSize(slot);
    if (position < 0 || position + kBlockHeaderSize > fileSize)
        DRISKERROR("%s %d not in room %d at %ld+%ld%s", GlobTypeName(r.type), r.number, r.disk,
                   static_cast<long>(roomOffset), static_cast<long>(r.offset), suffix);
    PF_Seek(slot, static_cast<int32_t>(position), kSeekStart);
    uint8_t header[kBlockHeaderSize];
    if (PF_Read(slot, header, kBlockHeaderSize) != kBlockHeaderSize || PF_Error(slot)) return false;
    *id = BlockId(header);
    *size = BlockSize(header);
    return true;
}

// Fatal when a block of that size at position runs past the end of the file.
void CheckBlockInFile(const GlobLoadRequest& r, int32_t roomOffset, int slot, int64_t position,
                      uint32_t size) {
    if (size >= kBlockHeaderSize && position + size <= PF_FileSize(slot)) return;
    DRISKERROR("%s %d size %lu runs out of room %d at %ld+%ld", GlobTypeName(r.type), r.number,
               static_cast<unsigned long>(size), r.disk, static_cast<long>(roomOffset),
               static_cast<long>(r.offset));
}

}  // namespace

bool IsValidGlobId(uint32_t id, int type) {
    if (id == kMULT || id == GetGlobType(type).id) return true;
    return type == kGlobSound && (id == kDIGI || id == kTALK || id == kXSOU);
}

void PauseForLoadWarning() {
    if (!g_loader.loadWarningRead) {
        g_loader.loadWarningRead = true;
        g_loader.loadWarning = GetIniInt("LoadGlobWarning", 0) != 0;
    }
    if (g_loader.loadWarning) std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool LocateGlobBlock(const GlobLoadRequest& request, GlobBlockPlace* place) {
    const int32_t roomOffset = OpenRoomFile(request.disk, CurrentResourceFileVariable());
    const int slot = CurrentResourceFile();
    PF_ClearError(slot);
    const int64_t position = static_cast<int64_t>(roomOffset) + request.offset;
    uint32_t id = 0, size = 0;
    if (!ReadBlockHeader(request, roomOffset, slot, position, " (a)", &id, &size)) return false;
    if (!IsValidGlobId(id, request.type))
        DRISKERROR("%s %d not in room %d at %ld+%ld (a)", GlobTypeName(request.type), request.number,
                   request.disk, static_cast<long>(roomOffset), static_cast<long>(request.offset));
    CheckBlockInFile(request, roomOffset, slot, position, size);
    *place = GlobBlockPlace{slot, position, size};
    return true;
}

bool LocateGlobBlockHere(int slot, int type, GlobBlockPlace* place) {
    const int32_t start = PF_Tell(slot);
    uint8_t header[kBlockHeaderSize];
    if (PF_Read(slot, header, kBlockHeaderSize) != kBlockHeaderSize || PF_Error(slot)) return false;
    const uint32_t id = BlockId(header);
    if (!IsValidGlobId(id, type))
        DRISKERROR("LOAD: Invalid type %s for %s", GetIdString(id), GlobTypeName(type));
    // A size that the file cannot hold is a failed read, found before any
    // memory is taken for it.
    const uint32_t size = BlockSize(header);
    if (size < kBlockHeaderSize || static_cast<int64_t>(start) + size > PF_FileSize(slot)) return false;
    *place = GlobBlockPlace{slot, start, size};
    return true;
}

bool FillGlob(const GlobBlockPlace& place, uint8_t* destination) {
    PF_Seek(place.slot, static_cast<int32_t>(place.position), kSeekStart);
    const int32_t size = static_cast<int32_t>(place.size);
    return PF_Read(place.slot, destination, size) == size && !PF_Error(place.slot);
}

void ReportGlobReadError(const GlobLoadRequest& request, int slot) {
    char text[kMaxPathLength + 64];
    std::snprintf(text, sizeof text, "%s (%s %d)", slot != kNoFile ? PF_SlotInfo(slot).path : "",
                  GetIdString(GetGlobType(request.type).id), request.number);
    // The caller tries again after the dialog.
    ShowErrorDialog(kReadErrorDialog, text);
}

namespace {

// The size that the block header at the request's place gives, read on the
// current resource file. Fatal "%s %d not in room %d at %ld+%ld" with the
// suffix when the header cannot be read there or accept refuses its ID, and
// fatal when the block runs past the end of the file.
uint32_t ReadCheckedBlockSize(const GlobLoadRequest& request, const char* suffix,
                              bool (*accept)(uint32_t id, int type)) {
    const int32_t roomOffset = OpenRoom(request.disk);
    const int slot = CurrentResourceFile();
    PF_ClearError(slot);
    const int64_t position = static_cast<int64_t>(roomOffset) + request.offset;
    uint32_t id = 0, size = 0;
    if (!ReadBlockHeader(request, roomOffset, slot, position, suffix, &id, &size) ||
        !accept(id, request.type))
        DRISKERROR("%s %d not in room %d at %ld+%ld%s", GlobTypeName(request.type), request.number,
                   request.disk, static_cast<long>(roomOffset), static_cast<long>(request.offset), suffix);
    CheckBlockInFile(request, roomOffset, slot, position, size);
    return size;
}

// Sounds come in several kinds of block; every other type in its own.
bool IsOwnIdOrSound(uint32_t id, int type) {
    return type == kGlobSound || id == GetGlobType(type).id;
}

}  // namespace

int32_t ReadGlobSizeFromFile(const GlobLoadRequest& request) {
    const uint32_t size = ReadCheckedBlockSize(request, "", IsOwnIdOrSound);
    return static_cast<int32_t>(request.type == kGlobSound ? size + kBlockHeaderSize : size);
}

uint32_t ReadQueuedGlobSize(const GlobLoadRequest& request) {
    return ReadCheckedBlockSize(request, " (b)", IsValidGlobId);
}

int OpenLooseGlobFile(const char* path) {
    g_loader.savedMask = CurrentFileMask();
    SetCurrentFileMask(0);
    const int slot = PF_Open(path, "rb", 0);
    if (slot == kNoFile) {
        SetCurrentFileMask(g_loader.savedMask);
        DRISKWARNING("LOAD: Unable to open for read \"%s\"", path);
    }
    return slot;
}

void CloseLooseGlobFile(int slot) {
    PF_Close(slot);
    SetCurrentFileMask(g_loader.savedMask);
}

void ResetGlobLoader() {
    g_loader = GlobLoaderState{};
}
