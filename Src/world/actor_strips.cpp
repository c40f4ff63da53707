#include "world/actor_strips.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "gfx/charset.h"
#include "gfx/virtual_screens.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"
#include "world/actors.h"

namespace {

constexpr uint64_t kActorBits = (uint64_t{1} << 62) - 1;  // bits 0..61
// The bits of actors 1..61 (bit 0 is no actor's).
constexpr uint64_t kActorNumberBits = ((uint64_t{1} << (kMaxActor + 1)) - 1) & ~uint64_t{1};
constexpr uint64_t kDrawnOverBits = (uint64_t{1} << kObjectDrawnBit) | (uint64_t{1} << kBackgroundDrawnBit);

// Room strip of visible strip s; the mask of a strip past the room's 320 is
// empty.
int RoomStrip(int s) {
    return FirstVisibleStrip() + s;
}

uint64_t VisibleMask(int s) {
    const int strip = RoomStrip(s);
    return strip >= 0 && strip < kNumRoomStrips ? GetStripActorMask(strip) : 0;
}

void SetBoth(ActorRecord& a) {
    a.redraw = 1;
    a.restoreBackground = 1;
}

// Whether actor j in strip s overlaps actor i's rows there while one of
// them is being redrawn or restored.
bool OverlapsRedrawn(const ActorRecord& i, const ActorRecord& j, int s) {
    if (j.stripBottoms[s] < i.stripTops[s] || j.stripTops[s] > i.stripBottoms[s]) return false;
    return i.restoreBackground || i.redraw || j.restoreBackground || j.redraw;
}

// The visible strips that lie in the room: s = from .. to - 1 of the 80,
// room strip first + s.
struct VisibleRoomStrips {
    int first, from, to;
};

VisibleRoomStrips InRoom() {
    const int first = FirstVisibleStrip();
    return {first, std::max(0, -first), std::min(kNumStrips, kNumRoomStrips - first)};
}

// Whether a mask holds more than one bit.
bool SharedMask(uint64_t m) {
    return (m & (m - 1)) != 0;
}

// One pass of the spreading, strip by strip and actor by actor in number
// order as the plain pass goes, visiting only the actors whose bits the
// strip's mask holds; true when it set some byte.
bool SpreadOnce() {
    const uint64_t* masks = StripActorMasks();
    const VisibleRoomStrips v = InRoom();
    bool changed = false;
    for (int s = v.from; s < v.to; ++s) {
        const uint64_t m = masks[v.first + s];
        // An actor alone in its strip is passed over.
        if (!SharedMask(m)) continue;
        const uint64_t actors = m & kActorNumberBits;
        for (uint64_t is = actors; is != 0; is &= is - 1) {
            const int i = std::countr_zero(is);
            ActorRecord& a = MutableActorRecord(i);
            if (a.redraw && a.restoreBackground) continue;
            if (m & kDrawnOverBits) {
                SetBoth(a);
                changed = true;
                continue;
            }
            for (uint64_t js = actors & ~StripMaskBit(i); js != 0; js &= js - 1) {
                if (!OverlapsRedrawn(a, GetActorRecord(std::countr_zero(js)), s)) continue;
                SetBoth(a);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// The same pass testing every actor number against every strip.
bool SpreadOncePlain() {
    bool changed = false;
    for (int s = 0; s < kNumStrips; ++s) {
        const uint64_t m = VisibleMask(s);
        if ((m & kActorBits) == 0) continue;
        for (int i = 1; i <= kMaxActor; ++i) {
            const uint64_t bit = StripMaskBit(i);
            if ((m & bit) == 0 || m == bit) continue;
            ActorRecord& a = MutableActorRecord(i);
            if (a.redraw && a.restoreBackground) continue;
            if (m & kDrawnOverBits) {
                SetBoth(a);
                changed = true;
                continue;
            }
            for (int j = 1; j <= kMaxActor; ++j) {
                if (j == i || (m & StripMaskBit(j)) == 0) continue;
                if (!OverlapsRedrawn(a, GetActorRecord(j), s)) continue;
                SetBoth(a);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// Restores rows top .. bottom - 1 of visible strips first..last from the
// background to the screen.
void RestoreRun(int first, int last, int top, int bottom) {
    const VirtualScreen& vs = GetVirtualScreen(0);
    uint8_t* pixels = ScreenPixels(0);
    const uint8_t* background = ScreenBackground(0);
    if (!pixels || !background) return;
    top = std::max(top, 0);
    bottom = std::min<int>(bottom, static_cast<int>(vs.height));
    if (top >= bottom) return;
    const int64_t at = int64_t{vs.xOffset} + int64_t{top} * kBufferPitch + first * kStripWidth;
    if (RectOverlapsText(first * kStripWidth, top, first * kStripWidth + kStripWidth, bottom)) {
        const uint8_t* mask = GetGlobAddr(kGlobBuffer, kTextMaskBuffer);
        if (!mask) return;
        CopyStripUnderTextMask(pixels + at, background + at,
                               mask + int64_t{top} * kTextMaskPitch + FirstVisibleStrip() + first,
                               bottom - top);
        return;
    }
    const int width = (last - first + 1) * kStripWidth;
    for (int row = top; row < bottom; ++row) {
        const int64_t r = at + int64_t{row - top} * kBufferPitch;
        std::copy_n(background + r, width, pixels + r);
    }
}

}  // namespace

void MarkStripSharingActors() {
    // Every actor in a mask of more than one bit shares its strip: one pass
    // over the masks gives all of them, whatever their number.
    const uint64_t* masks = StripActorMasks();
    const VisibleRoomStrips v = InRoom();
    uint64_t sharing = 0;
    for (int s = v.from; s < v.to; ++s) {
        const uint64_t m = masks[v.first + s];
        if (SharedMask(m)) sharing |= m;
    }
    for (sharing &= kActorNumberBits; sharing != 0; sharing &= sharing - 1)
        MutableActorRecord(std::countr_zero(sharing)).redraw = 1;
}

void MarkStripSharingActorsPlain() {
    for (int s = 0; s < kNumStrips; ++s) {
        const uint64_t m = VisibleMask(s);
        if ((m & kActorBits) == 0) continue;
        for (int n = 1; n <= kMaxActor; ++n) {
            const uint64_t bit = StripMaskBit(n);
            if ((m & bit) != 0 && m != bit) MutableActorRecord(n).redraw = 1;
        }
    }
}

namespace {

void MarkActorsForRedrawWith(bool (*spreadOnce)()) {
    if (GetGlobalVar(kVarActorDraw95) != 0) {
        for (int n = 1; n <= kMaxActor; ++n) {
            ActorRecord& a = MutableActorRecord(n);
            if (a.costume != 0) SetBoth(a);
        }
        return;
    }
    for (int n = 1; n <= kMaxActor; ++n) {
        ActorRecord& a = MutableActorRecord(n);
        // A shadow blends with what lies under it, so it is always redrawn.
        if (a.costume != 0 && a.shadowImage != 0) SetBoth(a);
    }
    while (spreadOnce()) {
    }
}

}  // namespace

void MarkActorsForRedraw() {
    MarkActorsForRedrawWith(SpreadOnce);
}

void MarkActorsForRedrawPlain() {
    MarkActorsForRedrawWith(SpreadOncePlain);
}

void RedrawActorStrips() {
    bool any = false;
    for (int n = 1; n <= kMaxActor; ++n) {
        ActorRecord& a = MutableActorRecord(n);
        if (a.flags & kActorNoErase) a.restoreBackground = 0;
        any = any || a.restoreBackground;
    }
    if (!any) return;
    for (int s = 0; s < kNumStrips; ++s) {
        const int strip = RoomStrip(s);
        if (strip < 0 || strip >= kNumRoomStrips) continue;
        // Objects and background drawn here live for one frame only.
        ClearStripActorMaskBits(strip, kDrawnOverBits);
        uint64_t work = GetStripActorMask(strip) & kActorBits;
        for (int n = 1; n <= kMaxActor && work != 0; ++n) {
            const uint64_t bit = StripMaskBit(n);
            if ((work & bit) == 0) continue;
            work &= ~bit;
            const ActorRecord& a = GetActorRecord(n);
            if (!a.restoreBackground) continue;
            int top = a.stripTops[s];
            int bottom = a.stripBottoms[s] + 1;
            int last = s;
            for (int j = s + 1; j < kNumStrips; ++j) {
                const int rj = RoomStrip(j);
                if (rj >= kNumRoomStrips || (GetStripActorMask(rj) & bit) == 0) break;
                const int tj = a.stripTops[j], bj = a.stripBottoms[j] + 1;
                if (!(tj < bj && bj >= top && tj <= bottom)) break;
                const int t = std::min(top, tj), b = std::max(bottom, bj);
                if (RectOverlapsText(s * kStripWidth, t, j * kStripWidth + kStripWidth, b)) break;
                top = t;
                bottom = b;
                last = j;
            }
            for (int j = s; j <= last; ++j) {
                ClearStripActorMaskBits(RoomStrip(j), bit);
                MarkDirtyRect(0, j * kStripWidth, j * kStripWidth, top, bottom, 0);
            }
            if (top < bottom && !IsActorDrawingStopped()) RestoreRun(s, last, top, bottom);
        }
    }
    for (int n = 1; n <= kMaxActor; ++n) MutableActorRecord(n).restoreBackground = 0;
}

void MarkAllActorsForRedraw() {
    for (int n = 1; n <= kMaxActor; ++n) SetBoth(MutableActorRecord(n));
}
