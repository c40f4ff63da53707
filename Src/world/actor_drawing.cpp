/*
 * Draws the actors of the current room once per frame and finds the actor drawn at a point.
 * DrawActors takes the room's actors from ActorDrawOrder, sorted by layer and then y. For each
 * actor with a costume it calls DrawActor and AnimateActor, and then ProcessAnimQueue runs the
 * queued animation commands. DrawActor picks the talk condition unless a script holds it, works
 * out the screen position and depth, and draws either the costume or, for an actor shown as an
 * image, the image with its screen area marked in the strips. FindActorAtPoint reads the per-strip
 * actor masks and the actors' drawn rows.
 */
#include "world/actor_drawing.h"

#include <algorithm>
#include <array>

#include "core/error_report.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "script/random_range.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "sound/sound_commands.h"
#include "sound/sound_layer.h"
#include "store/room.h"
#include "world/actor_strips.h"
#include "world/actors.h"
#include "world/animation.h"
#include "world/costume_renderer.h"
#include "world/object_state.h"

namespace {

// The talk condition is read from variable 19 of sound 1, but only while that sound has a command
// list.
constexpr int kTalkSound = 1;
constexpr int kTalkSoundVar = 19;
// FindActorAtPoint passes over actors of this class.
constexpr int kUntouchableClass = 32;

// Gives 1..10 for a non-negative draw, so chance never picks 11..13.
int RandomTalkCondition() {
    return RandomNext() % 10 + 1;
}

// The talking actor's talk condition follows its talk sound, or chance.
void RefreshTalkCondition(int actor) {
    // Any actor other than the talking one goes back to talk condition 1.
    if (GetGlobalVar(kVarTalkingActor) != actor) {
        SetActorTalkConditionFromAkos(actor, 1);
        return;
    }
    // Downward: the sound layer answers for the sound's command program.
    int n = SoundHasCommandList(kTalkSound) ? GetSoundVar(kTalkSound, kTalkSoundVar) : RandomTalkCondition();
    // A sound variable of 0 or -1 falls back to chance, so the actor always gets a condition of 1
    // or more.
    if (n == -1 || n == 0) n = RandomTalkCondition();
    SetActorTalkConditionFromAkos(actor, n);
}

// Orders by layer, then y (both signed).
bool KeyLess(int a, int b) {
    const ActorRecord& x = GetActorRecord(a);
    const ActorRecord& y = GetActorRecord(b);
    // Both keys are compared signed, and two actors with the same layer and y compare equal.
    if (x.layer != y.layer) return x.layer < y.layer;
    return x.y < y.y;
}

}  // namespace

void DrawActor(int actor) {
    ActorRecord& a = CheckedActor(actor);
    if (a.costume == 0) return;
    // SetActorTalkCondition sets talkConditionHeld so that a script's choice survives this
    // drawing. The refresh also waits for animCounter to reach 0.
    if (!a.talkConditionHeld && a.animCounter == 0) RefreshTalkCondition(actor);
    // The hold is cleared here, so it lasts for one drawing only.
    a.talkConditionHeld = 0;

    CostumePlacement at;
    // For example, x 200, animOffsetX 4 and a screen 0 scroll of 40 give a screen x of 164.
    at.x = a.x + a.animOffsetX - static_cast<int32_t>(GetVirtualScreen(0).xOffset);
    at.y = a.y + a.animOffsetY - a.elevation;
    // The actor's plane is capped at the last z-plane, and at 0 when the room has no planes. A
    // nonzero forcedZPlane replaces it without any cap.
    at.zPlane = std::min<int>(a.zPlane, std::max(ZPlaneCount() - 1, 0));
    if (a.forcedZPlane != 0) at.zPlane = a.forcedZPlane;
    UpdateActorScale(actor);
    // The costume path draws on every call, while the image path below draws only when redraw is
    // set.
    if (a.actorImage == 0) {
        set_actor_palette(actor);
        DrawCostume(actor, at);
        return;
    }
    if (!a.redraw) return;
    // An actor shown as an image: its state 0 with the top-left at the
    // screen position, into the background or onto the screen; the screen
    // area is marked with the actor's strip bit for the strip passes.
    const int image = static_cast<int>(a.actorImage);
    DrawWiz(image, 0, at.x, at.y, a.drawIntoBackground ? kWizFlagMarkOnly : kWizFlagForeground, 0, nullptr, 0,
            nullptr);
    // The image's rectangle, cut to screen 0: nothing is marked for an image
    // wholly off the screen.
    const VirtualScreen& vs = GetVirtualScreen(0);
    // The sums are done in 64 bits so that a large x plus the image width cannot overflow. For
    // example, x -10 and width 30 give left 0 and right 19.
    const int64_t left = std::max<int64_t>(at.x, 0), top = std::max<int64_t>(at.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{at.x} + GetWizWidth(image, 0) - 1, int64_t{vs.width} - 1);
    const int64_t bottom =
        std::min<int64_t>(int64_t{at.y} + GetWizHeight(image, 0) - 1, int64_t{vs.height} - 1);
    if (left > right || top > bottom) return;
    const auto l = static_cast<int32_t>(left), t = static_cast<int32_t>(top), r = static_cast<int32_t>(right),
               b = static_cast<int32_t>(bottom);
    // The dirty rectangle takes an exclusive bottom, hence b + 1, while the strip extents take the
    // inclusive bottom.
    MarkDirtyRect(0, l, r, t, b + 1, StripMaskBit(actor));
    ExtendActorStripExtents(actor, l, t, r, b);
}

