/*
 * Saves and restores the engine's state as 81 regions laid back to back in one image, each region
 * described by a row of kRegions that gives its size and its save, check and load functions.
 * Offsets come from summing region sizes, and table regions ask their owner for a size, so the
 * layout is worked out once per save or load and passed down. A load first runs every check plus
 * one cross-region check, and only when all pass calls every loader in region order. The checks of
 * regions 76..78 fill g_spriteStaging, the load of region 78 commits it, and every exit path
 * clears it.
 */
#include "engine/save_state.h"

#include <array>
#include <cstring>

#include "core/error_report.h"
#include "devices/cursors.h"
#include "devices/input.h"
#include "gfx/charset.h"
#include "gfx/palettes.h"
#include "gfx/polygons.h"
#include "gfx/print_slots.h"
#include "gfx/room_redraw.h"
#include "gfx/sprite_save.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/room.h"
#include "world/actors.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"
#include "world/talkie_slots.h"

namespace {

// One region: a fixed size or a table's, its writer, an optional checker
// (nullptr: no field of it indexes or bounds anything) and its reader.
struct StateRegion {
    // A negative value sends StateRegionBytes to tableBytes, which is nullptr for every fixed-size
    // row.
    int32_t fixedBytes;  // -1: a table, sized by tableBytes
    int32_t (*tableBytes)();
    void (*save)(uint8_t* region);
    // A nullptr check is skipped by CheckRegions, so the region's bytes reach its loader
    // unexamined.
    bool (*check)(const uint8_t* region, std::string& problem);
    void (*load)(const uint8_t* region);
};

// Reserved regions: the room aliases (21), reserved words and bytes, and the
// identity colour table (75).
constexpr int kHeldRegions[] = {21, 33, 50, 53, 54, 55, 69, 70, 71, 72, 74, 75};
// Parallel to kHeldRegions, so both arrays must keep the same length and order; the sizes total
// 1029 bytes, the size of g_heldBytes.
constexpr int32_t kHeldRegionBytes[] = {508, 4, 4, 4, 1, 1, 1, 4, 4, 4, 238, 256};
constexpr int kNumHeldRegions = sizeof kHeldRegions / sizeof kHeldRegions[0];
constexpr int kIdentityTableRegion = 75;

// Start of the index-th held region in g_heldBytes, the sum of the sizes before it; e.g. index 3
// (region 53) starts at 508 + 4 + 4 = 516.
constexpr int32_t HeldOffset(int index) {
    int32_t offset = 0;
    for (int i = 0; i < index; ++i) offset += kHeldRegionBytes[i];
    return offset;
}

// Position of region n in kHeldRegions, or -1 when n is not held; Held<N> turns -1 into a compile
// error.
constexpr int HeldIndex(int n) {
    for (int i = 0; i < kNumHeldRegions; ++i)
        if (kHeldRegions[i] == n) return i;
    return -1;
}

// Backing store for all held regions, HeldOffset(12) = 1029 bytes; save copies out of it and load
// copies into it.
uint8_t g_heldBytes[HeldOffset(kNumHeldRegions)];

// The staged sprite tables, read by the checks of regions 76..78 and
// committed together.
SpriteSaveStaging g_spriteStaging;

// How the load of region 63 leaves the screens' buffers (the load's caller
// says).
ScreenFill g_loadScreenFill = ScreenFill::kFilled;

// A held region is copied raw both ways with no check, so any byte pattern loads.
template <int N>
constexpr StateRegion Held() {
    constexpr int i = HeldIndex(N);
    static_assert(i >= 0);
    return {kHeldRegionBytes[i], nullptr,
            [](uint8_t* r) { std::memcpy(r, g_heldBytes + HeldOffset(i), kHeldRegionBytes[i]); }, nullptr,
            [](const uint8_t* r) { std::memcpy(g_heldBytes + HeldOffset(i), r, kHeldRegionBytes[i]); }};
}

// Scheduler regions take their size and all three functions from the scheduler's K-th saved part.
template <int K>
constexpr StateRegion Sched() {
    return {kSchedulerRegionBytes[K], nullptr, [](uint8_t* r) { SaveSchedulerRegion(K, r); },
            [](const uint8_t* r, std::string& p) { return CheckSchedulerRegion(K, r, p); },
            [](const uint8_t* r) { LoadSchedulerRegion(K, r); }};
}

template <int K>
constexpr StateRegion Talk() {
    return {kTalkRegionBytes[K], nullptr, [](uint8_t* r) { SaveTalkRegion(K, r); },
            [](const uint8_t* r, std::string& p) { return CheckTalkRegion(K, r, p); },
            [](const uint8_t* r) { LoadTalkRegion(K, r); }};
}

// Each of the four actor clip edges is a fixed 4-byte region with no check.
template <int K>
constexpr StateRegion ClipEdge() {
    return {4, nullptr, [](uint8_t* r) { SaveActorClipEdge(K, r); }, nullptr,
            [](const uint8_t* r) { LoadActorClipEdge(K, r); }};
}

// Each object list is a table region whose size is looked up for list K whenever offsets are
// computed.
template <int K>
constexpr StateRegion ObjectList() {
    return {-1, [] { return ObjectListRegionBytes(K); }, [](uint8_t* r) { SaveObjectList(K, r); }, nullptr,
            [](const uint8_t* r) { LoadObjectList(K, r); }};
}

template <int K>
constexpr StateRegion LocalScripts() {
    return {-1, LocalScriptsRegionBytes, [](uint8_t* r) { SaveLocalScripts(K, r); }, nullptr,
            [](const uint8_t* r) { LoadLocalScripts(K, r); }};
}

template <int K>
constexpr StateRegion Fade() {
    return {1, nullptr, [](uint8_t* r) { SaveFadeByte(K, r); },
            [](const uint8_t* r, std::string& p) { return CheckFadeByte(K, r, p); },
            [](const uint8_t* r) { LoadFadeByte(K, r); }};
}

// Camera position: regions 29..32 are the four words of one record, loaded
// whole from region 29 (the four lie back to back); region 32 holds the last
// visible strip.
template <int K>
constexpr StateRegion CameraWord() {
    // Every save builds the whole camera record and keeps only its K-th 4-byte word, e.g. K = 2
    // copies record bytes 8..11. Only K = 3 is checked. Only K = 0 loads: LoadCameraPosition reads
    // the whole record starting at region 29, which works because regions 29..32 sit back to back.
    // The other three loads do nothing.
    return {4, nullptr,
            [](uint8_t* r) {
                uint8_t record[kCameraPositionRegionBytes];
                SaveCameraPosition(record);
                std::memcpy(r, record + 4 * K, 4);
            },
            K == 3 ? CheckLastVisibleStrip : nullptr, K == 0 ? LoadCameraPosition : [](const uint8_t*) {}};
}

// Row n-1 is region n, and the row order is the image layout: moving, adding or resizing a row
// shifts every later offset, and images written before the change would then be misread.
const StateRegion kRegions[kNumStateRegions] = {
    /* 1 */ {kRoomRecordBytes, nullptr, SaveRoomRecord, CheckRoomRecord, LoadRoomRecord},
    /* 2 */ {-1, ObjectTableRegionBytes, SaveObjectTable, CheckObjectTable, LoadObjectTable},
    /* 3 */ Sched<kSavedSlots>(),
    /* 4 */ {kPolygonsRegionBytes, nullptr, SavePolygons, CheckPolygons, LoadPolygons},
    /* 5 */ ClipEdge<0>(),
    /* 6 */ ClipEdge<1>(),
    /* 7 */ ClipEdge<2>(),
    /* 8 */ ClipEdge<3>(),
    /* 9 */ {kActorRecordsRegionBytes, nullptr, SaveActorRecords, CheckActorRecords, LoadActorRecords},
    /* 10 */ {-1, ArrayOwnerRegionBytes, SaveArrayOwners, nullptr, LoadArrayOwners},
    /* 11 */ LocalScripts<0>(),
    /* 12 */ LocalScripts<1>(),
    /* 13 */ ObjectList<0>(),
    /* 14 */ ObjectList<1>(),
    /* 15 */ ObjectList<2>(),
    /* 16 */ ObjectList<3>(),
    /* 17 */ {-1, GlobalVariablesRegionBytes, SaveGlobalVariables, nullptr, LoadGlobalVariables},
    /* 18 */ {-1, RoomLocalVariablesRegionBytes, SaveRoomLocalVariables, nullptr, LoadRoomLocalVariables},
    /* 19 */ Sched<kSavedLocals>(),
    /* 20 */ {kNewNameRegionBytes, nullptr, SaveNewNameObjects, nullptr, LoadNewNameObjects},
    /* 21 */ Held<21>(),
    /* 22 */ {kValueStackRegionBytes, nullptr, SaveValueStack, nullptr, LoadValueStack},
    /* 23 */ {4, nullptr, SaveValueStackDepth, CheckValueStackDepth, LoadValueStackDepth},
    /* 24 */ {kTextColourMapRegionBytes, nullptr, SaveTextColourMap, nullptr, LoadTextColourMap},
    /* 25 */
    {-1, [] { return int32_t{CharsetColorArrayRegionBytes()}; }, SaveCharsetColorArray, nullptr,
     LoadCharsetColorArray},
    /* 26 */ {kTalkieSlotsRegionBytes, nullptr, SaveTalkieSlots, nullptr, LoadTalkieSlots},
    /* 27 */ Sched<kSavedWalkSlot>(),
    /* 28 */ Sched<kSavedRunningSlot>(),
    /* 29 */ CameraWord<0>(),
    /* 30 */ CameraWord<1>(),
    /* 31 */ CameraWord<2>(),
    /* 32 */ CameraWord<3>(),
    /* 33 */ Held<33>(),
    /* 34 */ {kCameraFollowRegionBytes, nullptr, SaveCameraFollow, CheckCameraFollow, LoadCameraFollow},
    /* 35 */ {1, nullptr, SaveWalkToFacing, nullptr, LoadWalkToFacing},
    /* 36 */ Talk<0>(),
    /* 37 */ Talk<1>(),
    /* 38 */ Talk<2>(),
    /* 39 */ Talk<3>(),
    /* 40 */ Talk<4>(),
    /* 41 */ Talk<5>(),
    /* 42 */ Talk<6>(),
    /* 43 */ Talk<7>(),
    /* 44 */ Sched<kSavedSentenceTop>(),
    /* 45 */ Sched<kSavedSentences>(),
    /* 46 */ Sched<kSavedCutsceneDepth>(),
    /* 47 */ Sched<kSavedCutscenes>(),
    /* 48 */ Sched<kSavedNested>(),
    /* 49 */ Sched<kSavedNestedDepth>(),
    /* 50 */ Held<50>(),
    /* 51 */ {kUserInputRegionBytes, nullptr, SaveUserInputLevel, nullptr, LoadUserInputLevel},
    /* 52 */ {kCursorShowCountRegionBytes, nullptr, SaveCursorShowCount, nullptr, LoadCursorShowCount},
    /* 53 */ Held<53>(),
    /* 54 */ Held<54>(),
    /* 55 */ Held<55>(),
    /* 56 */ {1, nullptr, SaveRoomJustShown, nullptr, LoadRoomJustShown},
    /* 57 */ Fade<0>(),
    /* 58 */ Fade<1>(),
    /* 59 */ Fade<2>(),
    /* 60 */
    {1, nullptr, [](uint8_t* r) { r[0] = IsRedrawMarked() ? 1 : 0; }, nullptr,
     [](const uint8_t* r) { SetRedrawMarked(r[0] != 0); }},
    /* 61 */ {kStripMasksRegionBytes, nullptr, SaveStripActorMasks, nullptr, LoadStripActorMasks},
    /* 62 */ {1, nullptr, SaveTransparentColour, nullptr, LoadTransparentColour},
    /* 63 */
    {kScreensRegionBytes, nullptr, SaveVirtualScreens, CheckVirtualScreens,
     [](const uint8_t* r) { LoadVirtualScreens(r, g_loadScreenFill); }},
    /* 64 */ {kPrintSlotsRegionBytes, nullptr, SavePrintSlots, CheckPrintSlots, LoadPrintSlots},
    /* 65 */ {4, nullptr, SaveEgoPlaced, nullptr, LoadEgoPlaced},
    /* 66 */ {kZPlaneOffsetsRegionBytes, nullptr, SaveZPlaneOffsets, CheckZPlaneOffsets, LoadZPlaneOffsets},
    /* 67 */ {4, nullptr, SaveZPlaneCount, CheckZPlaneCount, LoadZPlaneCount},
    /* 68 */ Fade<3>(),
    /* 69 */ Held<69>(),
    /* 70 */ Held<70>(),
    /* 71 */ Held<71>(),
    /* 72 */ Held<72>(),
    /* 73 */ {kTalkContinueRegionBytes, nullptr, SaveTalkContinueFlag, nullptr, LoadTalkContinueFlag},
    /* 74 */ Held<74>(),
    /* 75 */ Held<75>(),
    /* 76 */
    {-1, SpriteTableRegionBytes, SaveSpriteTable,
     [](const uint8_t* r, std::string& p) { return ReadSpriteTable(r, g_spriteStaging, p); },
     [](const uint8_t*) {}},
    /* 77 */
    {-1, SpriteGroupRegionBytes, SaveSpriteGroups,
     [](const uint8_t* r, std::string& p) { return ReadSpriteGroups(r, g_spriteStaging, p); },
     [](const uint8_t*) {}},
    // The three sprite tables take effect together, once all are read.
    /* 78 */
    {-1, ImageListRegionBytes, SaveImageLists,
     [](const uint8_t* r, std::string& p) { return ReadImageLists(r, g_spriteStaging, p); },
     [](const uint8_t*) { CommitSpriteStaging(g_spriteStaging); }},
    /* 79 */ {-1, PaletteStoreRegionBytes, SavePaletteStore, nullptr, LoadPaletteStore},
    /* 80 */ Sched<kSavedDeferred>(),
    /* 81 */ Sched<kSavedDeferredCount>(),
};

const StateRegion& Region(int n) {
    // n is range-checked against 1..kNumStateRegions before row n-1 is indexed.
    CheckRange("State region %d", n, 1, kNumStateRegions);
    return kRegions[n - 1];
}

// Offsets of regions 1..81 and, at 82, the image's size; a table region's
// size is looked up in the tracked allocator, so they are worked out once
// per save or load.
using RegionOffsets = StateImageLayout;
RegionOffsets ComputeRegionOffsets() {
    RegionOffsets offsets{};
    // offsets[1] stays 0 from the value-initialisation, and each region starts where the previous
    // one ends; e.g. region 2 starts at kRoomRecordBytes. offsets[0] is never used.
    for (int n = 1; n <= kNumStateRegions; ++n) offsets[n + 1] = offsets[n] + StateRegionBytes(n);
    return offsets;
}

// Phase one: every region checked in order; the first failure is named.
std::string CheckRegions(const uint8_t* image, size_t bytes, const RegionOffsets& offsets) {
    // The exact image size is required, because every offset assumes the current table sizes.
    const int32_t total = offsets[kNumStateRegions + 1];
    if (static_cast<int64_t>(bytes) != total)
        return "VARS size " + std::to_string(bytes) + " is not " + std::to_string(total);
    // Staging starts empty so the checks of regions 76..78 build it from this image alone.
    g_spriteStaging = SpriteSaveStaging{};
    for (int n = 1; n <= kNumStateRegions; ++n) {
        const StateRegion& r = Region(n);
        std::string problem;
        if (r.check != nullptr && !r.check(image + offsets[n], problem))
            return "VARS region " + std::to_string(n) + ": " + problem;
    }
    // Across regions: after a load each row of the room that held a
    // flobject is filled again from its object's room (region 15), which
    // must be able to fill it.
    std::string problem;
    // Reads three regions that have not been loaded yet: the object table (region 2), the
    // local-object count taken from the room record (region 1), and object list 2 (region 15).
    if (!CheckSavedFlObjects(image + offsets[2], SavedLocalObjectCount(image + offsets[1]),
                             image + offsets[15], problem))
        return "VARS region 2: " + problem;
    return {};
}

// Writes (save) or reads (load, once every region passed its check) region n
// at its place in the image.
void SaveRegion(int n, uint8_t* image, const RegionOffsets& offsets) {
    // The save writes in place at the region's offset, so the image must already span
    // offsets[kNumStateRegions + 1] bytes.
    Region(n).save(image + offsets[n]);
}
void LoadRegion(int n, const uint8_t* image, const RegionOffsets& offsets) {
    // Called only after CheckRegions passed for the same image and offsets.
    Region(n).load(image + offsets[n]);
}

}  // namespace

