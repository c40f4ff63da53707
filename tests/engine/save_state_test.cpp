// The saved state image: the 81 regions at their sizes and offsets, a busy
// game's image saved, loaded into a reset game and saved again byte for byte,
// and images with one field out of its range refused without a change.
#include "engine/save_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/build_profile.h"
#include "core/byte_order.h"
#include "core/time_base.h"
#include "engine/engine.h"
#include "gfx/sprite_tables.h"
#include "gfx/virtual_screens.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "store/index_file.h"
#include "testkit/busy_game.h"
#include "testkit/fake_clock.h"
#include "testkit/game_state.h"
#include "testkit/test_env.h"
#include "world/actors.h"
#include "world/objects.h"

namespace {

using Image = std::vector<uint8_t>;

// Each test starts from a reset state with build k99r selected, a fake clock started at 5000 and a
// busy game started in its own temporary folder. Dialogs are cleared last, so a test sees only the
// warnings raised by its own loads.
class SaveStateTest : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        folder = testkit::MakeTempDir("savestate");
        clock.emplace(5000);
        // InitClock runs only after the fake clock exists; if it fails, the ASSERT returns from
        // SetUp before any game is started.
        ASSERT_TRUE(InitClock());
        testkit::StartBusyGame(folder, *clock, 40);
        testkit::ClearDialogs();
    }
    void TearDown() override {
        // Reset runs before the clock is dropped, so the next test starts from default state with
        // build k99r.
        Reset();
        clock.reset();
    }
    static void Reset() {
        testkit::ResetGameState();
        SelectBuild(BuildId::k99r);
    }

    static Image Save() {
        Image image;
        SaveLoadState(kSaveStateMode, image);
        return image;
    }
    // The image is taken by value, so nothing SaveLoadState does to it reaches the caller's
    // vector; a test can load the same good image again and again.
    static bool Load(Image image) { return SaveLoadState(kLoadStateMode, image); }

    // The first region in which two images of one layout differ, 0 when none.
    static int FirstDifferentRegion(const Image& a, const Image& b) {
        // Regions are numbered from 1 and both images are read at the current layout's offsets, so
        // each image must reach at least StateImageBytes.
        for (int n = 1; n <= kNumStateRegions; ++n) {
            const auto at = a.begin() + StateRegionOffset(n);
            if (!std::equal(at, at + StateRegionBytes(n), b.begin() + StateRegionOffset(n))) return n;
        }
        return 0;
    }

    std::string folder;
    std::optional<testkit::FakeClock> clock;
};

