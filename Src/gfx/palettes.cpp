#include "gfx/palettes.h"

#include <algorithm>
#include <cstring>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/wiz_image.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "system/tracked_memory.h"

namespace {

constexpr uint32_t kPALS = MakeId("PALS");

// A palette in the store: its colours, then its map.
constexpr int kPaletteBytes = kPaletteRgbBytes + kPaletteColours;
constexpr int kUnscaledPalette = 0;
constexpr int kCleanDirtyLow = 1000;
constexpr int kCleanDirtyHigh = -1;
// A colour whose components are all at least this is the system's static
// white and is not taken from a loaded palette, except at kAlwaysTakenIndex.
constexpr int kStaticWhiteLevel = 252;
constexpr int kAlwaysTakenIndex = 15;
// Map entries that stay the identity when a whole palette is loaded, and the
// range that remap tables map onto itself.
constexpr int kFirstRemappedColour = 10;
constexpr int kLastRemappedColour = 245;

struct PaletteState {
    uint8_t* store = nullptr;  // palettes 0..stored - 1
    int stored = 0;
    int count = 0;  // highest script palette number
    uint32_t stamp = 1;
    int dirtyLow = kCleanDirtyLow;
    int dirtyHigh = kCleanDirtyHigh;
    int lastLoadedCount = 0;
    // The hand-over that waits for the display's next copy: the colours as
    // they stood when the frame handed them over, and their range (clean as
    // the changed range is clean).
    uint8_t handOver[kPaletteRgbBytes] = {};
    int handOverLow = kCleanDirtyLow;
    int handOverHigh = kCleanDirtyHigh;
};

PaletteState g_pal;

// Before the store is allocated there is no palette: both answer null.
uint8_t* Colours(int p) {
    if (!g_pal.store) return nullptr;
    return g_pal.store + static_cast<size_t>(p) * kPaletteBytes;
}
uint8_t* Map(int p) {
    uint8_t* colours = Colours(p);
    return colours ? colours + kPaletteRgbBytes : nullptr;
}

void WidenDirtyRange(int low, int high) {
    g_pal.dirtyLow = std::min(g_pal.dirtyLow, low);
    g_pal.dirtyHigh = std::max(g_pal.dirtyHigh, high);
}

void SetColour(uint8_t* colours, int index, int r, int g, int b) {
    colours[3 * index] = static_cast<uint8_t>(r);
    colours[3 * index + 1] = static_cast<uint8_t>(g);
    colours[3 * index + 2] = static_cast<uint8_t>(b);
}

void SetIdentityMap(uint8_t* map) {
    for (int i = 0; i < kPaletteColours; ++i) map[i] = static_cast<uint8_t>(i);
}

// Squared RGB distance of a colour to (r, g, b); 64 bits, as scripts may ask
// for components far outside 0..255.
int64_t SquaredDistance(const uint8_t* colour, int64_t r, int64_t g, int64_t b) {
    const int64_t dr = colour[0] - r;
    const int64_t dg = colour[1] - g;
    const int64_t db = colour[2] - b;
    return dr * dr + dg * dg + db * db;
}

void CheckPalette(int p) {
    CheckRange("Invalid palette %d", p, 1, g_pal.count);
}
void CheckSlot(int s) {
    CheckRange("Invalid palette slot %d", s, 0, kPaletteColours - 1);
}

// Byte slot x 3 + component % 3 of a palette's colours (the remainder takes
// the component's sign); 0 for a byte outside them.
int Component(const uint8_t* colours, int slot, int component) {
    const int byte = 3 * slot + component % 3;
    return byte >= 0 && byte < kPaletteRgbBytes ? colours[byte] : 0;
}

// The "PALS" of a room's glob; fatal when the room has none.
uint8_t* RoomPals(int room) {
    uint8_t* roomBlock = room > 0 ? GetGlobAddr(kGlobRoom, room) : nullptr;
    uint8_t* pals = roomBlock ? FindBlockHook(kPALS, roomBlock) : nullptr;
    if (!pals) DRISKERROR("Can't find palette in room %d", room);
    return pals;
}

// Entry n of the "WRAP" of a "PALS", or nullptr when there is none. The
// finder refuses an entry that does not lie wholly inside the "WRAP".
uint8_t* PalsEntry(uint8_t* pals, int n) {
    if (n < 0 || n >= countWrappedBlocks(pals)) return nullptr;
    return findWrappedBlock(pals, n);
}

int EntryColourCount(const uint8_t* entry) {
    return static_cast<int>((BlockSize(entry) - kBlockHeaderSize) / 3);
}

}  // namespace

void AllocatePalettes(int count) {
    ResetPalettes();
    g_pal.count = Build().hasScriptPalettes ? std::max(count, 0) : 0;
    // Palettes 0 and 1 always exist.
    g_pal.stored = std::max(g_pal.count, kCurrentPalette) + 1;
    g_pal.store =
        static_cast<uint8_t*>(PM_calloc(static_cast<size_t>(g_pal.stored), kPaletteBytes, "Palettes"));
    if (!g_pal.store) DRISKERROR("Out of memory for %d palettes", g_pal.stored);
}

