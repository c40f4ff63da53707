#include "world/boxes.h"

#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/object_state.h"

namespace {

constexpr uint32_t kBOXD = MakeId("BOXD");
constexpr uint32_t kBOXM = MakeId("BOXM");

// "BOXD": a u16 count (only its low byte counts), then 20 bytes a box:
// four corners of two i16, mask, flags and a u16 scale.
constexpr uint32_t kBoxCountBytes = 2;
constexpr uint32_t kBoxRecordBytes = 20;
constexpr uint32_t kBoxMaskOffset = 16;
constexpr uint32_t kBoxFlagsOffset = 17;
constexpr uint32_t kBoxScaleOffset = 18;
// A "BOXM" row ends with this byte; it may also stand first in the matrix.
constexpr uint8_t kMatrixEnd = 0xFF;
constexpr uint32_t kRouteBytes = 3;

// The screen rectangle that stands for every box without a box set.
constexpr BoxCorners kScreenBox = {{{0, 0}, {640, 0}, {640, 480}, {0, 480}}};

// Squared distances: none further than this, and its stand-in for points 256
// or more pixels away on either axis.
constexpr int kFarDistance = 65535;
constexpr int64_t kNearAxis = 256;
// AdjustXYToBoxes searches within 30 pixels, then 80, then without a limit.
constexpr int kFirstReach = 30;
constexpr int kSecondReach = 80;

uint8_t* BoxData() {
    return GetGlobAddr(kGlobBoxes, kBoxDataGlob);
}

int CountOf(const uint8_t* boxd) {
    return boxd[kBlockHeaderSize];
}

// The record of box (range-checked against the set's count).
uint8_t* BoxRecord(uint8_t* boxd, int box) {
    CheckRange("illegal box %d", box, 0, CountOf(boxd) - 1);
    return boxd + kBlockHeaderSize + kBoxCountBytes + kBoxRecordBytes * static_cast<uint32_t>(box);
}

BoxCorners CornersOf(const uint8_t* record) {
    BoxCorners b;
    for (int k = 0; k < 4; ++k) {
        b.c[k].x = static_cast<int16_t>(ReadLE16(record + 4 * k));
        b.c[k].y = static_cast<int16_t>(ReadLE16(record + 4 * k + 2));
    }
    return b;
}

// The product of two differences as the 32-bit arithmetic of the inside
// test gives it: wrapped to 32 bits, as a defined conversion.
int32_t Product32(int64_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a * b)));
}

bool SameCorner(const BoxPoint& a, const BoxPoint& b) {
    return a.x == b.x && a.y == b.y;
}

// Whether (x, y) lies in the box of corners b.
bool PointInCorners(const BoxCorners& b, int32_t x, int32_t y) {
    const BoxPoint* c = b.c;
    auto all = [c](auto test) { return test(c[0]) && test(c[1]) && test(c[2]) && test(c[3]); };
    if (all([x](const BoxPoint& p) { return p.x < x; }) || all([x](const BoxPoint& p) { return p.x > x; }) ||
        all([y](const BoxPoint& p) { return p.y < y; }) || all([y](const BoxPoint& p) { return p.y > y; }))
        return false;
    // A box whose corners close up to a line holds the points within
    // distance² 4 of it.
    if ((SameCorner(c[0], c[1]) && SameCorner(c[3], c[2])) ||
        (SameCorner(c[0], c[3]) && SameCorner(c[1], c[2]))) {
        const BoxPoint p = ClosestPointOnSegment(c[0].x, c[0].y, c[2].x, c[2].y, x, y);
        const int64_t dx = std::llabs(int64_t{p.x} - x), dy = std::llabs(int64_t{p.y} - y);
        if (dx < kNearAxis && dy < kNearAxis && dx * dx + dy * dy < 5) return true;
    }
    for (int k = 0; k < 4; ++k) {
        const BoxPoint& a = c[k];
        const BoxPoint& n = c[(k + 1) % 4];
        if (Product32(int64_t{n.y} - a.y, int64_t{x} - a.x) > Product32(int64_t{n.x} - a.x, int64_t{y} - a.y))
            return false;
    }
    return true;
}