TEST_F(SaveStateTest, EachRegionWritesItsListedSizeOrItsTablesAllocation) {
    const IndexMaxima& m = GetIndexMaxima();
    // Region 77 holds one 64-byte entry per group, plus one more. For example, 400 sprites give
    // 100 groups and 6464 bytes, while any count below 256 sprites still gives 64 groups and 4160
    // bytes.
    const int groups = std::max(m.sprites / 4, 64);
    // 0: a table, sized below.
    const int32_t listed[kNumStateRegions + 1] = {
        0,    44,   0, 4160, 13600, 4,    4,   4, 4, 119722, 0, 0,   0,   0,  0, 0, 0, 0,    0, 8000, 40,
        508,  1024, 4, 64,   0,     4416, 4,   4, 4, 4,      4, 4,   4,   15, 1, 1, 1, 1,    4, 4,    4,
        256,  4,    1, 66,   4,     60,   180, 4, 4, 4,      4, 4,   1,   1,  1, 1, 1, 1,    1, 2560, 1,
        2684, 528,  4, 16,   4,     1,    1,   4, 4, 4,      1, 238, 256, 0,  0, 0, 0, 3584, 4};
    // Each entry pairs a table region with the allocation its index maximum implies; these are
    // exactly the regions listed with 0 above.
    const std::pair<int, int32_t> tables[] = {
        {2, m.localObjects * 56},
        {10, m.arrays * 4},
        {11, m.localScripts * 4},
        {12, m.localScripts * 4},
        {13, m.globalObjects},
        {14, m.globalObjects},
        {15, m.globalObjects},
        {16, m.globalObjects * 4},
        {17, m.variables * 4},
        // The room-local table always covers the references up to 256.
        {18, std::max<int>(m.roomLocalVariables, 257) * 4},
        {25, m.charsets * 64},
        {76, (m.sprites + 1) * 100},
        {77, (groups + 1) * 64},
        {78, 64 * 33 * 2},
        {79, (m.palettes + 1) * 1024},
    };
    // The layout holds region n's offset at index n, and the entry after the last region holds the
    // image's total size.
    const StateImageLayout layout = CurrentStateImageLayout();
    int32_t total = 0;
    // Each region's offset must equal the sum of the sizes before it: region 1 sits at 0, region 2
    // at 44, and region 3 at 44 plus the local object table.
    for (int n = 1; n <= kNumStateRegions; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(StateRegionOffset(n), total);
        EXPECT_EQ(layout[n], total);
        if (listed[n] != 0) {
            EXPECT_FALSE(IsTableRegion(n));
            EXPECT_EQ(StateRegionBytes(n), listed[n]);
        } else {
            EXPECT_TRUE(IsTableRegion(n));
            const auto* t =
                std::find_if(std::begin(tables), std::end(tables), [n](auto& e) { return e.first == n; });
            // A table region with no entry in the list ends the test, since there is no size to
            // check it against.
            ASSERT_NE(t, std::end(tables));
            EXPECT_EQ(StateRegionBytes(n), t->second);
            EXPECT_GT(t->second, 0);
        }
        total += StateRegionBytes(n);
    }
    EXPECT_EQ(StateImageBytes(), total);
    EXPECT_EQ(layout[kNumStateRegions + 1], total);
    EXPECT_EQ(Save().size(), static_cast<size_t>(total));
}

TEST_F(SaveStateTest, ABusyGamesImageRoundTripsThroughAResetGame) {
    // The game is busy: the actor talks after its walk, scripts sleep with
    // their arguments, a deferred start and a sentence wait.
    ASSERT_NE(GetActorRecord(2).room, 0u);
    ASSERT_EQ(IsScriptRunning(testkit::kBusySleeperScript), 1);
    const Image first = Save();

    EngineReset();
    const Image reset = Save();
    ASSERT_EQ(reset.size(), first.size());
    // The reset image must differ somewhere from the busy one; otherwise matching after the load
    // would prove nothing.
    ASSERT_NE(FirstDifferentRegion(first, reset), 0);

    ASSERT_TRUE(Load(first));
    // A load that is accepted raises no warning dialog.
    EXPECT_TRUE(testkit::Dialogs().empty());
    const Image second = Save();
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(FirstDifferentRegion(first, second), 0);

    // The loaded game goes on: the ticker counts in the next frames.
    const int32_t ticks = GetGlobalVar(testkit::kBusyTickerVar);
    // Four frames of 50 ms each on the fake clock give the ticker's scripts time to run after the
    // load.
    for (int f = 0; f < 4; ++f) {
        clock->Advance(50);
        EngineFrame(1);
    }
    EXPECT_GT(GetGlobalVar(testkit::kBusyTickerVar), ticks);
}

// The builds without sprites have sprite regions of no bytes; every build's
// image comes back whole.
TEST_F(SaveStateTest, EveryBuildsImageRoundTrips) {
    for (BuildId build : kAllBuilds) {
        SCOPED_TRACE(ProfileFor(build).name);
        // Every build starts from a reset state and a new busy game in the same folder, so no
        // state carries over from the previous build.
        Reset();
        SelectBuild(build);
        ASSERT_TRUE(InitClock());
        testkit::StartBusyGame(folder, *clock, 30);
        // The three sprite regions have zero bytes exactly when the build has no sprites.
        for (int n : {76, 77, 78}) EXPECT_EQ(StateRegionBytes(n) == 0, !Build().hasSprites) << n;
        const Image first = Save();
        EngineReset();
        ASSERT_TRUE(Load(first));
        EXPECT_EQ(FirstDifferentRegion(first, Save()), 0);
    }
}

