#include "gfx/sprite_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gfx/polygons.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_internal.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_command.h"
#include "gfx/wiz_draw.h"
#include "gfx/wiz_image.h"
#include "core/wrap_math.h"
#include "store/globs.h"

namespace {

constexpr int kUnitScale = 256;

bool HaveSprites() {
    return g_sprites.sprites != nullptr;
}

SpriteRecord& Listed(int i) {
    return g_sprites.sprites[g_sprites.active[i]];
}

// A position times a group's scale, truncated toward zero. The scale is a
// single that a loaded game may hold as anything: a product beyond the int32
// range is held at its ends, and a scale that is no number gives 0.
int32_t ScaleCoordinate(int32_t v, float scale) {
    const double product = static_cast<double>(v) * static_cast<double>(scale);
    if (std::isnan(product)) return 0;
    if (product <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (product >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(product);
}

// An int64 held to the int32 range.
int32_t Held(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Draw position from the record, as SpriteDrawPosition.
Point DrawPositionOf(const SpriteRecord& s, bool withGroup) {
    int32_t x = s.x;
    int32_t y = s.y;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    if (withGroup && s.group != 0) {
        const SpriteGroup& g = SpriteGroupAt(s.group);
        if (g.scaling) {
            x = ScaleCoordinate(x, g.scaleX);
            y = ScaleCoordinate(y, g.scaleY);
        }
        offsetX = g.offsetX;
        offsetY = g.offsetY;
    }
    const Point spot = GetWizSpot(kGlobImages, s.image, s.state);
    return {core_op::Add(core_op::Sub(x, spot.x), offsetX), core_op::Add(core_op::Sub(y, spot.y), offsetY)};
}

Rect BoundsOf(const SpriteRecord& s, bool withGroup) {
    if (s.image == 0) return kSpriteNoRect;
    const Point p = DrawPositionOf(s, withGroup);
    const WizHeader h = RequireWizHeader(kGlobImages, s.image, s.state);
    if (!(s.flags & (kSpriteScaled | kSpriteRotated)))
        return {p.x, p.y, Held(int64_t{p.x} + h.width - 1), Held(int64_t{p.y} + h.height - 1)};

    // The corners about the centre, as the turned draw places them.
    const int64_t w = h.width;
    const int64_t hh = h.height;
    int64_t corners[4][2] = {{-(w / 2), -(hh / 2)},
                             {w - w / 2 - 1, -(hh / 2)},
                             {w - w / 2 - 1, hh - hh / 2 - 1},
                             {-(w / 2), hh - hh / 2 - 1}};
    Point points[4];
    for (int i = 0; i < 4; ++i) {
        if (s.flags & kSpriteScaled)
            for (int64_t& c : corners[i]) c = c * s.scale / kUnitScale;
        points[i] = {Held(corners[i][0]), Held(corners[i][1])};
    }
    if (s.flags & kSpriteRotated) RotatePoints(points, 4, s.angle);
    Rect r{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
           std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (const Point& q : points) {
        const int32_t x = Held(int64_t{q.x} + p.x);
        const int32_t y = Held(int64_t{q.y} + p.y);
        r.left = std::min(r.left, x);
        r.right = std::max(r.right, x);
        r.top = std::min(r.top, y);
        r.bottom = std::max(r.bottom, y);
    }
    return r;
}

// The strips that cover a rectangle's columns: left / 8 to (right + 7) / 8,
// toward zero, each held to the screen's strips.
int StripOf(int64_t column) {
    return static_cast<int>(std::clamp<int64_t>(column / kStripWidth, 0, kNumStrips - 1));
}

// Whether a strip that the rectangle's columns cover, from left / 8 to one
// past the strip of its right edge, is being redrawn (its dirty top lies
// above the band's height) in rows that meet the rectangle's.
bool TouchesDirtyStrips(const VirtualScreen& screen, const Rect& rect) {
    const int first = StripOf(rect.left);
    const int last = StripOf(int64_t{rect.right} + kStripWidth - 1);
    for (int strip = first; strip <= last; ++strip) {
        const int64_t top = screen.dirtyTop[strip];
        const int64_t bottom = screen.dirtyBottom[strip];
        if (top < screen.height && top <= rect.bottom && bottom >= rect.top) return true;
    }
    return false;
}

// The image drawing flags of a sprite's draw: the screen buffer, or the
// background with only the area marked; its mirrors and remap; and a bit that
// says a shadow image is given (image drawing does not read it).
int32_t SpriteDrawFlags(const SpriteRecord& s) {
    constexpr int32_t kWithShadow = 0x200;
    int32_t flags = (s.flags & kSpriteToBackground) ? kWizFlagMarkOnly : kWizFlagForeground;
    if (s.flags & kSpriteFlipX) flags |= kWizFlagMirrorX;
    if (s.flags & kSpriteFlipY) flags |= kWizFlagMirrorY;
    if (s.shadowImage != 0) flags |= kWithShadow;
    if (s.flags & kSpriteRemap) flags |= kWizFlagRemap;
    return flags;
}

// One sprite drawn: the record keeps what was drawn and where, and image
// drawing gets a request of the sprite's own.
void DrawOneSprite(SpriteRecord& s, int n) {
    s.flags &= ~kSpriteDrawPending;
    // An active sprite without an image shows nothing (there is no image to
    // take a hot spot from).
    if (s.image == 0) return;
    const Point p = DrawPositionOf(s, true);
    s.drawnAngle = s.angle;
    s.drawnScale = s.scale;
    s.drawnImage = s.image;
    s.drawnState = s.state;
    s.drawnX = p.x;
    s.drawnY = p.y;
    s.drawnRect = CalcSpriteBounds(n, true);
    s.drawFlags = static_cast<uint32_t>(SpriteDrawFlags(s));

    ImageCommand request;
    request.operation = kWizOpDraw;
    request.given = kWizCmdPosition | kWizCmdState | kWizCmdDrawFlags;
    request.x = p.x;
    request.y = p.y;
    request.image = static_cast<uint32_t>(s.image);
    request.state = static_cast<uint32_t>(s.state);
    request.drawFlags = static_cast<int32_t>(s.drawFlags);
    if (s.shadowImage != 0) {
        request.given |= kWizCmdShadow;
        request.shadowImage = static_cast<uint32_t>(s.shadowImage);
    }
    if (s.sourceImage != 0) {
        request.given |= kWizCmdSourceImage;
        request.sourceImage = static_cast<uint32_t>(s.sourceImage);
    }
    if (s.flags & kSpriteRotated) {
        request.given |= kWizCmdAngle;
        request.angle = s.angle;
    }
    if (s.flags & kSpriteScaled) {
        request.given |= kWizCmdScale;
        request.scale = static_cast<uint32_t>(s.scale);
    }
    if (s.group != 0) {
        const SpriteGroup& g = SpriteGroupAt(s.group);
        if (g.flags & kSpriteGroupClipOn) {
            // A clip that misses the sprite leaves nothing drawn, and so
            // nothing to erase next frame.
            if (!ClipRect(s.drawnRect, g.clip)) {
                s.drawnRect = kSpriteNoRect;
                return;
            }
            request.given |= kWizCmdRect;
            request.left = s.drawnRect.left;
            request.top = s.drawnRect.top;
            request.right = s.drawnRect.right;
            request.bottom = s.drawnRect.bottom;
        }
    }
    if (s.palette != 0) {
        request.given |= kWizCmdPalette;
        request.palette = static_cast<uint32_t>(s.palette);
    }
    if (s.group != 0 && SpriteGroupAt(s.group).image != 0) {
        request.given |= kWizCmdTargetImage;
        request.targetImage = static_cast<uint32_t>(SpriteGroupAt(s.group).image);
    }
    // Scaled and turned draws are centred on the position by image drawing.
    ExecuteWizCommand(request);
}

}  // namespace

Point SpriteDrawPosition(int n, bool withGroup) {
    return DrawPositionOf(SpriteAt(n), withGroup);
}

Rect CalcSpriteBounds(int n, bool withGroup) {
    return BoundsOf(SpriteAt(n), withGroup);
}

void InvalidateChangedSprites() {
    if (!HaveSprites()) return;
    Rect merged{};
    bool anyMerged = false;
    const uint64_t objectMask = StripMaskBit(kObjectDrawnBit);
    for (int i = 0; i < g_sprites.activeCount; ++i) {
        SpriteRecord& s = Listed(i);
        if (!(s.flags & kSpriteErasePending)) continue;
        s.flags &= ~kSpriteErasePending;
        const Rect& r = s.drawnRect;
        if (!(s.flags & kSpriteNoErase) && !IsRectEmpty(r)) {
            if (s.flags & kSpriteOwnEraseRect) {
                RestoreBackgroundMasked(r.left, r.top, r.right, r.bottom, objectMask);
            } else if (!anyMerged) {
                merged = r;
                anyMerged = true;
            } else {
                merged = {std::min(merged.left, r.left), std::min(merged.top, r.top),
                          std::max(merged.right, r.right), std::max(merged.bottom, r.bottom)};
            }
        }
        // What was erased is drawn again, once it has an image to draw.
        if (!(s.flags & kSpriteDrawPending) && s.image != 0) s.flags |= kSpriteDrawPending;
    }
    if (anyMerged) RestoreBackgroundMasked(merged.left, merged.top, merged.right, merged.bottom, objectMask);
}

void BuildActiveSpriteList() {
    if (!HaveSprites()) return;
    ClearActiveSprites();
    for (int n = 1; n < g_sprites.spriteCount; ++n) {
        SpriteRecord& s = g_sprites.sprites[n];
        if (!(s.flags & kSpriteActive)) continue;
        if (!(s.flags & kSpriteUpdateOnChange)) {
            s.flags |= kSpriteDrawPending;
            if (!(s.flags & kSpriteNoErase)) s.flags |= kSpriteErasePending;
        }
        s.sortKey = core_op::Add(s.priority, s.group != 0 ? SpriteGroupAt(s.group).priority : 0);
        g_sprites.active[g_sprites.activeCount++] = n;
    }
    // Listed in number order, so a stable sort keeps that order among equal
    // keys. Most frames list the sprites in the order of the last one.
    const auto byKey = [](int32_t a, int32_t b) {
        return g_sprites.sprites[a].sortKey < g_sprites.sprites[b].sortKey;
    };
    int32_t* const end = g_sprites.active + g_sprites.activeCount;
    if (!std::is_sorted(g_sprites.active, end, byKey)) std::stable_sort(g_sprites.active, end, byKey);
}

int SpriteTouchesDirtyStrips(const Rect& rect) {
    return TouchesDirtyStrips(GetVirtualScreen(0), rect) ? 1 : 0;
}

void MarkSpritesOverRedrawnStrips(int frontPass) {
    if (!HaveSprites()) return;
    const VirtualScreen& screen = GetVirtualScreen(0);
    // With no strip being redrawn no sprite can be over one.
    bool anyRedrawn = false;
    for (int strip = 0; strip < kNumStrips; ++strip) anyRedrawn |= screen.dirtyTop[strip] < screen.height;
    if (!anyRedrawn) return;
    for (int i = 0; i < g_sprites.activeCount; ++i) {
        SpriteRecord& s = Listed(i);
        if ((s.flags & kSpriteDrawPending) || !(s.flags & kSpriteUpdateOnChange)) continue;
        if (frontPass && s.priority < 0) continue;
        if (TouchesDirtyStrips(screen, s.drawnRect)) s.flags |= kSpriteDrawPending;
    }
}

void DrawSprites(int behind) {
    if (!HaveSprites()) return;
    for (int i = 0; i < g_sprites.activeCount; ++i) {
        const int n = g_sprites.active[i];
        SpriteRecord& s = g_sprites.sprites[n];
        if (!(s.flags & kSpriteDrawPending)) continue;
        if (behind && s.sortKey >= 0) break;
        if (!behind && s.sortKey < 0) continue;
        DrawOneSprite(s, n);
    }
}

void AnimateSprites() {
    if (!HaveSprites()) return;
    for (int i = 0; i < g_sprites.activeCount; ++i) {
        SpriteRecord& s = Listed(i);
        if (s.velocityX != 0 || s.velocityY != 0) {
            const int32_t x = core_op::Add(s.x, s.velocityX);
            const int32_t y = core_op::Add(s.y, s.velocityY);
            if (x != s.x || y != s.y) RequestSpriteRedraw(s);
            s.x = x;
            s.y = y;
        }
        if (!(s.flags & kSpriteAnimate)) continue;
        if (s.animDelay != 0) {
            s.animCounter = static_cast<int16_t>(s.animCounter - 1);
            if (s.animCounter != 0) continue;
            s.animCounter = s.animDelay;
        }

        const int16_t oldState = s.state;
        const int32_t next = oldState + 1;
        if (next != s.stateCount) {
            s.state = static_cast<int16_t>(next);
            RequestSpriteRedraw(s);
            continue;
        }
        s.state = 0;
        if (s.imageList == 0) {
            if (oldState != 0) RequestSpriteRedraw(s);
            continue;
        }
        // A list from a loaded game may hold any count and position: the
        // position wraps once it reaches or passes the count, and a count
        // below 1 never moves it.
        const int count = ImageListEntry(s.imageList, kImageListImages);
        if (count < 1) continue;
        const int position = s.listPosition + 1 >= count ? 0 : s.listPosition + 1;
        if (position == s.listPosition) continue;
        s.listPosition = static_cast<int16_t>(position);
        s.image = ImageListEntry(s.imageList, position);
        s.stateCount = static_cast<int16_t>(GetWizStateCount(kGlobImages, s.image));
        RequestSpriteRedraw(s);
    }
}
