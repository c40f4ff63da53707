#include "gfx/room_redraw.h"

namespace {

struct RoomRedrawState {
    bool fullRedraw = false;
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

void ResetRoomRedraw() {
    g_redraw = RoomRedrawState{};
}