// For a table region, the size is whatever tableBytes reports now, which can differ from when an
// image was made.
int32_t StateRegionBytes(int n) {
    const StateRegion& r = Region(n);
    return r.fixedBytes >= 0 ? r.fixedBytes : r.tableBytes();
}

bool IsTableRegion(int n) {
    return Region(n).fixedBytes < 0;
}

// Sums the sizes of every earlier region on each call, calling table sizers again each time; hot
// paths use ComputeRegionOffsets instead.
int32_t StateRegionOffset(int n) {
    int32_t offset = 0;
    for (int k = 1; k < n; ++k) offset += StateRegionBytes(k);
    return offset;
}

// The offset of region 81 plus its size, the same value as offsets[82].
int32_t StateImageBytes() {
    return StateRegionOffset(kNumStateRegions) + StateRegionBytes(kNumStateRegions);
}

std::string CheckStateImage(const std::vector<uint8_t>& image) {
    // Runs the same phase-one checks as a load; the staging they fill is dropped right after,
    // since nothing is committed.
    std::string problem = CheckRegions(image.data(), image.size(), ComputeRegionOffsets());
    g_spriteStaging = SpriteSaveStaging{};
    return problem;
}

bool SaveLoadState(int mode, std::vector<uint8_t>& image) {
    // Any mode other than kSaveStateMode is treated as a load.
    if (mode != kSaveStateMode) return LoadStateImage(image.data(), image.size());
    // Zero-filled first, so bytes that no field writes come out as zero.
    image.assign(static_cast<size_t>(StateImageBytes()), 0);
    SaveStateImage(image.data());
    return true;
}

