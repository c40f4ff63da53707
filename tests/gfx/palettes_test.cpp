/*
 * Tests the palette store and its operations, all on a fixture that allocates six script palettes.
 * Colours are loaded into the current palette, which bumps a stamp and widens a dirty range; the
 * range reads low 1000 and high -1 when nothing is pending, and UpdatePalette hands it over to the
 * display. Room palettes are read from APAL entries of a WRAP inside PALS, built in memory by
 * PutGlob. Most cases start from LoadRamp's palette, whose colour i is (i, 255-i, i/2), so
 * expected colours can be worked out, for example (200, 55, 100) at 200. Further cases cover remap
 * tables, scaling from the unscaled copy, component queries, and script palette slots and maps.
 */
#include "gfx/palettes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "store/room.h"
#include "system/tracked_memory.h"
#include "testkit/block_writer.h"
#include "testkit/fatal_text.h"
#include "tests/gfx/gfx_test_env.h"

namespace {

using testing::HasSubstr;
using testkit::Bytes;
using testkit::FatalMessage;
using testkit::MakeBlock;
using testkit::MakeContainer;
using testkit::MakeWrap;

// The number of script palettes the fixture allocates; the refusal messages below expect it as
// their max.
constexpr int kScriptPalettes = 6;

using Colour = std::array<uint8_t, 3>;

// count colours, colour i = f(i).
template <typename F>
Bytes MakeColours(int count, F f) {
    // Packs count RGB triples back to back, so the result is 3 * count bytes.
    Bytes rgb;
    for (int i = 0; i < count; ++i) {
        const Colour c = f(i);
        rgb.insert(rgb.end(), c.begin(), c.end());
    }
    return rgb;
}

// The room's palette n is the WRAP's entry n, in the order given. A 6-byte RMHD comes first so the
// room has a header block beside PALS.
Bytes RoomWithPalettes(const std::vector<Bytes>& palettes) {
    std::vector<Bytes> entries;
    for (const Bytes& rgb : palettes) entries.push_back(MakeBlock("APAL", rgb));
    return MakeContainer("RMDA",
                         {MakeBlock("RMHD", Bytes(6, 0)), MakeContainer("PALS", {MakeWrap(entries)})});
}

// Reads the three bytes of colour i straight from the current palette.
Colour CurrentColour(int i) {
    const uint8_t* p = GetCurrentPalette() + 3 * i;
    return {p[0], p[1], p[2]};
}

// Builds a colour from the component queries of script palette p, narrowing each int to a byte.
Colour SlotColour(int p, int s) {
    return {static_cast<uint8_t>(GetPaletteSlotComponent(p, s, 0)),
            static_cast<uint8_t>(GetPaletteSlotComponent(p, s, 1)),
            static_cast<uint8_t>(GetPaletteSlotComponent(p, s, 2))};
}

class PalettesTest : public testenv::GraphicsTest {
protected:
    void SetUp() override { StartWith(BuildId::k99r, kScriptPalettes); }

    // Start resets the game state and the build, and only then are the palettes allocated, so each
    // case gets a fresh store.
    static void StartWith(BuildId build, int count) {
        Start(build);
        AllocatePalettes(count);
    }