TEST_F(SaveStateTest, RecordsLieAtTheirOffsetsInsideTheirRegions) {
    // The distinct byte pattern checks both the record's place and its byte order: the value reads
    // back only if it was written little-endian at offset 0 of actor 5's record.
    MutableActorRecord(5).layer = 0x01020304;
    SetupVirtualScreens(0, 40, 640, 400);
    const Image image = Save();
    const uint8_t* actors = image.data() + StateRegionOffset(9);
    EXPECT_EQ(ReadLE32(actors + 5 * kActorRecordBytes), 0x01020304u);
    // The 2684 bytes listed for region 63 are four records of 671 bytes; the height lies at +12,
    // the top at +4, and the last byte of each record must be zero.
    const uint8_t* screens = image.data() + StateRegionOffset(63);
    EXPECT_EQ(ReadLE32(screens + 671 + 12), 40u);      // screen 1's height
    EXPECT_EQ(ReadLE32(screens + 2 * 671 + 4), 400u);  // screen 2's top
    for (int n = 0; n < kNumVirtualScreens; ++n) EXPECT_EQ(screens[n * 671 + 670], 0) << n;
}

// One field out of its range per declared range: the load is refused with a
// warning naming the region and field, and the game stays as it was.
TEST_F(SaveStateTest, AFieldOutOfItsRangeLeavesTheGameUnchanged) {
    struct Case {
        int region;
        int32_t at;  // byte offset inside the region
        int width;   // 1 or 4
        int64_t value;
        const char* field;
    };
    const Case cases[] = {
        {1, 0, 4, 999, "current room"},
        {1, 8, 4, 40, "local object count"},
        {1, 12, 4, 43, "room width"},  // in range, but not the current room's
        {1, 28, 4, 0x06620000, "room image offset"},
        {3, 52 + 16, 4, 3, "state of slot 1"},
        {3, 2 * 52 + 20, 4, 5, "kind of slot 2"},
        {4, 3 * 68 + 60, 4, 6, "point count of polygon slot 3"},
        {23, 0, 4, 257, "value stack pointer"},
        {23, 0, 4, -1, "value stack pointer"},
        {27, 0, 4, 80, "run position"},
        {28, 0, 4, 0, "running slot"},
        {32, 0, 4, 320, "last visible strip"},
        {34, 5, 1, 62, "followed actor"},
        {41, 0, 4, 256, "talk text position"},
        {43, 0, 4, 500, "message stack position"},
        {44, 0, 1, 6, "sentence top"},
        {46, 0, 4, 5, "cutscene depth"},
        {47, 12 + 8, 4, 80, "override slot of cutscene level 1"},
        {48, 8, 4, 80, "slot of nested entry 0"},
        {49, 0, 4, 16, "nested depth"},
        {57, 0, 1, 2, "fade type"},
        {63, 12, 4, 481, "height of screen 0"},
        {63, 671 + 4, 4, 481, "top of screen 1"},
        {63, 671 + 30 + 4 * 7, 4, 1000, "dirty top of screen 1"},
        {63, 2 * 671 + 24, 1, 2, "background flag of screen 2"},
        {64, 17 * 4, 4, 200, "charset of print slot 0"},
        {66, 4, 4, -8, "offset of depth plane 1"},
        {67, 0, 4, 6, "depth plane count"},
        {81, 0, 4, 33, "deferred count"},
    };
    // One good image serves as the base for every case; each case patches its own copy of it.
    const Image good = Save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Image bad = good;
        uint8_t* p = bad.data() + StateRegionOffset(c.region) + c.at;
        // A 4-byte field is written little-endian, so -1 becomes FF FF FF FF; a 1-byte field takes
        // only the value's low byte.
        if (c.width == 1)
            *p = static_cast<uint8_t>(c.value);
        else
            WriteLE32(p, static_cast<uint32_t>(c.value));
        testkit::ClearDialogs();
        EXPECT_FALSE(Load(bad));
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        const std::string& text = testkit::Dialogs()[0].text;
        // The warning must name the region number and field, e.g. "VARS region 23: value stack
        // pointer is ", followed by the bad value.
        EXPECT_NE(text.find("VARS region " + std::to_string(c.region) + ": " + c.field + " is "),
                  std::string::npos)
            << text;
        // The refused load must leave the game exactly as it was, so saving now matches the good
        // image in every region.
        EXPECT_EQ(FirstDifferentRegion(Save(), good), 0);
    }

    // Fields the records' own setters reach: each bad value is saved, the
    // good state put back, and the bad image refused.
    struct LiveCase {
        const char* field;
        std::function<void()> spoil;
    };
    const LiveCase live[] = {
        {"room of actor 3", [] { MutableActorRecord(3).room = 300; }},
        {"costume of actor 4", [] { MutableActorRecord(4).costume = 5000; }},
        {"walk state of actor 2", [] { MutableActorRecord(2).walkState = 16; }},
        {"talkie slot of actor 6", [] { MutableActorRecord(6).talkieRefs[1] = 16; }},
        {"talkie slot of actor 7", [] { MutableActorRecord(7).talkieRefs[0] = -2; }},
        {"number of object row 2", [] { MutableObjectRow(2).number = 70000; }},
        {"parent of object row 1", [] { MutableObjectRow(1).parent = 40; }},
        {"width of object row 1", [] { MutableObjectRow(1).width = 9000; }},
        {"sprite 3", [] { SpriteAt(3).imageList = 65; }},
        {"sprite 4", [] { SpriteAt(4).group = 30000; }},
    };
    for (const LiveCase& c : live) {
        SCOPED_TRACE(c.field);
        // The setter spoils the live game, so Save writes the bad value; loading the good image
        // then puts the game back before the bad image is tried.
        c.spoil();
        const Image bad = Save();
        ASSERT_TRUE(Load(good));
        testkit::ClearDialogs();
        EXPECT_FALSE(Load(bad));
        ASSERT_EQ(testkit::Dialogs().size(), 1u);
        // Only the field's name is looked for here, not the region prefix.
        EXPECT_NE(testkit::Dialogs()[0].text.find(c.field), std::string::npos) << testkit::Dialogs()[0].text;
        EXPECT_EQ(FirstDifferentRegion(Save(), good), 0);
    }

    // An image of another size is refused too.
    Image shorter = good;
    // An image one byte short of the layout is refused before any field is checked.
    shorter.pop_back();
    EXPECT_FALSE(Load(shorter));
    EXPECT_EQ(FirstDifferentRegion(Save(), good), 0);
}

