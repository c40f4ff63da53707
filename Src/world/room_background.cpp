/*
 * Redraws the room each frame: the background picture, strip by strip or as one bitmap, then each
 * local object's image for its state. DrawRoomBackground picks what to draw from the camera's
 * motion and the redraw flags. The scroll direction it gets decides which strips of each object
 * are drawn. The redraw-marked flag is read by DrawObject and is cleared only after the objects
 * are drawn.
 */
#include "world/room_background.h"

#include <cstdio>

#include "core/byte_order.h"
#include "core/error_report.h"
#include "gfx/room_redraw.h"
#include "gfx/room_strips.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_draw_queue.h"
#include "store/block_finder.h"
#include "store/globs.h"
#include "store/room.h"
#include "world/camera.h"
#include "world/object_state.h"
#include "world/objects.h"
#include "world/talk_text.h"

namespace {

constexpr uint32_t kSMAP = MakeId("SMAP");
constexpr uint32_t kBMAP = MakeId("BMAP");
constexpr uint32_t kOBIM = MakeId("OBIM");
constexpr int kUnitPixels = 8;

void DrawAllStrips() {
    DrawRoomStripsFrom(0, kNumStrips);
}

// The strip redraw of a picture made of strips; answers the scroll direction
// for the objects.
int DrawRoomStripsForFrame(int32_t moved) {
    if (IsFullRedraw()) {
        SetRedrawMarked(false);
        DrawAllStrips();
        return kScrollNone;
    }
    if (IsRedrawMarked()) {
        // s is a screen strip, strip its room strip; only strips whose mask has the
        // background-drawn bit are drawn again.
        for (int s = 0; s < kNumStrips; ++s) {
            const int strip = FirstVisibleStrip() + s;
            if (strip < kNumRoomStrips && (GetStripActorMask(strip) & StripMaskBit(kBackgroundDrawnBit)))
                DrawRoomStripsFrom(s, 1);
        }
        // When the full-redraw flag is set once the marked strips are drawn, every visible strip
        // is drawn anyway.
        if (IsFullRedraw()) DrawAllStrips();
        return kScrollNone;
    }
    // A move of exactly one strip (8 pixels) draws only the strip it uncovers; any other move
    // draws them all.
    if (moved == kUnitPixels) {
        DrawRoomStripsFrom(kNumStrips - 1, 1);
        return kScrollRight;
    }
    if (moved == -kUnitPixels) {
        DrawRoomStripsFrom(0, 1);
        return kScrollLeft;
    }
    if (moved != 0) DrawAllStrips();
    return kScrollNone;
}

// Whether the parents of row index allow it to be drawn: each parent named
// on the way must have the state its child asks for. A chain that comes back
// on itself ends after as many steps as there are rows.
bool ParentChainHolds(int index) {
    int steps = LocalObjectCount();
    for (const ObjectRow* row = &GetObjectRow(index); row->parent != 0 && steps-- > 0;) {
        const ObjectRow& parent = GetObjectRow(static_cast<int>(row->parent));
        // The parent's live global state is compared, not the state copied into its row.
        if (static_cast<uint32_t>(getState(static_cast<int>(parent.number))) != row->parentState)
            return false;
        row = &parent;
    }
    return true;
}

}  // namespace

bool RoomBackgroundNeedsRedraw() {
    return GetCameraX() != GetCameraPreviousX() || IsRedrawMarked() || IsFullRedraw();
}

void DrawRoomBackground() {
    const int32_t moved = GetCameraX() - GetCameraPreviousX();
    // Talk text is stopped whenever the camera moved since the last frame.
    if (moved != 0 && IsTalkTextShown()) StopTalking();
    uint8_t* picture = CurrentRoomPicture();
    if (!picture) return;
    int scroll = kScrollNone;
    if (FindBlockHook(kBMAP, picture)) {
        // A bitmap picture is drawn only on a full redraw, and its objects get no scroll
        // direction.
        if (IsFullRedraw()) DrawRoomBitmap();
    } else if (FindBlockHook(kSMAP, picture)) {
        scroll = DrawRoomStripsForFrame(moved);
    }
    RedrawRoomObjects(scroll);
    // Cleared only here: DrawObject reads this flag to draw every strip of each object.
    SetRedrawMarked(false);
    DrawQueuedWizImages();
}