// Squared distance between two points, 65535 when they are 256 or more
// apart on either axis.
int NearDistance(const BoxPoint& p, int32_t px, int32_t py) {
    const int64_t dx = std::llabs(int64_t{p.x} - px), dy = std::llabs(int64_t{p.y} - py);
    if (dx >= kNearAxis || dy >= kNearAxis) return kFarDistance;
    const int64_t d = dx * dx + dy * dy;
    return d < kFarDistance ? static_cast<int>(d) : kFarDistance;
}

BoxPoint ClosestPointInCorners(const BoxCorners& b, int32_t px, int32_t py, int* distance) {
    BoxPoint best;
    int bestDistance = kFarDistance;
    for (int k = 0; k < 4; ++k) {
        const BoxPoint& a = b.c[k];
        const BoxPoint& n = b.c[(k + 1) % 4];
        const BoxPoint p = ClosestPointOnSegment(a.x, a.y, n.x, n.y, px, py);
        const int d = NearDistance(p, px, py);
        if (k == 0) {
            best = d == kFarDistance ? BoxPoint{} : p;
            bestDistance = d;
        } else if (d < bestDistance) {
            best = p;
            bestDistance = d;
        }
    }
    *distance = bestDistance;
    return best;
}

bool CornersNearPoint(const BoxCorners& b, int64_t x, int64_t y, int reach) {
    if (reach == 0) return true;
    const BoxPoint* c = b.c;
    auto all = [c](auto test) { return test(c[0]) && test(c[1]) && test(c[2]) && test(c[3]); };
    if (all([&](const BoxPoint& p) { return p.x < x - reach; }) ||
        all([&](const BoxPoint& p) { return p.x > x + reach; }) ||
        all([&](const BoxPoint& p) { return p.y < y - reach; }))
        return false;
    for (const BoxPoint& p : b.c)
        if (p.y <= y + reach) return true;
    return false;
}

// Whether every point of the box lies 256 or more pixels from (x, y) on one
// axis, so that its nearest point counts as 65535 away. The nearest point of
// an edge lies within two pixels of the edge's span (two truncating
// divisions), hence the margin.
bool CornersFarFromPoint(const BoxCorners& b, int64_t x, int64_t y) {
    constexpr int64_t kFar = kNearAxis + 2;
    const BoxPoint* c = b.c;
    auto all = [c](auto test) { return test(c[0]) && test(c[1]) && test(c[2]) && test(c[3]); };
    return all([&](const BoxPoint& p) { return p.x <= x - kFar; }) ||
           all([&](const BoxPoint& p) { return p.x >= x + kFar; }) ||
           all([&](const BoxPoint& p) { return p.y <= y - kFar; }) ||
           all([&](const BoxPoint& p) { return p.y >= y + kFar; });
}

// Whether the flags keep the actor off the box.
bool ExcludedFor(int actor, int flags) {
    if (!(flags & kBoxFlagExcluded)) return false;
    if (!(flags & kBoxFlagClassOnly)) return true;
    return getClass(actor, kBoxExcludedClass) != 0;
}

// Copies the n-th block of the ID of the current room into boxes glob glob;
// false when the room has no such block.
bool CopyBoxBlock(uint32_t id, int glob, int n) {
    uint8_t* room = GetGlobAddr(kGlobRoom, CurrentRoom());
    if (!room) DRISKERROR("Unable to find room %d", CurrentRoom());
    const uint8_t* block = FindBlockHook(id, room);
    for (int i = 1; i < n && block; ++i) block = FindBlockHook(id, nullptr);
    if (!block) return false;
    const uint32_t size = BlockSize(block);
    if (id == kBOXD) {
        // Every record the count names must lie in the block.
        const int count = RoomBlockPayload(block, kBoxCountBytes)[0];
        if (kBlockHeaderSize + kBoxCountBytes + kBoxRecordBytes * static_cast<uint32_t>(count) > size)
            DRISKERROR("Box set %d: %d boxes in %d bytes", n, count, static_cast<int>(size));
    }
    const auto offset = static_cast<size_t>(block - room);
    AllocateGlob(kGlobBoxes, glob, static_cast<int32_t>(size));
    // The allocation may have moved or purged the room: both are fetched
    // again and held in place for the copy.
    StickGlobPair(kGlobBoxes, glob, kGlobRoom, CurrentRoom());
    room = GetGlobAddr(kGlobRoom, CurrentRoom());
    std::memcpy(GetGlobAddr(kGlobBoxes, glob), room + offset, size);
    UnstickGlobPair(kGlobBoxes, glob, kGlobRoom, CurrentRoom());
    return true;
}

}  // namespace

