/*
 * Tests the two passes that pick actors for redrawing from the per-strip actor masks:
 * MarkStripSharingActors and MarkActorsForRedraw. Each is checked against its Plain form, which
 * must leave the same redraw and restore bytes. A Scene holds the masks of room strips, the first
 * visible strip, variable 95, and each actor's bytes and row extents. Load writes a Scene into the
 * engine, Run applies one pass and Taken reads back the bytes of actors 0..61. The first two tests
 * pair hand-made scenes with the actors expected; the third draws 300 random scenes from a fixed
 * seed and only compares the forms.
 */
#include "world/actor_strips.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "tests/gfx/gfx_test_env.h"
#include "world/actors.h"

namespace {

// Besides one bit per actor, a strip mask holds two bits telling that an object or the background
// was drawn there; these give those two bits as masks.
constexpr uint64_t kObjectDrawn = StripMaskBit(kObjectDrawnBit);
constexpr uint64_t kBackgroundDrawn = StripMaskBit(kBackgroundDrawnBit);

// An actor's part in a case: its bytes before the pass and its rows in the
// visible strips it covers.
struct ActorSetup {
    int actor;
    bool redraw, restore;
    int firstStrip, lastStrip;  // visible strips with these rows
    int top, bottom;
    // By default an actor wears costume 1 and has no shadow image. So hand-made actors count as
    // costumed for variable 95 and the shadow rule unless a case says otherwise.
    uint32_t costume = 1;
    uint32_t shadowImage = 0;
};

struct MaskSetup {
    // Counts from the room's left edge, not from the view; the cases set the view apart and expect
    // strips outside it to be ignored.
    int roomStrip;
    uint64_t mask;
};

struct Scene {
    // A default Scene is an unscrolled view with variable 95 off, no masks and no actor touched.
    int firstVisibleStrip = 0;
    bool draw95 = false;
    std::vector<MaskSetup> masks;
    std::vector<ActorSetup> actors;
};

// The redraw and restore bytes of actors 0..61.
struct Bytes {
    // One entry per actor 0..kMaxActor, indexed by actor number. The defaulted == compares the two
    // forms, and gtest prints a mismatch through the operator below.
    std::vector<int> redraw, restore;
    bool operator==(const Bytes&) const = default;
};

// Prints only actors with either byte set, as number:redrawrestore. For example, 5:11 is actor 5
// with both bytes set, which keeps failure messages short.
std::ostream& operator<<(std::ostream& out, const Bytes& b) {
    out << "redraw/restore";
    for (int n = 0; n <= kMaxActor; ++n)
        if (b.redraw[n] || b.restore[n]) out << ' ' << n << ':' << b.redraw[n] << b.restore[n];
    return out;
}

// Reads actor 0 too, so a pass that marked actor 0 through bit 0 of a mask would show in the
// comparison.
Bytes Taken() {
    Bytes b;
    for (int n = 0; n <= kMaxActor; ++n) {
        b.redraw.push_back(GetActorRecord(n).redraw);
        b.restore.push_back(GetActorRecord(n).restoreBackground);
    }
    return b;
}

std::vector<int> WithRedraw(const Bytes& b) {
    std::vector<int> out;
    for (int n = 0; n <= kMaxActor; ++n)
        if (b.redraw[n]) out.push_back(n);
    return out;
}

// The spreading pass is judged by the actors left with both bytes. No sharing case starts an actor
// with restore set, so an empty list there shows that the pass never sets it.
std::vector<int> WithBoth(const Bytes& b) {
    std::vector<int> out;
    for (int n = 0; n <= kMaxActor; ++n)
        if (b.redraw[n] && b.restore[n]) out.push_back(n);
    return out;
}

// Actors 1..kMaxActor is the expected result when a strip's mask has every bit set; bit 0 is not
// among them.
std::vector<int> EveryActor() {
    std::vector<int> out;
    for (int n = 1; n <= kMaxActor; ++n) out.push_back(n);
    return out;
}

class ActorStripsTest : public testenv::GraphicsTest {
protected:
    // Zeroes every actor's redraw, restore, costume and shadow bytes so each scene starts alike,
    // whatever the last pass left. Extents are reset only for actors 1 and up, since
    // ResetActorStripExtents refuses actor 0.
    static void Load(const Scene& scene) {
        ClearStripActorMasks();
        SetFirstVisibleStrip(scene.firstVisibleStrip);
        SetGlobalVar(kVarActorDraw95, scene.draw95 ? 1 : 0);
        for (int n = 0; n <= kMaxActor; ++n) {
            ActorRecord& a = MutableActorRecord(n);
            a.redraw = 0;
            a.restoreBackground = 0;
            a.costume = 0;
            a.shadowImage = 0;
            if (n > 0) ResetActorStripExtents(n);
        }
        for (const MaskSetup& m : scene.masks) OrStripActorMask(m.roomStrip, m.mask);
        for (const ActorSetup& s : scene.actors) {
            ActorRecord& a = MutableActorRecord(s.actor);
            a.redraw = s.redraw;
            a.restoreBackground = s.restore;
            a.costume = s.costume;
            a.shadowImage = s.shadowImage;
            // Rows are written only for the named strips. Other strips keep the reset extents (top
            // 480, bottom 0), which meet no rows.
            for (int strip = s.firstStrip; strip <= s.lastStrip; ++strip) {
                a.stripTops[strip] = s.top;
                a.stripBottoms[strip] = s.bottom;
            }
        }
    }

