// Room loading: what the room change takes from the new room's blocks.
// Every value is read inside the block that holds it; a block too short for
// what is read from it is fatal.
#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/boxes.h"
#include "world/objects.h"
#include "world/room_change.h"
#include "world/scale_tables.h"

namespace {

constexpr uint32_t kIM00 = MakeId("IM00");
constexpr uint32_t kRMHD = MakeId("RMHD");
constexpr uint32_t kEXCD = MakeId("EXCD");
constexpr uint32_t kENCD = MakeId("ENCD");
constexpr uint32_t kPOLD = MakeId("POLD");
constexpr uint32_t kSCAL = MakeId("SCAL");
constexpr uint32_t kLSCR = MakeId("LSCR");
constexpr uint32_t kLSC2 = MakeId("LSC2");
constexpr uint32_t kPALS = MakeId("PALS");
constexpr uint32_t kTRNS = MakeId("TRNS");
constexpr uint32_t kOBCD = MakeId("OBCD");
constexpr uint32_t kOBIM = MakeId("OBIM");
constexpr uint32_t kCDHD = MakeId("CDHD");
constexpr uint32_t kIMHD = MakeId("IMHD");

// "RMHD": width, height, object count.
constexpr uint32_t kRoomHeaderBytes = 6;
// "POLD": a count, then per polygon an id, a point count and four points.
constexpr uint32_t kPolygonRecordBytes = 40;
constexpr uint32_t kPolygonCorners = 4;
// "SCAL": four records of four u16.
constexpr int kNumScaleRecords = 4;
constexpr uint32_t kScaleRecordBytes = 8;
// Where a local script's code starts in its block, and the bytes of its number.
constexpr int32_t kByteScriptCodeOffset = 9;
constexpr int32_t kWordScriptCodeOffset = 12;
// "CDHD" and "IMHD" fields read here.
constexpr uint32_t kImageHeaderBytes = 7;
// A parent-state byte of this value stands for 16.

uint8_t* FetchRoom() {
    uint8_t* room = GetGlobAddr(kGlobRoom, CurrentRoom());
    if (!room) DRISKERROR("Unable to find room %d", CurrentRoom());
    return room;
}

int32_t OffsetIn(const uint8_t* base, const uint8_t* block) {
    return static_cast<int32_t>(block - base);
}

// The payload of the room's "RMHD".
const uint8_t* RoomHeader(uint8_t* room) {
    const uint8_t* rmhd = FindBlockHook(kRMHD, room);
    if (!rmhd) DRISKERROR("Can't find ID_RMHD");
    return RoomBlockPayload(rmhd, kRoomHeaderBytes);
}

// Each polygon of "POLD" becomes a room-local polygon.
void LoadRoomPolygons(uint8_t* room) {
    const uint8_t* pold = FindBlockHook(kPOLD, room);
    if (!pold) return;
    const uint32_t count = ReadLE32(RoomBlockPayload(pold, 4));
    const uint8_t* record = RoomBlockPayload(pold, 4 + uint64_t{count} * kPolygonRecordBytes) + 4;
    for (uint32_t i = 0; i < count; ++i, record += kPolygonRecordBytes) {
        const uint32_t points = ReadLE32(record + 4);
        if (points != kPolygonCorners)
            DRISKERROR("Illegal polygon with %d points", static_cast<int32_t>(points));
        int32_t v[2 * kPolygonCorners];
        for (uint32_t k = 0; k < 2 * kPolygonCorners; ++k)
            v[k] = static_cast<int32_t>(ReadLE32(record + 8 + 4 * k));
        AddPolygon(static_cast<int32_t>(ReadLE32(record)), 1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
}

// Scale tables 1..4 from the "SCAL" records that are not all 0.
void LoadScaleTables() {
    uint8_t* room = FetchRoom();
    const uint8_t* scal = FindBlockHook(kSCAL, room);
    if (!scal) return;
    const int32_t offset =
        OffsetIn(room, RoomBlockPayload(scal, uint64_t{kNumScaleRecords} * kScaleRecordBytes));
    for (int k = 1; k <= kNumScaleRecords; ++k) {
        // Building a table allocates: the room is fetched again for each record.
        const uint8_t* r = FetchRoom() + offset + (k - 1) * kScaleRecordBytes;
        const int s1 = ReadLE16(r), y1 = ReadLE16(r + 2), s2 = ReadLE16(r + 4), y2 = ReadLE16(r + 6);
        if (s1 == 0 && y1 == 0 && s2 == 0 && y2 == 0) continue;
        BuildScaleTable(k, y1, s1, y2, s2);
    }
}

// The local scripts of "LSCR" blocks (a script number byte), or, when the
// room has none, of "LSC2" blocks (a 32-bit script number).
void LoadLocalScripts(uint8_t* room) {
    ClearLocalScriptTables();
    uint32_t id = kLSCR;
    int32_t codeOffset = kByteScriptCodeOffset;
    uint8_t* block = FindBlockHook(kLSCR, room);
    if (!block) {
        id = kLSC2;
        codeOffset = kWordScriptCodeOffset;
        block = FindBlockHook(kLSC2, room);
    }
    for (; block; block = FindBlockHook(id, nullptr)) {
        const uint8_t* p = RoomBlockPayload(block, static_cast<uint32_t>(codeOffset) - kBlockHeaderSize);
        const uint32_t number = id == kLSCR ? p[0] : ReadLE32(p);
        // The index wraps as 32-bit arithmetic does; any index outside the
        // table is refused by the range check.
        SetLocalScriptEntry(static_cast<int32_t>(number - 2048u), OffsetIn(room, block), codeOffset);
    }
}

// The header block (found among the container's children) that a room
// object's code or image must have.
const uint8_t* ObjectHeader(uint32_t id, uint8_t* container, uint32_t need) {
    const uint8_t* header = FindBlockNestedHook(id, container);
    if (!header) DRISKERROR("Room %d missing %s block", CurrentRoom(), GetIdString(id));
    return RoomBlockPayload(header, need);
}

}  // namespace

void LoadRoomBlocks() {
    uint8_t* image = GetGlobAddr(kGlobRoomImage, CurrentRoom());
    if (!image) DRISKERROR("Unable to find room image in room?");
    const uint8_t* im00 = FindBlockHook(kIM00, image);
    if (!im00) DRISKERROR("Unable to find ID_IM00 block in room");
    SetRoomImageOffset(OffsetIn(image, im00));
    SetRoomCodeOffsets(0, 0);

    FreeBoxSet();
    for (int n = 1; n < GlobCount(kGlobScaleTable); ++n) NukeGlob(kGlobScaleTable, n);

    uint8_t* room = FetchRoom();
    const uint8_t* header = RoomHeader(room);
    SetRoomSize(ReadLE16(header), ReadLE16(header + 2));
    const uint8_t* excd = FindBlockHook(kEXCD, room);
    const uint8_t* encd = FindBlockHook(kENCD, room);
    SetRoomCodeOffsets(excd ? OffsetIn(room, excd) : 0, encd ? OffsetIn(room, encd) : 0);

    LoadRoomPolygons(room);
    LoadRoomBoxSet();
    LoadScaleTables();

    room = FetchRoom();
    LoadLocalScripts(room);

    const uint8_t* pals = FindBlockHook(kPALS, room);
    SetRoomPaletteOffset(pals ? OffsetIn(room, pals) : 0);
    if (pals) SetPaletteFromPals(0, nullptr);

    room = FetchRoom();
    const uint8_t* trns = FindBlockHook(kTRNS, room);
    SetRoomTransparentColour(trns ? RoomBlockPayload(trns, 1)[0] : kDefaultTransparentColour);

    SetupZPlaneBuffer();
    ClearTextMask();
}

void LoadRoomObjects() {
    uint8_t* room = FetchRoom();
    const int count = ReadLE16(RoomHeader(room) + 4);
    const int rows = LocalObjectMaximum() - 1;
    if (count > rows) DRISKERROR("More than %d objects in room %d", rows, CurrentRoom());
    SetLocalObjectCount(count);

    // The n-th "OBCD" is row n's code.
    for (int n = 1; n <= count; ++n) {
        uint8_t* obcd = FindBlockHook(kOBCD, n == 1 ? room : nullptr);
        if (!obcd) DRISKERROR("Room %d missing object code block(s)", CurrentRoom());
        ObjectRow& row = MutableObjectRow(n);
        row = ObjectRow{};
        row.codeOffset = static_cast<uint32_t>(OffsetIn(room, obcd));
        row.number = ReadLE16(ObjectHeader(kCDHD, obcd, 2));
    }

    // Each "OBIM" names its object: every row of that object takes it.
    for (int i = 0; i < count; ++i) {
        uint8_t* obim = FindBlockHook(kOBIM, i == 0 ? room : nullptr);
        if (!obim) DRISKERROR("Room %d missing object image block(s)", CurrentRoom());
        const uint8_t* imhd = ObjectHeader(kIMHD, obim, kImageHeaderBytes);
        const uint32_t number = ReadLE16(imhd);
        for (int n = 1; n <= count; ++n) {
            ObjectRow& row = MutableObjectRow(n);
            if (row.number != number) continue;
            row.imageOffset = static_cast<uint32_t>(OffsetIn(room, obim));
            if (imhd[6] & 1) row.flags |= kObjectOrDepthPlanes;
        }
    }

    // Position, size and parent of each row, from its "CDHD".
    for (int n = 1; n <= count; ++n) {
        ObjectRow& row = MutableObjectRow(n);
        const uint8_t* cdhd = ObjectHeader(kCDHD, room + row.codeOffset, kCodeHeaderPayloadBytes);
        FillRowFromCodeHeader(row, cdhd);
        row.flobject = 0;
    }
}