// order must have room for kMaxActor entries, and actor 0 is never listed. Comparing every pair
// (i, j) and swapping whenever order[i] sorts before order[j] leaves the list in ascending order:
// lower layer first, then lower y. This costs n² key comparisons.
int ActorDrawOrder(int* order) {
    int n = 0;
    for (int actor = 1; actor <= kMaxActor; ++actor)
        if (static_cast<int>(GetActorRecord(actor).room) == CurrentRoom()) order[n++] = actor;
    // The exchange sort the games were drawn with; it is not stable.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (KeyLess(order[i], order[j])) std::swap(order[i], order[j]);
    return n;
}

void DrawActors() {
    if (IsActorDrawingStopped()) return;
    // kMaxActor entries are enough, because only actors 1..kMaxActor can be listed.
    std::array<int, kMaxActor> order{};
    const int n = ActorDrawOrder(order.data());
    if (n == 0) return;
    for (int k = 0; k < n; ++k) {
        const int actor = order[k];
        // The check is repeated here so that an actor without a costume is not animated either.
        if (GetActorRecord(actor).costume == 0) continue;
        DrawActor(actor);
        AnimateActor(actor);
        // While this global is 0, the strip-sharing pass runs after each actor, so actors that
        // share a strip with one just drawn are marked for redraw.
        if (GetGlobalVar(kVarActorDraw95) == 0) MarkStripSharingActors();
    }
    ProcessAnimQueue();
}

void DrawActorToBackground(int actor, int32_t x, int32_t y) {
    ActorRecord& a = CheckedActor(actor);
    a.x = x;
    a.y = y;
    // The drawn rows and strip extents are saved beforehand, so the result is the union of the old
    // values and what the two drawings leave.
    const int32_t top = a.drawnTop, bottom = a.drawnBottom;
    std::array<int32_t, kNumActorStrips> tops, bottoms;
    std::copy_n(a.stripTops, kNumActorStrips, tops.begin());
    std::copy_n(a.stripBottoms, kNumActorStrips, bottoms.begin());
    // The first drawing goes to the background, which for an image actor means a mark-only draw.
    // redraw is set before each drawing because the image path skips drawing without it.
    a.drawIntoBackground = 1;
    a.redraw = 1;
    DrawActor(actor);
    a.drawIntoBackground = 0;
    a.redraw = 1;
    DrawActor(actor);
    // After the second drawing, redraw is left off.
    a.redraw = 0;
    a.drawnTop = std::min(top, a.drawnTop);
    a.drawnBottom = std::max(bottom, a.drawnBottom);
    for (int s = 0; s < kNumActorStrips; ++s) {
        a.stripTops[s] = std::min(tops[s], a.stripTops[s]);
        a.stripBottoms[s] = std::max(bottoms[s], a.stripBottoms[s]);
    }
}

int FindActorAtPoint(int32_t x, int32_t y) {
    // Division truncates toward zero, so an x slightly below 0 still lands on strip 0.
    const int32_t strip = x / kStripWidth;
    if (strip < 0 || strip >= RoomWidthStrips() || strip >= kNumRoomStrips) return 0;
    const uint64_t mask = GetStripActorMask(strip);
    // The strip holds no actor bit among bits 0..61, so there is nothing to find.
    if ((mask & ((uint64_t{1} << 62) - 1)) == 0) return 0;
    int best = 0;
    bool found = false;
    for (int n = 1; n <= kMaxActor; ++n) {
        if ((mask & StripMaskBit(n)) == 0 || getClass(n, kUntouchableClass) != 0) continue;
        const ActorRecord& a = GetActorRecord(n);
        // The point's y must lie within the actor's drawn rows, both ends included.
        if (y < a.drawnTop || y > a.drawnBottom) continue;
        // The actor with the largest y wins, and on a tie the lower-numbered actor is kept.
        if (!found || a.y > GetActorRecord(best).y) best = n;
        found = true;
    }
    return best;
}