    // Loads a whole palette whose colour i is (i, 255 - i, i / 2).
    static void LoadRamp() {
        const Bytes rgb = MakeColours(256, [](int i) {
            return Colour{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                          static_cast<uint8_t>(i / 2)};
        });
        SetPaletteColors(rgb.data(), 256);
    }
};

// Each case lists the build, the palettes asked for, the script palettes granted, and the
// 1024-byte palettes stored. The store holds palettes 0 up to the larger of the granted count and
// 1, so 6 gives 7, while 0 or 1 gives 2. Build k90r grants none of the 6 asked for.
TEST_F(PalettesTest, StoreHoldsTheScriptPalettesOfTheBuildAndAlwaysPalettes0And1) {
    struct Case {
        BuildId build;
        int count;
        int scriptPalettes;
        int stored;
    };
    const Case cases[] = {
        {BuildId::k99r, 6, 6, 7}, {BuildId::k99r, 0, 0, 2}, {BuildId::k80, 3, 3, 4},
        {BuildId::k80e, 1, 1, 2}, {BuildId::k90r, 6, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ProfileFor(c.build).name << " " << c.count);
        StartWith(c.build, c.count);
        // The live count is taken before the reset so that the reset's single free can be checked.
        const int live = PM_liveCount();
        EXPECT_EQ(PaletteCount(), c.scriptPalettes);
        // The current palette lies 1024 bytes into the store, so the store's start is found by
        // stepping back one palette.
        const uint8_t* store = GetCurrentPalette() - 1024;
        EXPECT_EQ(PM_size(store), c.stored * 1024);
        bool found = false;
        // Searches the tracked-memory table for the record whose user block starts at the store
        // and checks its label.
        for (int n = 0; n < kPMTableSize; ++n) {
            const PM_AllocationRecord& r = PM_record(n);
            if (r.inUse && r.userStart == store) found = std::string(r.label) == "Palettes";
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(GetPaletteStamp(), 1u);
        EXPECT_EQ(PaletteDirtyHigh(), -1);
        EXPECT_EQ(PaletteDirtyLow(), 1000);
        // The current palette works in every build; palette numbers beyond
        // the count are refused.
        LoadRamp();
        // Worked: ramp colour 200 is (200, 255-200, 200/2) = (200, 55, 100).
        EXPECT_EQ(CurrentColour(200), (Colour{200, 55, 100}));
        // The first refused palette is one past the granted count; with 0 granted, palette 1 is
        // refused with max 0.
        const std::string refused = "Invalid palette " + std::to_string(c.scriptPalettes + 1) +
                                    " (min 1, max " + std::to_string(c.scriptPalettes) + ")";
        EXPECT_EQ(FatalMessage([&] { GetPaletteMap(c.scriptPalettes + 1); }), refused);
        ResetPalettes();
        EXPECT_EQ(PM_liveCount(), live - 1);
    }
}

// The cases show when a loaded colour is refused. A colour with every component at 252 or above
// keeps the old colour, except at index 15. One component below 252, such as 251, makes the colour
// be taken.
TEST_F(PalettesTest, LoadedPaletteKeepsOldColoursForStaticWhiteExceptAtIndex15) {
    struct Case {
        int index;
        Colour loaded;
        bool taken;
    };
    const Case cases[] = {
        {20, {255, 255, 255}, false}, {15, {255, 255, 255}, true}, {20, {252, 252, 252}, false},
        {20, {251, 255, 255}, true},  {20, {252, 252, 251}, true}, {0, {252, 253, 254}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LoadRamp();
        const uint32_t stamp = GetPaletteStamp();
        const Colour before = CurrentColour(c.index);
        // Forty colours of (1,2,3), with the case's colour written over entry index.
        Bytes rgb = MakeColours(40, [](int) { return Colour{1, 2, 3}; });
        std::memcpy(rgb.data() + 3 * c.index, c.loaded.data(), 3);
        SetPaletteColors(rgb.data(), 40);
        EXPECT_EQ(CurrentColour(c.index), c.taken ? c.loaded : before);
        EXPECT_EQ(CurrentColour(c.index + 1), (Colour{1, 2, 3}));
        EXPECT_EQ(CurrentColour(40), (Colour{40, 215, 20}));  // beyond the count: kept
        // Loading 40 colours raises the stamp by exactly one, not once per colour.
        EXPECT_EQ(GetPaletteStamp(), stamp + 1);
        EXPECT_EQ(PaletteDirtyLow(), 0);
        // There is no UpdatePalette in this loop, so the dirty range keeps the whole 0..255 of the
        // ramp loaded at the start of each pass.
        EXPECT_EQ(PaletteDirtyHigh(), 255);  // the ramp's range is still pending
    }
    // The unscaled copy follows the loads; the map's ends are the identity.
    UpdatePalette();
    // After UpdatePalette, slots 3, 250 and 100 of palette 1 are pointed at colour 77. The current
    // map reads them back as palette 1's map, while the stamp is left alone.
    SetPaletteSlotFromCurrent(1, 3, 77);
    SetPaletteSlotFromCurrent(1, 250, 77);
    SetPaletteSlotFromCurrent(1, 100, 77);
    const Bytes rgb = MakeColours(8, [](int i) { return Colour{9, 9, static_cast<uint8_t>(i)}; });
    SetPaletteColors(rgb.data(), 8);
    // Eight colours loaded after the flush give a dirty range ending at 7.
    EXPECT_EQ(PaletteDirtyHigh(), 7);
    EXPECT_EQ(GetCurrentPaletteMap()[3], 3);
    EXPECT_EQ(GetCurrentPaletteMap()[250], 250);
    EXPECT_EQ(GetCurrentPaletteMap()[100], 77);  // not touched by the load
    // Scaling by 255 on every component returns the unscaled copy. Colour 5 comes back as the
    // second load's (9,9,5) and colour 200 as the ramp's, so the copy followed both loads.
    ScalePaletteRange(0, 255, 255, 255, 255);
    EXPECT_EQ(CurrentColour(5), (Colour{9, 9, 5}));
    EXPECT_EQ(CurrentColour(200), (Colour{200, 55, 100}));
}

// The colour count is the APAL payload size divided by 3, with the remainder dropped. So 770 gives
// 256, 5 gives 1, and 771 gives 257, which is over the limit and fatal.
TEST_F(PalettesTest, RoomPaletteEntrySizeGivesTheColourCount) {
    struct Case {
        size_t payload;
        int count;
        const char* fatal;
    };
    const Case cases[] = {
        {768, 256, nullptr},
        {770, 256, nullptr},
        {5, 1, nullptr},
        {0, 0, nullptr},
        {771, 257, "Too many colors (257) in Palette (min 0, max 256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        Bytes entry(c.payload, 0x40);
        // Entry 0 is a 1-colour palette, so the call below reads entry 1, the case's payload
        // filled with 0x40.
        PutGlob(kGlobRoom, 1, RoomWithPalettes({Bytes(3, 1), entry}));
        LoadRamp();
        UpdatePalette();
        // FatalMessage answers "<no fatal error>" when the call returns normally.
        EXPECT_EQ(FatalMessage([] { SetPaletteFromRoom(1, 1); }), c.fatal ? c.fatal : "<no fatal error>");
        // The count is recorded even when the load is then refused as too large.
        EXPECT_EQ(LastLoadedColorCount(), c.count);
        if (c.fatal) continue;
        // Colour 0 becomes the grey 0x40 once at least one colour is loaded. Otherwise it stays
        // the ramp's (0,255,0); colour 255 is replaced only by a full 256.
        EXPECT_EQ(CurrentColour(0), c.count > 0 ? (Colour{0x40, 0x40, 0x40}) : (Colour{0, 255, 0}));
        EXPECT_EQ(CurrentColour(255), c.count == 256 ? (Colour{0x40, 0x40, 0x40}) : (Colour{255, 0, 127}));
        // UpdatePalette cleared the range first, so the high end is count - 1, and it is -1 when
        // no colour was loaded.
        EXPECT_EQ(PaletteDirtyHigh(), c.count - 1);
    }
}

TEST_F(PalettesTest, MissingPalettesAndEntriesAreFatal) {
    // Room 1 has two palettes, room 2 has no PALS, and room 3 has a PALS whose only entry has a
    // bad offset.
    PutGlob(kGlobRoom, 1, RoomWithPalettes({Bytes(6, 1), Bytes(6, 2)}));
    PutGlob(kGlobRoom, 2, MakeContainer("RMDA", {MakeBlock("RMHD", Bytes(6, 0))}));
    // An entry whose offset points past the end of its "WRAP".
    Bytes wrap = MakeWrap({MakeBlock("APAL", Bytes(6, 3))});
    wrap[16] = 0xF0;  // entry 0's offset, little-endian, first byte
    PutGlob(kGlobRoom, 3, MakeContainer("RMDA", {MakeContainer("PALS", {wrap})}));
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Palette 2 of room 1 is one past its two entries. Room 2 has no PALS. With no current room
    // set, SetPaletteFromPals with a null block reports room 0.
    const Case cases[] = {
        {[] { SetPaletteFromRoom(2, 1); }, "Invalid Palette 2\n"},
        {[] { SetPaletteFromRoom(-1, 1); }, "Invalid Palette -1\n"},
        {[] { SetPaletteFromRoom(0, 2); }, "Can't find palette in room 2"},
        {[] { SetPaletteFromPals(0, nullptr); }, "Can't find palette in room 0"},
        {[] { SetPaletteSlotsFromRoom(2, 1, 2); }, "Room 1 palette 2 doesn't exist"},
        {[] { SetPaletteSlotsFromRoom(2, 2, 0); }, "Can't find palette in room 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(FatalMessage(c.call), c.message);
    EXPECT_THAT(FatalMessage([] { SetPaletteFromRoom(0, 3); }), HasSubstr("lies outside the WRAP block"));
    EXPECT_THAT(FatalMessage([] { SetPaletteSlotsFromRoom(2, 3, 0); }),
                HasSubstr("lies outside the WRAP block"));

    // The current room's palettes.
    SetCurrentRoom(1);
    // With room 1 current, a null PALS block means the current room's, so entry 1 (all bytes 2) is
    // loaded.
    SetPaletteFromPals(1, nullptr);
    EXPECT_EQ(CurrentColour(1), (Colour{2, 2, 2}));
}

// Only current colours 10..245 are candidates, and only image colours 10..245 get a map entry;
// entries outside keep their 0xAA fill.
TEST_F(PalettesTest, RemapTableTakesTheNearestColourAndTiesGoToTheHigherIndex) {
    std::array<uint8_t, 768> current{};
    std::array<uint8_t, 768> image{};
    // A red of 250 in every current entry puts all of them far from the dark greys set below,
    // except the entries overwritten.
    for (int j = 0; j < 256; ++j) current[3 * j] = 250;  // far from everything below
    auto set = [](std::array<uint8_t, 768>& p, int i, Colour c) {
        std::memcpy(p.data() + 3 * i, c.data(), 3);
    };
    set(current, 20, {10, 10, 10});
    set(current, 30, {30, 30, 30});
    set(current, 5, {20, 20, 20});    // outside 10..245: never chosen
    set(current, 250, {21, 20, 20});  // likewise
    set(image, 50, {20, 20, 20});     // 20 and 30 equally near
    set(image, 60, {12, 10, 10});     // nearer 20
    set(image, 5, {30, 30, 30});      // not mapped
    std::array<uint8_t, 256> map;
    map.fill(0xAA);
    BuildRemapTable(map.data(), current.data(), image.data());
    // Image colour 50 is (20,20,20), exactly 10 per component from both entry 20 and entry 30; the
    // tie goes to 30, the higher index.
    EXPECT_EQ(map[50], 30);
    EXPECT_EQ(map[60], 20);
    for (int i : {0, 5, 9, 246, 255}) EXPECT_EQ(map[i], 0xAA) << i;
}

// Each case gives an index range, factors per component, and the range expected to change. Indices
// are clamped to 0..255, and an empty range after clamping changes nothing, so low 1 and high 0
// mean none.
TEST_F(PalettesTest, ScalingWorksFromTheUnscaledCopyAndCutsTheRange) {
    struct Case {
        int from, to, r, g, b;
        int low, high;  // changed range, none when low > high
    };
    const Case cases[] = {
        {0, 255, 0, 0, 0, 0, 255},  {0, 255, 255, 255, 255, 0, 255}, {10, 19, 510, 128, 300, 10, 19},
        {-5, 3, 0, 255, 255, 0, 3}, {250, 300, 0, 0, 0, 250, 255},   {9, 8, 0, 0, 0, 1, 0},
        {300, 400, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        LoadRamp();
        // The earlier scale by 77 makes the current colours differ from the ramp. Expected values
        // computed from the ramp therefore show that the new scale starts from the unscaled copy.
        ScalePaletteRange(0, 255, 77, 77, 77);  // scaled colours are never the base of a scale
        UpdatePalette();
        const uint32_t stamp = GetPaletteStamp();
        std::vector<Colour> before;
        for (int i = 0; i < 256; ++i) before.push_back(CurrentColour(i));
        ScalePaletteRange(c.from, c.to, c.r, c.g, c.b);
        // The stamp grows once per changed entry: {-5,3} clamps to 0..3 and adds 4.
        const int changed = c.low <= c.high ? c.high - c.low + 1 : 0;
        EXPECT_EQ(GetPaletteStamp(), stamp + static_cast<uint32_t>(changed));
        EXPECT_EQ(PaletteDirtyLow(), changed ? c.low : 1000);
        EXPECT_EQ(PaletteDirtyHigh(), changed ? c.high : -1);
        for (int i = 0; i < 256; ++i) {
            if (i < c.low || i > c.high) {
                EXPECT_EQ(CurrentColour(i), before[i]) << i;
                continue;
            }
            const int unscaled[3] = {i, 255 - i, i / 2};
            const int factor[3] = {c.r, c.g, c.b};
            Colour want;
            for (int k = 0; k < 3; ++k)
                want[k] = static_cast<uint8_t>(std::min(unscaled[k] * factor[k] / 255, 255));
            EXPECT_EQ(CurrentColour(i), want) << i;
        }
    }
}

TEST_F(PalettesTest, SingleColourChangesOutsideThePaletteChangeNothing) {
    struct Case {
        std::function<void()> change;
        int changedIndex;  // -1: nothing changes
        Colour colour;
    };
    // Components keep only their low byte: 257 becomes 1 and -1 becomes 255. An index outside
    // 0..255 leaves the colours, stamp and range untouched.
    const Case cases[] = {
        {[] { SetPaletteColor(40, 1, 2, 3); }, 40, {1, 2, 3}},
        {[] { SetPaletteColor(41, 257, -1, 3); }, 41, {1, 255, 3}},
        {[] { SetPaletteColor(-1, 1, 2, 3); }, -1, {}},
        {[] { SetPaletteColor(256, 1, 2, 3); }, -1, {}},
        {[] { CopyPaletteColor(42, 200); }, 42, {200, 55, 100}},
        {[] { CopyPaletteColor(-1, 200); }, -1, {}},
        {[] { CopyPaletteColor(42, 256); }, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changedIndex);
        LoadRamp();
        UpdatePalette();
        // A script palette operation on palette 1 leaves a non-identity map
        // entry without touching the stamp.
        for (int s = 40; s <= 42; ++s) SetPaletteSlotFromCurrent(1, s, 7);
        const uint32_t stamp = GetPaletteStamp();
        EXPECT_EQ(PaletteDirtyHigh(), -1);
        c.change();
        if (c.changedIndex < 0) {
            EXPECT_EQ(GetPaletteStamp(), stamp);
            EXPECT_EQ(PaletteDirtyHigh(), -1);
            continue;
        }
        EXPECT_EQ(CurrentColour(c.changedIndex), c.colour);
        // Setting or copying a colour resets that index's map entry to itself, undoing the 7.
        EXPECT_EQ(GetCurrentPaletteMap()[c.changedIndex], c.changedIndex);
        EXPECT_EQ(GetPaletteStamp(), stamp + 1);
        EXPECT_EQ(PaletteDirtyLow(), c.changedIndex);
        EXPECT_EQ(PaletteDirtyHigh(), c.changedIndex);
    }
}

TEST_F(PalettesTest, UpdateHandsTheWholePaletteOverOnlyWhenSomethingChanged) {
    const uint8_t* colours = nullptr;
    int first = -1, last = -1;
    UpdatePalette();
    // A flush with nothing pending queues no hand-over.
    EXPECT_FALSE(TakePaletteHandOver(&colours, &first, &last));

    LoadRamp();
    SetPaletteColor(3, 1, 2, 3);
    UpdatePalette();
    // UpdatePalette empties the dirty range once it has queued the hand-over.
    EXPECT_EQ(PaletteDirtyLow(), 1000);
    EXPECT_EQ(PaletteDirtyHigh(), -1);
    // A change after the hand-over waits for the next one: the display gets
    // the colours as they stood.
    const Bytes handedOver(GetCurrentPalette(), GetCurrentPalette() + 768);
    SetPaletteColor(4, 9, 9, 9);
    // The queued hand-over always spans 0..255 and carries the colours as they stood at the flush,
    // not the later change to 4.
    ASSERT_TRUE(TakePaletteHandOver(&colours, &first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 255);
    EXPECT_EQ(Bytes(colours, colours + 768), handedOver);
    // A hand-over can be taken only once.
    EXPECT_FALSE(TakePaletteHandOver(&colours, &first, &last));
    UpdatePalette();
    ASSERT_TRUE(TakePaletteHandOver(&colours, &first, &last));
    // Bytes 12..14 are colour 4, which reaches the display only with the second flush.
    EXPECT_EQ((Colour{colours[12], colours[13], colours[14]}), (Colour{9, 9, 9}));
    UpdatePalette();
    EXPECT_FALSE(TakePaletteHandOver(&colours, &first, &last));

    // After a loaded game the last room palette's colours count as changed.
    PutGlob(kGlobRoom, 1, RoomWithPalettes({Bytes(30, 9)}));
    SetPaletteFromRoom(0, 1);
    UpdatePalette();
    TakePaletteHandOver(&colours, &first, &last);
    const uint32_t stamp = GetPaletteStamp();
    // After a room palette of 10 colours (30 bytes), marking the palette changed sets the range to
    // 0..9 and bumps the stamp by one.
    MarkPaletteChanged();
    EXPECT_EQ(PaletteDirtyLow(), 0);
    EXPECT_EQ(PaletteDirtyHigh(), 9);
    EXPECT_EQ(GetPaletteStamp(), stamp + 1);
    UpdatePalette();
    EXPECT_TRUE(TakePaletteHandOver(&colours, &first, &last));

    // A reset drops a hand-over that still waits.
    SetPaletteColor(3, 4, 5, 6);
    UpdatePalette();
    // The reset discards the hand-over queued by the flush just before it.
    ResetPalettes();
    EXPECT_FALSE(TakePaletteHandOver(&colours, &first, &last));
}

TEST_F(PalettesTest, ComponentQueriesCheckTheSlotAndAnswer0OutsideThePalette) {
    LoadRamp();
    struct Case {
        int slot, component, value;
    };
    // Slot 200 read with component 4 gives 55, its green. Component -1 gives 99, the blue of slot
    // 199 just before it. Reads before slot 0, at components -1 and -2, answer 0.
    const Case cases[] = {
        {0, 0, 0},  {200, 1, 55}, {200, 2, 100}, {200, 4, 55}, {200, -1, 99} /* the blue of slot 199 */,
        {0, -1, 0}, {0, -2, 0},   {255, 2, 127},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCurrentPaletteComponent(c.slot, c.component), c.value) << c.slot << "," << c.component;
        // Saving the current palette into palette 3 lets the same slot and component queries be
        // checked on a script palette.
        SaveCurrentPalette(3);
        EXPECT_EQ(GetPaletteSlotComponent(3, c.slot, c.component), c.value) << c.slot << "," << c.component;
    }
    // Slots -1 and 256 are refused by every slot query and setter, with the same message.
    for (int slot : {-1, 256}) {
        const std::string message = "Invalid palette slot " + std::to_string(slot) + " (min 0, max 255)";
        EXPECT_EQ(FatalMessage([&] { GetCurrentPaletteComponent(slot, 0); }), message);
        EXPECT_EQ(FatalMessage([&] { GetPaletteSlotComponent(2, slot, 0); }), message);
        EXPECT_EQ(FatalMessage([&] { SetPaletteSlotColor(2, slot, 0, 0, 0); }), message);
        EXPECT_EQ(FatalMessage([&] { SetPaletteSlotFromCurrent(2, 0, slot); }), message);
    }
    // Palette 0 and the palette one past the count are both refused by the palette-number checks.
    for (int p : {0, kScriptPalettes + 1}) {
        const std::string message = "Invalid palette " + std::to_string(p) + " (min 1, max 6)";
        EXPECT_EQ(FatalMessage([&] { FindClosestPaletteSlot(p, 0, 0, 0, 0, 255); }), message);
        EXPECT_EQ(FatalMessage([&] { CopyPalette(2, p); }), message);
        EXPECT_EQ(FatalMessage([&] { SaveCurrentPalette(p); }), message);
    }
}

TEST_F(PalettesTest, ScriptPalettesLeaveTheStampAndTheChangedRangeAlone) {
    // Everything below works on script palettes, so the stamp and dirty range taken after this
    // flush must still hold at the end.
    LoadRamp();
    UpdatePalette();
    const uint32_t stamp = GetPaletteStamp();

    SetPaletteSlotsFromRGB(2, MakeColours(256, [](int i) {
                                  return Colour{static_cast<uint8_t>(i), 0, 0};
                              }).data());
    SetPaletteSlotColor(2, 7, 100, 0, 0);  // the same colour as slot 100
    SetPaletteSlotColor(2, 8, 40, 1, 0);
    SetPaletteSlotColor(2, 9, 40, 0, 1);
    SetPaletteSlotFromCurrent(2, 10, 200);
    struct Case {
        int r, g, b, from, to, slot;
    };
    const Case cases[] = {
        {100, 0, 0, 0, 255, 7},   // exact: the first slot at distance 0
        {40, 0, 0, 9, 255, 40},   // slot 9 at distance 1 comes first; the exact slot 40 wins
        {40, 0, 1, 0, 8, 8},      // slot 8 at distance 2, nothing nearer in 0..8
        {40, 1, 1, 8, 9, 8},      // equal distances: the earliest
        {5, 5, 5, 20, 10, 20},    // from > to
        {-300, 0, 0, 0, 255, 0},  // far outside: the nearest by distance
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindClosestPaletteSlot(2, c.r, c.g, c.b, c.from, c.to), c.slot)
            << c.r << "," << c.g << "," << c.b;
    // Copying current colour 200 into slot 10 also points slot 10's map at 200, while a slot given
    // a colour directly keeps an identity entry, as slot 7 shows.
    EXPECT_EQ(SlotColour(2, 10), (Colour{200, 55, 100}));
    EXPECT_EQ(GetPaletteSlotMap(2, 10), 200);
    EXPECT_EQ(GetPaletteSlotMap(2, 7), 7);

    // The destination palette comes first: palette 2's colours and map are copied into palette 4.
    CopyPalette(4, 2);
    EXPECT_EQ(SlotColour(4, 7), (Colour{100, 0, 0}));
    EXPECT_EQ(GetPaletteMap(4)[10], 200);
    SaveCurrentPalette(5);
    EXPECT_EQ(SlotColour(5, 200), (Colour{200, 55, 100}));
    // Saving the current palette copies its map as well as its colours.
    EXPECT_EQ(std::memcmp(GetPaletteMap(5), GetCurrentPaletteMap(), 256), 0);

    // Entry 1 has 900 bytes, so only the first 256 colours are taken; slot 255 becomes (6,6,6) and
    // slot 0's map entry, pointed at 9 just before, goes back to 0.
    PutGlob(kGlobRoom, 1, RoomWithPalettes({Bytes(3, 1), Bytes(900, 6)}));
    SetPaletteSlotFromCurrent(3, 0, 9);
    SetPaletteSlotsFromRoom(3, 1, 1);
    EXPECT_EQ(SlotColour(3, 255), (Colour{6, 6, 6}));
    EXPECT_EQ(GetPaletteSlotMap(3, 0), 0);

    // An image state's palette; a state without one changes nothing.
    const Bytes rgbs = MakeColours(256, [](int i) { return Colour{0, static_cast<uint8_t>(i), 1}; });
    PutGlob(kGlobImages, 1,
            MakeContainer("AWIZ", {MakeBlock("WIZH", Bytes(12, 0)), MakeBlock("RGBS", rgbs)}));
    PutGlob(kGlobImages, 2, MakeContainer("AWIZ", {MakeBlock("WIZH", Bytes(12, 0))}));
    // Image 3's RGBS has 767 bytes, one short of 256 colours; the message's size 775 is that
    // payload plus the block's 8 header bytes.
    PutGlob(kGlobImages, 3, MakeContainer("AWIZ", {MakeBlock("RGBS", Bytes(767, 0))}));
    SetPaletteSlotsFromWiz(6, 1, 0);
    EXPECT_EQ(SlotColour(6, 30), (Colour{0, 30, 1}));
    SetPaletteSlotsFromWiz(6, 2, 0);
    EXPECT_EQ(SlotColour(6, 30), (Colour{0, 30, 1}));
    EXPECT_EQ(FatalMessage([] { SetPaletteSlotsFromWiz(6, 3, 0); }),
              "images 3 state 0 has a bad RGBS block (size 775)");

    // None of the script palette operations above touched the stamp or the dirty range.
    EXPECT_EQ(GetPaletteStamp(), stamp);
    EXPECT_EQ(PaletteDirtyHigh(), -1);
}

}  // namespace