int PaletteCount() {
    return g_pal.count;
}

uint8_t* GetCurrentPalette() {
    return Colours(kCurrentPalette);
}

uint8_t* GetCurrentPaletteMap() {
    return Map(kCurrentPalette);
}

uint32_t GetPaletteStamp() {
    return g_pal.stamp;
}

int PaletteDirtyLow() {
    return g_pal.dirtyLow;
}

int PaletteDirtyHigh() {
    return g_pal.dirtyHigh;
}

int LastLoadedColorCount() {
    return g_pal.lastLoadedCount;
}

void SetPaletteColors(const uint8_t* rgb, int count) {
    uint8_t* colours = Colours(kCurrentPalette);
    uint8_t* map = Map(kCurrentPalette);
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = rgb + 3 * i;
        if (i != kAlwaysTakenIndex && c[0] >= kStaticWhiteLevel && c[1] >= kStaticWhiteLevel &&
            c[2] >= kStaticWhiteLevel)
            continue;
        SetColour(colours, i, c[0], c[1], c[2]);
        map[i] = static_cast<uint8_t>(i);
    }
    std::memcpy(Colours(kUnscaledPalette), colours, kPaletteRgbBytes);
    WidenDirtyRange(0, count - 1);
    ++g_pal.stamp;
    for (int i = 0; i < kPaletteColours; ++i)
        if (i < kFirstRemappedColour || i > kLastRemappedColour) map[i] = static_cast<uint8_t>(i);
}

void SetPaletteFromRoom(int n, int room) {
    SetPaletteFromPals(n, RoomPals(room));
}

void SetPaletteFromPals(int n, uint8_t* pals) {
    if (!pals) pals = RoomPals(CurrentRoom());
    const uint8_t* entry = PalsEntry(pals, n);
    if (!entry) DRISKERROR("Invalid Palette %d\n", n);
    const int count = EntryColourCount(entry);
    g_pal.lastLoadedCount = count;
    CheckRange("Too many colors (%d) in Palette", count, 0, kPaletteColours);
    SetPaletteColors(entry + kBlockHeaderSize, count);
}

void MarkPaletteChanged() {
    WidenDirtyRange(0, g_pal.lastLoadedCount - 1);
    ++g_pal.stamp;
}

void MarkWholePaletteChanged() {
    WidenDirtyRange(0, kPaletteColours - 1);
    ++g_pal.stamp;
}

void SetPaletteColor(int index, int r, int g, int b) {
    if (index < 0 || index >= kPaletteColours) return;
    SetColour(Colours(kCurrentPalette), index, r, g, b);
    Map(kCurrentPalette)[index] = static_cast<uint8_t>(index);
    WidenDirtyRange(index, index);
    ++g_pal.stamp;
}

void CopyPaletteColor(int dst, int src) {
    if (dst < 0 || dst >= kPaletteColours || src < 0 || src >= kPaletteColours) return;
    uint8_t* colours = Colours(kCurrentPalette);
    std::memmove(colours + 3 * dst, colours + 3 * src, 3);
    Map(kCurrentPalette)[dst] = static_cast<uint8_t>(dst);
    WidenDirtyRange(dst, dst);
    ++g_pal.stamp;
}

void ScalePaletteRange(int from, int to, int r, int g, int b) {
    from = std::max(from, 0);
    to = std::min(to, kPaletteColours - 1);
    if (from > to) return;
    const uint8_t* unscaled = Colours(kUnscaledPalette);
    uint8_t* colours = Colours(kCurrentPalette);
    const int64_t factors[3] = {r, g, b};
    for (int i = from; i <= to; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int64_t scaled = int64_t{unscaled[3 * i + c]} * factors[c] / 255;
            colours[3 * i + c] = static_cast<uint8_t>(std::min<int64_t>(scaled, 255));
        }
        Map(kCurrentPalette)[i] = static_cast<uint8_t>(i);
        ++g_pal.stamp;
    }
    WidenDirtyRange(from, to);
}

void UpdatePalette() {
    if (g_pal.dirtyHigh == kCleanDirtyHigh) return;
    // The whole palette goes over. The display pulls it when it next copies
    // to the window; the colours are kept as they are now, so that a change
    // made before that copy waits for the next hand-over, as the frame orders
    // it.
    g_pal.handOverLow = 0;
    g_pal.handOverHigh = kPaletteColours - 1;
    std::memcpy(g_pal.handOver, Colours(kCurrentPalette), kPaletteRgbBytes);
    g_pal.dirtyLow = kCleanDirtyLow;
    g_pal.dirtyHigh = kCleanDirtyHigh;
}