void RedrawRoomObjects(int scroll) {
    for (bool flobjects : {false, true}) {
        for (int i = LocalObjectCount(); i >= 1; --i) {
            const ObjectRow& row = GetObjectRow(i);
            if ((row.flobject != 0) != flobjects || row.number == 0) continue;
            if (getState(static_cast<int>(row.number)) == 0 || !ParentChainHolds(i)) continue;
            DrawObject(i, scroll);
        }
    }
}

void DrawObject(int index, int scroll) {
    if (IsObjectDrawingOff() || index < 1 || index > LocalObjectCount()) return;
    // A marked redraw draws all of the object's visible strips, whatever the scroll.
    if (IsRedrawMarked()) scroll = kScrollNone;
    SetCurrentVirtScreen(0);
    const ObjectRow& row = GetObjectRow(index);
    // Position and width are in strips; 64-bit keeps x + width from overflowing.
    const int64_t x = row.x, width = row.width;
    const int firstVisible = FirstVisibleStrip();
    const int lastVisible = firstVisible + kNumStrips - 1;
    if (width <= 0 || x > lastVisible || x + width < firstVisible) return;

    uint8_t* obim = nullptr;
    if (row.flobject != 0) {
        if (uint8_t* glob = GetGlobAddr(kGlobFlobject, static_cast<int>(row.flobject)))
            obim = FindBlockHook(kOBIM, glob);
    } else if (uint8_t* room = GetGlobAddr(kGlobRoom, CurrentRoom())) {
        // A room object's "OBIM" lies at its row's offset in the room glob; a flobject's is looked
        // up inside its own glob.
        obim = room + row.imageOffset;
    }
    if (!obim) return;
    char tag[5];
    // The state's low byte in two uppercase hex digits names the image block: state 26 gives
    // "IM1A".
    std::snprintf(tag, sizeof tag, "IM%02X",
                  static_cast<unsigned>(getState(static_cast<int>(row.number)) & 0xFF));
    uint8_t* picture = FindBlockHook(ReadLE32(tag), obim);
    if (!picture) return;

    // Counts the object's strips that are visible and inside the room, and marks each as
    // object-drawn. Example: x 10, width 4, first visible strip 12, no scroll: strips 12 and 13
    // count, so firstCounted is 12 and drawing starts 2 strips into the picture.
    int firstCounted = -1, count = 0;
    for (int64_t s = x; s < x + width; ++s) {
        if (s < firstVisible || s > lastVisible || s >= kNumRoomStrips) continue;
        if (scroll == kScrollLeft && s != firstVisible) continue;
        if (scroll == kScrollRight && s != lastVisible) continue;
        OrStripActorMask(static_cast<int>(s), StripMaskBit(kObjectDrawnBit));
        if (count++ == 0) firstCounted = static_cast<int>(s);
    }
    const int number = static_cast<int>(row.number);
    if (FindBlockHook(kSMAP, picture)) {
        if (count == 0) return;
        SetStripDrawTarget(firstCounted, row.y * kUnitPixels, row.height * kUnitPixels);
        DrawRoomStrips(picture, static_cast<int>(firstCounted - x), count, row.flags & kObjectOrDepthPlanes,
                       "Object", number);
    } else if (FindBlockHook(kBMAP, picture)) {
        // A bitmap image is drawn whole even when no strip was counted.
        DrawObjectBitmap(picture, index, row.x * kUnitPixels, row.y * kUnitPixels, row.width * kUnitPixels,
                         row.height * kUnitPixels);
    } else {
        DRISKERROR("Can't locate object (%d) compression type", index);
    }
}