void SaveStateImage(uint8_t* image) {
    const RegionOffsets offsets = ComputeRegionOffsets();
    for (int n = 1; n <= kNumStateRegions; ++n) SaveRegion(n, image, offsets);
}

StateImageLayout CurrentStateImageLayout() {
    return ComputeRegionOffsets();
}

bool LoadStateImage(const uint8_t* image, size_t bytes, ScreenFill screens) {
    return LoadStateImage(image, bytes, ComputeRegionOffsets(), screens);
}

// The offsets must describe the tables as they are now; a stale layout would be caught only if the
// total size changed.
bool LoadStateImage(const uint8_t* image, size_t bytes, const StateImageLayout& offsets, ScreenFill screens) {
    const std::string problem = CheckRegions(image, bytes, offsets);
    if (!problem.empty()) {
        // A failed check may have left staging partly filled; it is cleared so no later load or
        // check sees it.
        g_spriteStaging = SpriteSaveStaging{};
        DRISKWARNING("Saved game not loaded: %s", problem.c_str());
        return false;
    }
    // The fill mode is visible only to region 63's loader during this pass, then restored to
    // kFilled for later loads.
    g_loadScreenFill = screens;
    for (int n = 1; n <= kNumStateRegions; ++n) LoadRegion(n, image, offsets);
    g_loadScreenFill = ScreenFill::kFilled;
    // Region 78's loader has already committed the staging, so it is emptied here.
    g_spriteStaging = SpriteSaveStaging{};
    return true;
}

void ResetHeldStateRegions() {
    std::memset(g_heldBytes, 0, sizeof g_heldBytes);
    uint8_t* identity = g_heldBytes + HeldOffset(HeldIndex(kIdentityTableRegion));
    // Region 75 starts as the identity table, byte c holding c; every other held byte starts at
    // zero.
    for (int c = 0; c < 256; ++c) identity[c] = static_cast<uint8_t>(c);
}