bool TakePaletteHandOver(const uint8_t** colours, int* first, int* last) {
    if (g_pal.handOverHigh == kCleanDirtyHigh) return false;
    *colours = g_pal.handOver;
    *first = g_pal.handOverLow;
    *last = g_pal.handOverHigh;
    g_pal.handOverLow = kCleanDirtyLow;
    g_pal.handOverHigh = kCleanDirtyHigh;
    return true;
}

int GetCurrentPaletteComponent(int slot, int component) {
    CheckSlot(slot);
    return Component(Colours(kCurrentPalette), slot, component);
}

void BuildRemapTable(uint8_t* map, const uint8_t* current, const uint8_t* image) {
    for (int i = kFirstRemappedColour; i <= kLastRemappedColour; ++i) {
        int best = kFirstRemappedColour;
        int64_t bestDistance = INT64_MAX;
        const uint8_t* c = image + 3 * i;
        for (int j = kFirstRemappedColour; j <= kLastRemappedColour; ++j) {
            const int64_t distance = SquaredDistance(current + 3 * j, c[0], c[1], c[2]);
            if (distance <= bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        map[i] = static_cast<uint8_t>(best);
    }
}

int FindClosestPaletteSlot(int p, int r, int g, int b, int from, int to) {
    CheckPalette(p);
    if (from > to) return from;
    CheckSlot(from);
    CheckSlot(to);
    const uint8_t* colours = Colours(p);
    int best = from;
    int64_t bestDistance = INT64_MAX;
    for (int s = from; s <= to; ++s) {
        const int64_t distance = SquaredDistance(colours + 3 * s, r, g, b);
        if (distance == 0) return s;
        if (distance < bestDistance) {
            best = s;
            bestDistance = distance;
        }
    }
    return best;
}

int GetPaletteSlotMap(int p, int s) {
    CheckPalette(p);
    CheckSlot(s);
    return Map(p)[s];
}

void SetPaletteSlotColor(int p, int s, int r, int g, int b) {
    CheckPalette(p);
    CheckSlot(s);
    SetColour(Colours(p), s, r, g, b);
    Map(p)[s] = static_cast<uint8_t>(s);
}

void SetPaletteSlotFromCurrent(int p, int s, int k) {
    CheckPalette(p);
    CheckSlot(s);
    CheckSlot(k);
    std::memmove(Colours(p) + 3 * s, Colours(kCurrentPalette) + 3 * k, 3);
    Map(p)[s] = static_cast<uint8_t>(k);
}

void SaveCurrentPalette(int p) {
    CheckPalette(p);
    if (p != kCurrentPalette) std::memcpy(Colours(p), Colours(kCurrentPalette), kPaletteBytes);
}

void CopyPalette(int dst, int src) {
    CheckPalette(dst);
    CheckPalette(src);
    if (dst != src) std::memcpy(Colours(dst), Colours(src), kPaletteBytes);
}

void SetPaletteSlotsFromRoom(int p, int room, int n) {
    CheckPalette(p);
    const uint8_t* entry = PalsEntry(RoomPals(room), n);
    if (!entry) DRISKERROR("Room %d palette %d doesn't exist", room, n);
    // An entry holds at most a whole palette's worth; the rest is not read.
    const int count = std::clamp(EntryColourCount(entry), 0, kPaletteColours);
    std::memcpy(Colours(p), entry + kBlockHeaderSize, static_cast<size_t>(3 * count));
    SetIdentityMap(Map(p));
}

void SetPaletteSlotsFromWiz(int p, int image, int state) {
    CheckPalette(p);
    // The image layer checks the block against the glob and its size.
    const uint8_t* rgbs = GetWizPalette(kGlobImages, image, state);
    if (rgbs) SetPaletteSlotsFromRGB(p, rgbs + kBlockHeaderSize);
}

void SetPaletteSlotsFromRGB(int p, const uint8_t* rgb) {
    CheckPalette(p);
    std::memcpy(Colours(p), rgb, kPaletteRgbBytes);
    SetIdentityMap(Map(p));
}

uint8_t* GetPaletteMap(int p) {
    CheckPalette(p);
    return Map(p);
}

int GetPaletteSlotComponent(int p, int s, int component) {
    CheckPalette(p);
    CheckSlot(s);
    return Component(Colours(p), s, component);
}

void ResetPalettes() {
    if (g_pal.store) PM_free(g_pal.store);
    g_pal = PaletteState{};
}

int32_t PaletteStoreRegionBytes() {
    return g_pal.store != nullptr ? g_pal.stored * kPaletteBytes : 0;
}

void SavePaletteStore(uint8_t* region) {
    if (g_pal.store != nullptr)
        std::memcpy(region, g_pal.store, static_cast<size_t>(PaletteStoreRegionBytes()));
}

void LoadPaletteStore(const uint8_t* region) {
    if (g_pal.store == nullptr) return;
    std::memcpy(g_pal.store, region, static_cast<size_t>(PaletteStoreRegionBytes()));
    ++g_pal.stamp;
}

int MapColor(int colour) {
    return colour;
}
