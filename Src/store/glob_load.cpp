#include "store/glob_load.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "SrcPWin/dialogs.h"
#include "SrcPWin/main_window.h"
#include "SrcPWin/mixer.h"
#include "SrcPWin/sys/data_file_names.h"
#include "SrcPWin/sys/file_handles.h"
#include "SrcPWin/sys/settings.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/background_loader.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room_files.h"

namespace {

constexpr int kLoadAttempts = 5;
constexpr int kReadErrorDialog = 106;

// Activity codes.
constexpr int kActivityEnsureLoaded = 1;
constexpr int kActivityLoadAllocate = 19;

constexpr uint32_t kMULT = MakeId("MULT");
constexpr uint32_t kDIGI = MakeId("DIGI");
constexpr uint32_t kTALK = MakeId("TALK");
constexpr uint32_t kXSOU = MakeId("XSOU");

struct GlobLoaderState {
    bool loadWarningRead = false;
    bool loadWarning = false;
};

GlobLoaderState g_loader;


// Where a disk glob lies, checked against the data file that holds its room,
// so that nothing is ever read outside it.
struct GlobPlace {
    int room;
    int32_t roomOffset;
    uint32_t globOffset;
    int64_t position;  // of the block's header in the file
};

// The block header at place.position, or fatal when it does not lie inside
// the file with its whole block. A read error returns false.
bool ReadBlockHeader(int slot, int type, int number, const GlobPlace& place, const char* suffix, uint32_t* id,
                     uint32_t* size) {
    const char* name = GlobTypeName(type);
    const int64_t fileSize = PF_FileSize(slot);
    if (place.position < 0 || place.position + kBlockHeaderSize > fileSize)
        DRISKERROR("%s %d not in room %d at %ld+%ld%s", name, number, place.room,
                   static_cast<long>(place.roomOffset), static_cast<long>(place.globOffset), suffix);
    PF_Seek(slot, static_cast<int32_t>(place.position), kSeekStart);
    uint8_t header[kBlockHeaderSize];
    if (PF_Read(slot, header, kBlockHeaderSize) != kBlockHeaderSize || PF_Error(slot)) return false;
    *id = BlockId(header);
    *size = BlockSize(header);
    return true;
}

// Fatal when a block of that size at place runs past the end of the file.
void CheckBlockInFile(int slot, int type, int number, const GlobPlace& place, uint32_t size) {
    if (size >= kBlockHeaderSize && place.position + size <= PF_FileSize(slot)) return;
    DRISKERROR("%s %d size %lu runs out of room %d at %ld+%ld", GlobTypeName(type), number,
               static_cast<unsigned long>(size), place.room, static_cast<long>(place.roomOffset),
               static_cast<long>(place.globOffset));
}

// The room of a disk glob; fatal "%s %d undefined" for a glob outside the
// directory.
int GlobRoomOrFatal(int type, int number) {
    if (type >= 1 && type <= kMaxGlobType && number >= GlobCount(type))
        DRISKERROR("%s %d undefined", GlobTypeName(type), number);
    int room = GetGlobDiskNumber(type, number);
    if (room == 0) DRISKERROR("%s %d undefined", GlobTypeName(type), number);
    return room;
}

}  // namespace

bool IsValidGlobId(uint32_t id, int type) {
    if (id == kMULT || id == GetGlobType(type).id) return true;
    return type == kGlobSound && (id == kDIGI || id == kTALK || id == kXSOU);
}

void EnsureGlobLoaded(int type, int number) {
    if (number == 0) return;
    CheckGlob("Load glob:", type, number);
    if (!GetRawGlobAddr(type, number)) {
        TraceScope trace(kActivityEnsureLoaded);
        LoadGlob(type, number);
    } else if (IsGlobQueued(type, number)) {
        QL_FinishGlobRead(type, number);
    }
}

