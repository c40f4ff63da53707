/*
 * Keeps the three room-redraw flags in one file-local state behind plain setters and getters;
 * nothing here ties one flag to another, and ResetRoomRedraw sets every flag back to false at
 * once.
 */
#include "gfx/room_redraw.h"

namespace {

struct RoomRedrawState {
    bool fullRedraw = false;
    bool redrawMarked = false;
    bool objectDrawingOff = false;
};

RoomRedrawState g_redraw;

}  // namespace

void SetFullRedraw() {
    g_redraw.fullRedraw = true;
}
void ClearFullRedraw() {
    g_redraw.fullRedraw = false;
}
bool IsFullRedraw() {
    return g_redraw.fullRedraw;
}

void SetRedrawMarked(bool on) {
    g_redraw.redrawMarked = on;
}
bool IsRedrawMarked() {
    return g_redraw.redrawMarked;
}

void SetObjectDrawingOff(bool on) {
    g_redraw.objectDrawingOff = on;
}
bool IsObjectDrawingOff() {
    return g_redraw.objectDrawingOff;
}

// Reassigning a default-built state clears all three flags, so a flag added to the struct is reset
// here too.
void ResetRoomRedraw() {
    g_redraw = RoomRedrawState{};
}
