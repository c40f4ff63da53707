// The room tables only; the index reader takes this file over and fills them
// from the index file.
#include "store/index_file.h"

#include <string>
#include <vector>

namespace {

struct RoomTables {
    std::vector<int32_t> offsets;
    std::vector<uint8_t> disks;
    std::vector<std::string> names;  // room r's name at r
};

RoomTables g_rooms;

bool InTable(int room) {
    return room >= 0 && room < static_cast<int>(g_rooms.offsets.size());
}

}  // namespace

int NumberOfRooms() {
    return static_cast<int>(g_rooms.offsets.size());
}

int RoomDiskNumber(int room) {
    return InTable(room) ? g_rooms.disks[room] : 0;
}

int32_t RoomFileOffset(int room) {
    return InTable(room) ? g_rooms.offsets[room] : 0;
}

const char* RoomNumberToName(int room) {
    return room >= 0 && room < static_cast<int>(g_rooms.names.size()) ? g_rooms.names[room].c_str() : "";
}

void SetRoomTables(int count, const int32_t* offsets, const uint8_t* disks, const char* const* names) {
    g_rooms = RoomTables{};
    if (count <= 0) return;
    g_rooms.offsets.assign(offsets, offsets + count);
    g_rooms.disks.assign(disks, disks + count);
    g_rooms.names.resize(count);
    for (int r = 0; r < count; ++r)
        if (names && names[r]) g_rooms.names[r] = names[r];
}

void ResetRoomTables() {
    g_rooms = RoomTables{};
}
