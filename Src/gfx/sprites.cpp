// No sprite is shown yet: every sprite covers an empty rectangle and nothing
// overlaps. The sprite module takes these functions over when it is built.
#include "gfx/sprites.h"

namespace {

constexpr Rect kNoBounds{0, 0, -1, -1};

}  // namespace

Rect GetSpriteBounds(int) {
    return kNoBounds;
}
Rect GetSpriteBoundsNoGroup(int) {
    return kNoBounds;
}
int32_t SpritesOverlapPixels(int, int32_t, int32_t, int, int32_t, int32_t) {
    return 0;
}
