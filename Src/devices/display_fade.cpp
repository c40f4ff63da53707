#include "devices/display_fade.h"

#include "devices/display.h"
#include "devices/sound_out/mixer.h"
#include "gfx/virtual_screens.h"
#include "world/camera.h"

void DoFade(int type, FadeBlank blank) {
    DropOldRoomStrips(type);
    // The new room's first frame must not take the old room's camera
    // position for a move.
    RememberCameraPosition();
    if (!TakeFadeNeeded(type)) return;
    const uint8_t colour = FadeColour();
    uint8_t* pixels = PrepareFadeBlank();
    // The blank screen is shown at once.
    ClearDirtyRects();
    if (blank != FadeBlank::kWindowOnly || !CopyBuffersToVideoFilled(0, colour)) {
        FillFadeScreen(pixels, colour);
        CopyBuffersToVideo();
    }
    // The fade holds the frame up, so sound reads ahead and queues all it may.
    FillSpoolBuffers();
    MaxActiveSamples();
}

void RoomChangeFade(int type) {
    DoFade(type);
}