bool IsBoxGlobConsistent(int glob, const uint8_t* bytes, int64_t size) {
    if (size < kBlockHeaderSize) return false;
    const uint32_t blockSize = BlockSize(bytes);
    if (blockSize < kBlockHeaderSize || blockSize > size) return false;
    if (glob != kBoxDataGlob) return true;
    if (blockSize < kBlockHeaderSize + kBoxCountBytes) return false;
    const uint32_t count = bytes[kBlockHeaderSize];
    return kBlockHeaderSize + kBoxCountBytes + kBoxRecordBytes * count <= blockSize;
}

void LoadBoxSet(int n) {
    if (!CopyBoxBlock(kBOXD, kBoxDataGlob, n)) DRISKERROR("Can't find boxes for set %d\n", n);
    if (!CopyBoxBlock(kBOXM, kBoxMatrixGlob, n)) DRISKERROR("Can't find boxes for set %d\n", n);
}

void LoadRoomBoxSet() {
    CopyBoxBlock(kBOXD, kBoxDataGlob, 1);
    CopyBoxBlock(kBOXM, kBoxMatrixGlob, 1);
}

void FreeBoxSet() {
    NukeGlob(kGlobBoxes, kBoxMatrixGlob);
    NukeGlob(kGlobBoxes, kBoxDataGlob);
}

int GetBoxCount() {
    const uint8_t* boxd = BoxData();
    return boxd ? CountOf(boxd) : 0;
}

int PointInBox(int box, int32_t x, int32_t y) {
    uint8_t* boxd = BoxData();
    if (box == 0 || !boxd || CountOf(boxd) == 0) return 0;
    return PointInCorners(CornersOf(BoxRecord(boxd, box)), x, y) ? 1 : 0;
}

int FindBoxAtPoint(int32_t x, int32_t y) {
    const int count = GetBoxCount();
    for (int box = 1; box < count; ++box)
        if (PointInBox(box, x, y)) return box;
    return -1;
}

int GetBoxMask(int box) {
    uint8_t* boxd = BoxData();
    return boxd ? BoxRecord(boxd, box)[kBoxMaskOffset] : 0;
}

int GetBoxFlags(int box) {
    uint8_t* boxd = BoxData();
    return boxd ? BoxRecord(boxd, box)[kBoxFlagsOffset] : 0;
}

int GetBoxScale(int box) {
    uint8_t* boxd = BoxData();
    return boxd ? ReadLE16(BoxRecord(boxd, box) + kBoxScaleOffset) : kNoBoxScale;
}

void SetBoxFlags(int box, int flags) {
    // Without a box set there is no flags byte to replace.
    if (uint8_t* boxd = BoxData()) BoxRecord(boxd, box)[kBoxFlagsOffset] = static_cast<uint8_t>(flags);
}

int GetNextBox(int from, int to) {
    uint8_t* boxd = BoxData();
    if (!boxd || CountOf(boxd) == 0) return 0;
    CheckRange("illegal box %d", from, 0, CountOf(boxd) - 1);
    CheckRange("illegal box %d", to, 0, CountOf(boxd) - 1);
    if (from == to) return to;
    const uint8_t* boxm = GetGlobAddr(kGlobBoxes, kBoxMatrixGlob);
    if (!boxm) return 0;
    // The matrix is read only inside its block: a row that runs past the
    // end answers 0.
    const uint8_t* m = boxm + kBlockHeaderSize;
    const size_t size = BlockSize(boxm) - kBlockHeaderSize;
    size_t at = size > 0 && m[0] == kMatrixEnd ? 1 : 0;
    for (int row = 0; row < from; ++row) {
        while (at < size && m[at] != kMatrixEnd) at += kRouteBytes;
        if (at >= size) return 0;
        ++at;
    }
    int next = 0;
    for (; at < size && m[at] != kMatrixEnd; at += kRouteBytes) {
        if (size - at < kRouteBytes) return 0;
        if (m[at] <= to && to <= m[at + 1]) next = m[at + 2];
    }
    return next;
}

