/*
 * Runs a frame's sprite passes in fixed order. Marking and drawing alternate, layer 1 draws before
 * layer 0, and the optional strip clean precedes animation.
 */
#include "testkit/sprite_passes.h"

#include "gfx/sprite_frame.h"
#include "gfx/virtual_screens.h"

namespace testkit {

void RunSpritePasses(bool cleanAfterDraws) {
    InvalidateChangedSprites();
    BuildActiveSpriteList();
    MarkSpritesOverRedrawnStrips(0);
    DrawSprites(1);
    MarkSpritesOverRedrawnStrips(1);
    DrawSprites(0);
    if (cleanAfterDraws) SetAllStripBounds(0, GetVirtualScreen(0).height, 0);
    AnimateSprites();
}

}  // namespace testkit
