#include "store/room_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_report.h"
#include "platform/win_path.h"
#include "store/index_file.h"
#include "system/data_file_names.h"
#include "system/dialogs.h"
#include "system/file_handles.h"

namespace {

constexpr RoomFileCacheRow kFreeRow = {-1, kNoFile, -1, 0};

struct RoomFileState {
    RoomFileState() {
        for (RoomFileCacheRow& row : cache) row = kFreeRow;
    }
    uint8_t currentMask = 0;
    RoomFileCacheRow cache[kRoomFileCacheSize];
    int currentResourceFile = kNoFile;
    int32_t currentRoomOffset = 0;
};

RoomFileState g_rooms;

// A row must not outlive its file: a script may close the slot, and the slot
// number is handed out again by the next open.
void DropClosedRows() {
    for (RoomFileCacheRow& row : g_rooms.cache) {
        if (row.slot == kNoFile) continue;
        const FileSlot& s = PF_SlotInfo(row.slot);
        if (!s.inUse || s.serial != row.serial) row = kFreeRow;
    }
}

// Dialog 104 for the file and the orderly end of the program.
[[noreturn]] void CannotOpen(const char* path) {
    ShowErrorDialog(104, path);
    // Like a fatal error, the end reports failure through its status.
    ExitGameWithStatus(kFatalExitStatus);
}

// Loose room files are named after the room: a name that could leave the
// folder (a separator, a drive or a parent reference) names no room file.
bool IsPlainFileName(const char* name) {
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p)
        if (platform::IsPathSeparator(*p) || *p == ':') return false;
    return true;
}

}  // namespace

uint8_t CurrentFileMask() {
    return g_rooms.currentMask;
}
void SetCurrentFileMask(uint8_t mask) {
    g_rooms.currentMask = mask;
}

int32_t OpenRoomFile(int room, int* slotVariable) {
    int& var = *slotVariable;
    if (room == -1) {
        if (var != kNoFile) {
            for (RoomFileCacheRow& row : g_rooms.cache)
                if (row.slot == var) row = kFreeRow;
        }
        var = PF_Close(var);
        return 0;
    }

    DropClosedRows();
    RoomFileCacheRow* row = nullptr;
    for (RoomFileCacheRow& r : g_rooms.cache)
        if (r.slot == var) {
            row = &r;
            break;
        }
    if (!row && var != kNoFile) DRISKERROR("Opening room with already open file handle");
    if (!row) DRISKERROR("Out of room file handles");

    CheckRange("Room %d out of bounds", room, 0, NumberOfRooms() - 1);

    if (LFLPath()[0] == '\0') {
        g_rooms.currentMask = kDataFileMask;
        int dataFile = room == 0 ? 0 : RoomDiskNumber(room);
        if (row->slot != kNoFile) {
            if (room == 0 && row->room == 0) return 0;
            if (room != 0 && dataFile == row->dataFile) return RoomFileOffset(room);
            var = PF_Close(row->slot);  // the row is taken again below
        }
        char name[kMaxPathLength];
        if (room == 0)
            std::snprintf(name, sizeof name, "%s", IndexFileName());
        else
            DiskFileName(name, dataFile);
        int slot = PF_Open(name, "rb", kDataFileMask);
        if (slot == kNoFile) CannotOpen(name);
        *row = {room, slot, dataFile, PF_SlotInfo(slot).serial};
        var = slot;
        return room == 0 ? 0 : RoomFileOffset(room);
    }

    // Project mode with loose files: one room per file, at offset 0.
    g_rooms.currentMask = 0;
    if (row->slot != kNoFile && row->room == room) return 0;
    var = PF_Close(var);
    std::string path = LFLPath();
    if (room == 0) {
        path += "00000000.lfl";
    } else {
        const char* roomName = RoomNumberToName(room);
        if (!IsPlainFileName(roomName)) DRISKERROR("Invalid room %d\n", room);
        path += roomName;
        path += ".lfl";
    }
    int slot = PF_Open(path.c_str(), "rb", 0);
    if (slot == kNoFile) {
        char shown[kMaxPathLength];
        std::snprintf(shown, sizeof shown, "%s", path.c_str());
        CannotOpen(shown);
    }
    *row = {room, slot, 0, PF_SlotInfo(slot).serial};
    var = slot;
    return 0;
}

int32_t OpenRoom(int room) {
    g_rooms.currentRoomOffset = OpenRoomFile(room, &g_rooms.currentResourceFile);
    return g_rooms.currentRoomOffset;
}

const RoomFileCacheRow& RoomFileCacheEntry(int row) {
    DropClosedRows();
    return g_rooms.cache[row >= 0 && row < kRoomFileCacheSize ? row : 0];
}

int CurrentResourceFile() {
    return g_rooms.currentResourceFile;
}
int* CurrentResourceFileVariable() {
    return &g_rooms.currentResourceFile;
}
int32_t CurrentRoomOffset() {
    return g_rooms.currentRoomOffset;
}

void ResetRoomFiles() {
    DropClosedRows();
    for (RoomFileCacheRow& row : g_rooms.cache) PF_Close(row.slot);
    g_rooms = RoomFileState{};
}