    // Runs a pass on the scene and answers the bytes it leaves.
    static Bytes Run(const Scene& scene, void (*pass)()) {
        // Because Load clears what the last run left, the two forms can run one after the other on
        // the same scene.
        Load(scene);
        pass();
        return Taken();
    }

    // Both forms of both passes on the scene: the same bytes.
    static void ExpectFormsAgree(const Scene& scene, const std::string& name) {
        EXPECT_EQ(Run(scene, MarkStripSharingActors), Run(scene, MarkStripSharingActorsPlain))
            << "sharing, " << name;
        EXPECT_EQ(Run(scene, MarkActorsForRedraw), Run(scene, MarkActorsForRedrawPlain)) << "spreading, " << name;
    }
};

TEST_F(ActorStripsTest, SharingActorsAreThoseInAMaskOfMoreThanOneBit) {
    // A strip whose mask has two or more bits set marks every actor bit in it for redraw. A drawn
    // bit or bit 0 counts toward the two but marks no actor. Only the view's strips are read: with
    // the view at 10, strip 9 is skipped and strip 89, its last, is read. A view at 300 still
    // reads strip 319 and one at -5 still reads strip 0, while masks in strips 299, 75 or 90 mark
    // no one.
    const struct {
        const char* name;
        Scene scene;
        std::vector<int> redrawn;
    } cases[] = {
        {"nothing drawn", {}, {}},
        {"an actor alone", {.masks = {{3, StripMaskBit(5)}}}, {}},
        {"two actors in a strip", {.masks = {{3, StripMaskBit(5) | StripMaskBit(9)}}}, {5, 9}},
        {"the first and last actors", {.masks = {{79, StripMaskBit(1) | StripMaskBit(61)}}}, {1, 61}},
        {"an actor under an object", {.masks = {{0, StripMaskBit(7) | kObjectDrawn}}}, {7}},
        {"an actor over the background", {.masks = {{40, StripMaskBit(7) | kBackgroundDrawn}}}, {7}},
        {"bit 0 is no actor's but shares", {.masks = {{2, StripMaskBit(0) | StripMaskBit(4)}}}, {4}},
        {"drawn bits only", {.masks = {{2, kObjectDrawn | kBackgroundDrawn}, {3, StripMaskBit(0)}}}, {}},
        {"alone in one strip, shared in another",
         {.masks = {{1, StripMaskBit(8)}, {2, StripMaskBit(8) | StripMaskBit(20)}}},
         {8, 20}},
        {"sharing in a strip left of the view",
         {.firstVisibleStrip = 10, .masks = {{9, StripMaskBit(8) | StripMaskBit(20)}, {10, StripMaskBit(3)}}},
         {}},
        {"sharing in the last strip of a scrolled view",
         {.firstVisibleStrip = 10, .masks = {{89, StripMaskBit(8) | StripMaskBit(20)}, {90, 6}}},
         {8, 20}},
        {"a view past the room's end",
         {.firstVisibleStrip = 300, .masks = {{319, StripMaskBit(8) | StripMaskBit(20)}, {299, 6}}},
         {8, 20}},
        {"a view before the room's start",
         {.firstVisibleStrip = -5, .masks = {{0, StripMaskBit(30) | StripMaskBit(31)}, {75, 6}}},
         {30, 31}},
        {"every bit in one strip", {.masks = {{50, ~uint64_t{0}}}}, EveryActor()},
    };
    for (const auto& c : cases) {
        const Bytes fast = Run(c.scene, MarkStripSharingActors);
        EXPECT_EQ(WithRedraw(fast), c.redrawn) << c.name;
        EXPECT_EQ(fast, Run(c.scene, MarkStripSharingActorsPlain)) << c.name;
        EXPECT_EQ(WithBoth(fast), std::vector<int>{}) << c.name << ": the restore bytes are left alone";
    }
}

TEST_F(ActorStripsTest, SpreadingReachesActorsThroughOverlapsAndDrawnStrips) {
    // An actor is pulled in through a strip whose mask holds its bit. This happens when its rows
    // meet, inclusively, those of another actor in that mask already holding either byte, or when
    // the mask has the object bit. Each actor pulled in ends with both bytes. An actor with a
    // costume and a shadow image is always marked, and variable 95 marks every actor in a costume.
    // Actor 6 there has no costume and rows apart from actor 5's, so it stays out.
    const struct {
        const char* name;
        Scene scene;
        std::vector<int> both;
    } cases[] = {
        {"a restored actor and one overlapping it",
         {.masks = {{2, StripMaskBit(5) | StripMaskBit(6)}},
          .actors = {{5, false, true, 2, 2, 10, 20}, {6, false, false, 2, 2, 15, 30}}},
         {5, 6}},
        {"rows that do not meet",
         {.masks = {{2, StripMaskBit(5) | StripMaskBit(6)}},
          .actors = {{5, false, true, 2, 2, 10, 20}, {6, false, false, 2, 2, 21, 30}}},
         {}},
        {"rows that touch at one row",
         {.masks = {{2, StripMaskBit(5) | StripMaskBit(6)}},
          .actors = {{5, true, false, 2, 2, 10, 20}, {6, false, false, 2, 2, 20, 30}}},
         {5, 6}},
        {"neither being redrawn",
         {.masks = {{2, StripMaskBit(5) | StripMaskBit(6)}},
          .actors = {{5, false, false, 2, 2, 10, 20}, {6, false, false, 2, 2, 15, 30}}},
         {}},
        {"an object drawn over an actor",
         {.masks = {{4, StripMaskBit(12) | kObjectDrawn}}, .actors = {{12, false, false, 4, 4, 0, 5}}},
         {12}},
        // 7 meets 10 (restored) in strip 9 and 5 meets 7 in strip 3, which
        // the pass reaches first: 5 comes in only on the second pass.
        {"a chain over two passes",
         {.masks = {{3, StripMaskBit(5) | StripMaskBit(7)}, {9, StripMaskBit(7) | StripMaskBit(10)}},
          .actors = {{5, false, false, 3, 3, 0, 50},
                     {7, false, false, 3, 9, 40, 60},
                     {10, false, true, 9, 9, 55, 70}}},
         {5, 7, 10}},
        {"a shadow is always redrawn",
         {.actors = {{33, false, false, 0, 0, 0, 0, 1, 4}, {34, false, false, 0, 0, 0, 0, 0, 4}}},
         {33}},
        {"variable 95 redraws every actor in costume",
         {.draw95 = true,
          .masks = {{2, StripMaskBit(5) | StripMaskBit(6)}},
          .actors = {{5, false, false, 2, 2, 10, 20}, {6, false, false, 2, 2, 40, 50, 0}, {61, false, false, 0, 0, 0, 0}}},
         {5, 61}},
        {"overlaps left of the view",
         {.firstVisibleStrip = 20,
          .masks = {{19, StripMaskBit(5) | StripMaskBit(6)}, {20, kObjectDrawn}},
          .actors = {{5, false, true, 0, 79, 10, 20}, {6, false, false, 0, 79, 15, 30}}},
         {}},
    };
    for (const auto& c : cases) {
        const Bytes fast = Run(c.scene, MarkActorsForRedraw);
        // WithBoth drops actors holding only one byte, so the expected lists name only actors the
        // pass finished marking.
        EXPECT_EQ(WithBoth(fast), c.both) << c.name;
        EXPECT_EQ(fast, Run(c.scene, MarkActorsForRedrawPlain)) << c.name;
    }
}

// Scenes drawn at random: crowded and sparse strips, drawn bits, bit 0,
// views scrolled past either end of the room, some bytes already set.
TEST_F(ActorStripsTest, BothFormsAgreeOnRandomScenes) {
    // A fixed seed makes each round repeatable, so the round number in a failure message picks out
    // the scene.
    std::mt19937 rng(71);
    for (int round = 0; round < 300; ++round) {
        Scene scene;
        // Views of 240 and 300 run past the room's right end and -3 runs before its left, the
        // edges the hand-made cases also cover.
        const int views[] = {0, 0, 0, 17, 240, 300, -3};
        scene.firstVisibleStrip = views[rng() % std::size(views)];
        scene.draw95 = rng() % 10 == 0;
        // Mask bits are drawn from 0..crowd-1 while actors 1..crowd get extents. So bit 0, and
        // actors whose bit never appears, both turn up.
        const int crowd = 1 + static_cast<int>(rng() % kMaxActor);
        for (int k = 0; k < 40; ++k) {
            uint64_t mask = 0;
            const int bits = static_cast<int>(rng() % 4);
            for (int b = 0; b < bits; ++b) mask |= StripMaskBit(static_cast<int>(rng() % crowd));
            if (rng() % 8 == 0) mask |= rng() % 2 ? kObjectDrawn : kBackgroundDrawn;
            scene.masks.push_back({static_cast<int>(rng() % kNumRoomStrips), mask});
        }
        for (int n = 1; n <= crowd; ++n) {
            // Extents span up to 12 strips held inside the visible ones, and up to 120 rows below
            // a top under 400. About one actor in six starts with each byte set, one in five has
            // no costume and one in twenty a shadow image.
            const int first = static_cast<int>(rng() % kNumStrips);
            const int last = std::min(kNumStrips - 1, first + static_cast<int>(rng() % 12));
            const int top = static_cast<int>(rng() % 400);
            scene.actors.push_back({n, rng() % 6 == 0, rng() % 6 == 0, first, last, top,
                                    top + static_cast<int>(rng() % 120), rng() % 5 != 0 ? 1u : 0u,
                                    rng() % 20 == 0 ? 2u : 0u});
        }
        ExpectFormsAgree(scene, "round " + std::to_string(round));
        // Stops at the first failing round, so the log shows only the first scene on which the
        // forms part.
        if (HasFailure()) return;
    }
}

}  // namespace