BoxCorners LoadBoxCorners(int box) {
    uint8_t* boxd = BoxData();
    return boxd ? CornersOf(BoxRecord(boxd, box)) : kScreenBox;
}

BoxPoint ClosestPointOnSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
    // Integer arithmetic with divisions truncating toward zero. Script
    // points take the whole 32-bit range, whose products run past 64 bits:
    // they are formed in 128.
    using Wide = __int128;
    const Wide dx = Wide{x2} - x1;
    const Wide dy = Wide{y2} - y1;
    Wide x = 0, y = 0;
    // A segment of no length is its one point (the vertical rule below
    // would answer the caller's y, off the segment).
    if (dx == 0 && dy == 0) return {x1, y1};
    if (dx == 0) {
        x = x1;
        y = py;
    } else if (dy == 0) {
        x = px;
        y = y1;
    } else if ((dx < 0 ? -dx : dx) <= (dy < 0 ? -dy : dy)) {
        const Wide b = dx * y1 / dy;
        y = ((dy * py / dx) - x1 + b + px) * dx * dy / (dx * dx + dy * dy);
        x = y * dx / dy - b + x1;
    } else {
        const Wide b = dy * x1 / dx;
        x = ((dx * px / dy) - y1 + b + py) * dy * dx / (dy * dy + dx * dx);
        y = x * dy / dx - b + y1;
    }
    // Held to the segment's ends along its longer axis.
    const bool alongX = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
    const Wide d = alongX ? dx : dy;
    const Wide v = alongX ? x : y;
    const Wide v1 = alongX ? x1 : y1;
    const Wide v2 = alongX ? x2 : y2;
    if (d < 0) {
        if (v > v1) return {x1, y1};
        if (v < v2) return {x2, y2};
    } else if (d > 0) {
        if (v < v1) return {x1, y1};
        if (v > v2) return {x2, y2};
    }
    // Inside the ends the point lies on the segment, within the 32-bit
    // range: along a vertical or horizontal one, the other axis is the
    // caller's.
    return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

BoxPoint ClosestPointInBox(int box, int32_t px, int32_t py, int* distance) {
    return ClosestPointInCorners(LoadBoxCorners(box), px, py, distance);
}

bool BoxNearPoint(int box, int32_t x, int32_t y, int reach) {
    return CornersNearPoint(LoadBoxCorners(box), x, y, reach);
}

int AdjustXYToBoxes(int actor, int32_t* x, int32_t* y) {
    if (actor == 0 || ActorIgnoresBoxes(actor)) return 0;
    uint8_t* boxd = BoxData();
    if (!boxd || CountOf(boxd) == 0) return 0;
    const int count = CountOf(boxd);
    for (int reach = kFirstReach;; reach = reach == kFirstReach ? kSecondReach : 0) {
        // With every box closed to the actor the point stays, in box 0.
        BoxPoint best{*x, *y};
        int bestDistance = kFarDistance;
        int bestBox = 0;
        for (int box = count - 1; box >= 1; --box) {
            const uint8_t* record = BoxRecord(boxd, box);
            if (ExcludedFor(actor, record[kBoxFlagsOffset])) continue;
            const BoxCorners corners = CornersOf(record);
            if (!CornersNearPoint(corners, *x, *y, reach)) continue;
            if (PointInCorners(corners, *x, *y)) return box;
            // Such a box is never nearer than the best so far.
            if (CornersFarFromPoint(corners, *x, *y)) continue;
            int d = 0;
            const BoxPoint p = ClosestPointInCorners(corners, *x, *y, &d);
            if (d < bestDistance) {
                best = p;
                bestDistance = d;
                bestBox = box;
                if (d == 0) break;
            }
        }
        if (reach == 0 || bestDistance <= reach * reach) {
            *x = best.x;
            *y = best.y;
            return bestBox;
        }
    }
}

void SetBoxPathStub() {
    DRISKERROR("set-box-path not implemented in this version");
}