TEST_F(SaveStateTest, ReservedRegionsAreHeldAndTheIdentityTableIsANewGames) {
    Image image = Save();
    const uint8_t* identity = image.data() + StateRegionOffset(75);
    // Region 75 is 256 bytes holding the identity table, where each byte equals its own index.
    for (int c = 0; c < 256; ++c) ASSERT_EQ(identity[c], c);
    // These reserved regions save as all zeros. Each one is then filled with its own byte, such as
    // 0xA5 for region 21 and 0xA1 for region 33.
    for (int n : {21, 33, 50, 53, 54, 55, 69, 70, 71, 72, 74}) {
        const uint8_t* p = image.data() + StateRegionOffset(n);
        EXPECT_TRUE(std::all_of(p, p + StateRegionBytes(n), [](uint8_t b) { return b == 0; })) << n;
        std::memset(image.data() + StateRegionOffset(n), 0xA0 + n % 16, StateRegionBytes(n));
    }
    ASSERT_TRUE(Load(image));
    // The load accepts nonzero reserved bytes, and the next save writes them back unchanged.
    EXPECT_EQ(FirstDifferentRegion(Save(), image), 0);
    // After a reset, the reserved bytes are zero again and the identity table is the same as a new
    // game's.
    EngineReset();
    const Image fresh = Save();
    EXPECT_EQ(fresh[StateRegionOffset(21)], 0);
    EXPECT_EQ(fresh[StateRegionOffset(75) + 200], 200);
}

}  // namespace