bool LoadGlob(int type, int number) {
    PrefillMixer();
    const char* name = GlobTypeName(type);
    if (ShowGlobLoadsFlag()) WindowTitlePrintf("Loading %s %d", name, number);
    if (StopOnGlobLoadsFlag()) MessageBoxPrintf("Loading %s %d", name, number);
    const int room = GlobRoomOrFatal(type, number);
    const uint32_t globOffset = GetGlobDiskOffset(type, number);
    if (globOffset == kGlobNotOnDisk) return false;
    if (!g_loader.loadWarningRead) {
        g_loader.loadWarningRead = true;
        g_loader.loadWarning = GetIniInt("LoadGlobWarning", 0) != 0;
    }
    if (g_loader.loadWarning) std::this_thread::sleep_for(std::chrono::seconds(1));

    for (;;) {
        int slot = kNoFile;
        for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
            const int32_t roomOffset = OpenRoomFile(room, CurrentResourceFileVariable());
            slot = CurrentResourceFile();
            PF_ClearError(slot);
            const GlobPlace place{room, roomOffset, globOffset, static_cast<int64_t>(roomOffset) + globOffset};
            uint32_t id = 0, size = 0;
            if (!ReadBlockHeader(slot, type, number, place, " (a)", &id, &size)) continue;
            if (!IsValidGlobId(id, type))
                DRISKERROR("%s %d not in room %d at %ld+%ld (a)", name, number, room, static_cast<long>(roomOffset),
                           static_cast<long>(globOffset));
            CheckBlockInFile(slot, type, number, place, size);
            uint8_t* p;
            {
                TraceScope trace(kActivityLoadAllocate);
                PF_Seek(slot, static_cast<int32_t>(place.position), kSeekStart);
                p = AllocateGlob(type, number, static_cast<int32_t>(size));
                if (PF_Read(slot, p, static_cast<int32_t>(size)) != static_cast<int32_t>(size) || PF_Error(slot)) {
                    NukeGlob(type, number);
                    continue;
                }
            }
            if (ShowGlobLoadsFlag()) WindowTitlePrintf("Loaded %s %d", name, number);
            return true;
        }
        char text[kMaxPathLength + 64];
        std::snprintf(text, sizeof text, "%s (%s %d)", slot != kNoFile ? PF_SlotInfo(slot).path : "",
                      GetIdString(GetGlobType(type).id), number);
        ShowErrorDialog(kReadErrorDialog, text);
    }
}

bool ReadGlobFromFile(int slot, int type, int number) {
    CheckGlob("ReadGlobFromFile", type, number);
    const int32_t start = PF_Tell(slot);
    uint8_t header[kBlockHeaderSize];
    bool ok = PF_Read(slot, header, kBlockHeaderSize) == kBlockHeaderSize && !PF_Error(slot);
    if (ok) {
        uint32_t id = BlockId(header);
        if (!IsValidGlobId(id, type)) DRISKERROR("LOAD: Invalid type %s for %s", GetIdString(id), GlobTypeName(type));
        // A size that the file cannot hold is a failed read, found before any
        // memory is taken for it.
        uint32_t size = BlockSize(header);
        ok = size >= kBlockHeaderSize && static_cast<int64_t>(start) + size <= PF_FileSize(slot);
        if (ok) {
            PF_Seek(slot, start, kSeekStart);
            uint8_t* p = AllocateGlob(type, number, static_cast<int32_t>(size));
            ok = PF_Read(slot, p, static_cast<int32_t>(size)) == static_cast<int32_t>(size) && !PF_Error(slot);
        }
    }
    SetFailureFlagVariable(ok ? 0 : 1);
    if (!ok) NukeGlob(type, number);
    return ok;
}

void LoadGlobFromFile(const char* path, int type, int number) {
    const uint8_t savedMask = CurrentFileMask();
    SetCurrentFileMask(0);
    int slot = PF_Open(path, "rb", 0);
    if (slot == kNoFile) {
        SetCurrentFileMask(savedMask);
        DRISKWARNING("LOAD: Unable to open for read \"%s\"", path);
        return;
    }
    if (!ReadGlobFromFile(slot, type, number)) NukeGlob(type, number);
    PF_Close(slot);
    SetCurrentFileMask(savedMask);
}

int32_t ReadGlobSizeFromFile(int type, int number) {
    const int room = GlobRoomOrFatal(type, number);
    const uint32_t globOffset = GetGlobDiskOffset(type, number);
    const int32_t roomOffset = OpenRoom(room);
    const int slot = CurrentResourceFile();
    PF_ClearError(slot);
    const GlobPlace place{room, roomOffset, globOffset, static_cast<int64_t>(roomOffset) + globOffset};
    uint32_t id = 0, size = 0;
    if (!ReadBlockHeader(slot, type, number, place, "", &id, &size) ||
        (type != kGlobSound && id != GetGlobType(type).id))
        DRISKERROR("%s %d not in room %d at %ld+%ld", GlobTypeName(type), number, room,
                   static_cast<long>(roomOffset), static_cast<long>(globOffset));
    CheckBlockInFile(slot, type, number, place, size);
    return static_cast<int32_t>(type == kGlobSound ? size + kBlockHeaderSize : size);
}

void ResetGlobLoader() { g_loader = GlobLoaderState{}; }
