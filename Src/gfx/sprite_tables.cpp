/*
 * Owns the shared sprite state: it allocates and frees the tables, resets sprites, and provides
 * checked setters and getters for single sprites. Setters write the sprite record and, when the
 * change is visible, raise the redraw flag through RequestSpriteRedraw. Fields such as priority,
 * velocity and the user value are written without one. Sprite numbers are checked against
 * 1..spriteCount - 1 and groups against 1..groupCount - 1 before any access. AppendActiveSprite
 * fills the active list, and ClearActiveSprites or a full reset empties it.
 */
#include "gfx/sprite_tables.h"

#include <algorithm>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/sprite_internal.h"
#include "gfx/virtual_screens.h"
#include "gfx/wiz_image.h"
#include "core/wrap_math.h"
#include "store/rmem.h"

// Holds null tables and zero counts until InitSpriteTables runs.
SpriteState g_sprites;

namespace {

// Floor for SpriteGroupCountFor: the group count is a quarter of the sprite count but never below
// 64.
inline constexpr int kMinSpriteGroups = 64;
// The whole logical screen, restored by a reset with redraw.
inline constexpr int kWholeScreenWidth = kNumStrips * kStripWidth;
inline constexpr int kWholeScreenHeight = 480;

// The record of sprite n, checked.
SpriteRecord& Checked(int n) {
    CheckSprite(n);
    return g_sprites.sprites[n];
}

// Sets or clears bits of the flag word; answers whether the word changed.
bool SetFlag(SpriteRecord& s, uint32_t bits, int on) {
    // Reports whether the word changed, so callers can skip a redraw when it did not.
    const uint32_t before = s.flags;
    if (on)
        s.flags |= bits;
    else
        s.flags &= ~bits;
    return s.flags != before;
}

// A flag whose change shows: a sprite with an image is redrawn.
void SetShownFlag(int n, uint32_t bits, int on) {
    SpriteRecord& s = Checked(n);
    // A redraw is requested only when the flag actually changed and the sprite has an image.
    if (SetFlag(s, bits, on) && s.image != 0) RequestSpriteRedraw(s);
}

int FlagBit(int n, uint32_t bit) {
    return (Checked(n).flags & bit) != 0 ? 1 : 0;
}

// A 16-bit field set to value, with a redraw request when it changed.
void SetWithRedraw(SpriteRecord& s, int16_t& field, int32_t value) {
    // The value is narrowed to int16_t before the comparison, so the comparison uses what will be
    // stored, e.g. 65537 is stored and compared as 1.
    const auto v = static_cast<int16_t>(value);
    if (field == v) return;
    field = v;
    RequestSpriteRedraw(s);
}

// A position moved to (x, y), with a redraw request when it changed.
void PlaceSprite(SpriteRecord& s, int32_t x, int32_t y) {
    if (s.x == x && s.y == y) return;
    s.x = x;
    s.y = y;
    RequestSpriteRedraw(s);
}

template <typename T>
T* AllocateTable(int count, const char* label) {
    return static_cast<T*>(RMEM_alloc(static_cast<int32_t>(count * sizeof(T)), label));
}

}  // namespace

int SpriteGroupCountFor(int sprites) {
    // For example, 400 sprites give 100 groups, while 200 sprites give 64.
    return std::max(sprites / 4, kMinSpriteGroups);
}

void InitSpriteTables(int sprites, int groups, int lists) {
    // Frees any earlier tables first, so a second initialisation replaces the tables instead of
    // adding to them.
    ResetSpriteTables();
    g_sprites.spriteCount = sprites;
    g_sprites.groupCount = groups;
    g_sprites.listCount = lists;
    g_sprites.sprites = AllocateTable<SpriteRecord>(sprites + 1, "SpriteTable");
    g_sprites.groups = AllocateTable<SpriteGroup>(groups + 1, "SpriteGroups");
    g_sprites.active = AllocateTable<int32_t>(sprites + 1, "ActiveSpritesTable");
    // Image lists have no spare record: lists * 33 entries for lists 1..count, and the stack has
    // one slot per list.
    g_sprites.imageLists = AllocateTable<int16_t>(lists * kImageListEntries, "ImageListTable");
    g_sprites.listStack = AllocateTable<int32_t>(lists, "ImageListStack");
}

void ResetSpriteTables() {
    RMEM_free(g_sprites.sprites);
    RMEM_free(g_sprites.groups);
    RMEM_free(g_sprites.active);
    RMEM_free(g_sprites.imageLists);
    RMEM_free(g_sprites.listStack);
    // Resets every pointer and count, including listDepth, to the defaults.
    g_sprites = SpriteState{};
}

int SpriteCount() {
    return g_sprites.spriteCount;
}
int SpriteGroupCount() {
    return g_sprites.groupCount;
}

void ResetAllSprites(int redraw) {
    if (!g_sprites.sprites) return;
    // The stack holds list numbers minus one in ascending order and is popped from the top, so
    // list listCount is handed out first.
    for (int i = 0; i < g_sprites.listCount; ++i) g_sprites.listStack[i] = i;
    g_sprites.listDepth = g_sprites.listCount;
    RMEM_clear(g_sprites.sprites);
    RMEM_clear(g_sprites.groups);
    // Records 0 and groupCount are left as cleared; only groups 1..groupCount - 1 get the neutral
    // 1:1 settings.
    for (int g = 1; g < g_sprites.groupCount; ++g) g_sprites.groups[g] = NeutralSpriteGroup();
    g_sprites.activeCount = 0;
    // Only redraw == 1 restores the background, over the whole logical screen from (0, 0) to
    // (width - 1, 479).
    if (redraw == 1) RestoreBackgroundRect(0, 0, kWholeScreenWidth - 1, kWholeScreenHeight - 1);
}

void ResetSprite(int n) {
    SpriteRecord& s = Checked(n);
    s.angle = 0;
    s.scale = 0;
    // SetSpriteImage frees the sprite's image list back to the stack and rewrites the flag word.
    // The flip clearing and redraw request that follow come after it, so they are not overwritten.
    SetSpriteImage(n, 0);
    s.shadowImage = 0;
    PlaceSprite(s, 0, 0);
    s.flags &= ~(kSpriteFlipX | kSpriteFlipY);
    s.velocityX = 0;
    s.velocityY = 0;
    s.userValue = 0;
    s.group = 0;
    RequestSpriteRedraw(s);
    s.animDelay = 0;
    s.animCounter = 0;
    s.classBits = 0;
    // Palette and source image are compared before they are zeroed, so a redraw is requested only
    // when one of them was set.
    if (s.palette != 0 || s.sourceImage != 0) RequestSpriteRedraw(s);
    s.palette = 0;
    s.sourceImage = 0;
    s.hitTestImage = 0;
}

void CheckSprite(int n) {
    CheckRange("Invalid sprite %d", n, 1, g_sprites.spriteCount - 1);
}

void CheckSpriteGroup(int g) {
    CheckRange("Invalid sprite group %d", g, 1, g_sprites.groupCount - 1);
}

SpriteRecord& SpriteAt(int n) {
    return Checked(n);
}

int ActiveSpriteCount() {
    return g_sprites.activeCount;
}
int ActiveSpriteAt(int i) {
    // Valid indices are 0..activeCount - 1.
    CheckRange("Active sprite %d out of range", i, 0, g_sprites.activeCount - 1);
    return g_sprites.active[i];
}
void ClearActiveSprites() {
    g_sprites.activeCount = 0;
}
void AppendActiveSprite(int n) {
    CheckSprite(n);
    // Each sprite is listed at most once, so the list never holds more than
    // the table's sprites.
    CheckRange("Active sprite %d out of range", g_sprites.activeCount, 0, g_sprites.spriteCount);
    g_sprites.active[g_sprites.activeCount++] = n;
}

void SetSpritePosition(int n, int32_t x, int32_t y) {
    PlaceSprite(Checked(n), x, y);
}
void MoveSprite(int n, int32_t dx, int32_t dy) {
    SpriteRecord& s = Checked(n);
    PlaceSprite(s, core_op::Add(s.x, dx), core_op::Add(s.y, dy));
}
Point GetSpritePosition(int n) {
    const SpriteRecord& s = Checked(n);
    return {s.x, s.y};
}
int32_t GetSpriteDisplayX(int n) {
    const SpriteRecord& s = Checked(n);
    // The group's offset is added only for grouped sprites, e.g. x 10 in a group with offsetX 5
    // displays at 15.
    return s.group == 0 ? s.x : core_op::Add(s.x, SpriteGroupAt(s.group).offsetX);
}
int32_t GetSpriteDisplayY(int n) {
    const SpriteRecord& s = Checked(n);
    return s.group == 0 ? s.y : core_op::Add(s.y, SpriteGroupAt(s.group).offsetY);
}
void SetSpriteVelocity(int n, int32_t dx, int32_t dy) {
    SpriteRecord& s = Checked(n);
    s.velocityX = dx;
    s.velocityY = dy;
}
Point GetSpriteVelocity(int n) {
    const SpriteRecord& s = Checked(n);
    return {s.velocityX, s.velocityY};
}

void SetSpriteGroup(int n, int g) {
    SpriteRecord& s = Checked(n);
    // Group 0 is accepted unchecked; a redraw is requested even when the group is unchanged.
    if (g != 0) CheckSpriteGroup(g);
    s.group = static_cast<int16_t>(g);
    RequestSpriteRedraw(s);
}
int GetSpriteGroup(int n) {
    return Checked(n).group;
}

void SetSpritePriority(int n, int32_t p) {
    Checked(n).priority = p;
}
int32_t GetSpritePriority(int n) {
    return Checked(n).priority;
}

// Builds without source images have no sprite palettes either: the fields
// stay 0.
void SetSpritePalette(int n, int p) {
    SpriteRecord& s = Checked(n);
    // In builds without source images the set is skipped, so the palette keeps its current value.
    if (Build().hasSpriteSourceImages) SetWithRedraw(s, s.palette, p);
}
int GetSpritePalette(int n) {
    return Checked(n).palette;
}
void SetSpriteShadowImage(int n, int image) {
    SpriteRecord& s = Checked(n);
    s.shadowImage = static_cast<int16_t>(image);
    // The shadow image is always stored, but a redraw is requested only when the sprite has an
    // image.
    if (s.image != 0) RequestSpriteRedraw(s);
}
int GetSpriteShadowImage(int n) {
    return Checked(n).shadowImage;
}
void SetSpriteSourceImage(int n, int image) {
    SpriteRecord& s = Checked(n);
    if (Build().hasSpriteSourceImages) SetWithRedraw(s, s.sourceImage, image);
}
int GetSpriteSourceImage(int n) {
    return Checked(n).sourceImage;
}
void SetSpriteHitTestImage(int n, int image) {
    SpriteRecord& s = Checked(n);
    if (Build().hasSpriteSourceImages) s.hitTestImage = static_cast<int16_t>(image);
}
int GetSpriteHitTestImage(int n) {
    return Checked(n).hitTestImage;
}

void SetSpriteUserValue(int n, int32_t, int32_t value) {
    Checked(n).userValue = value;
}
int32_t GetSpriteUserValue(int n, int32_t) {
    return Checked(n).userValue;
}

void SetSpriteFlipX(int n, int on) {
    SetShownFlag(n, kSpriteFlipX, on);
}
int GetSpriteFlipX(int n) {
    return FlagBit(n, kSpriteFlipX);
}
void SetSpriteFlipY(int n, int on) {
    SetShownFlag(n, kSpriteFlipY, on);
}
int GetSpriteFlipY(int n) {
    return FlagBit(n, kSpriteFlipY);
}
void SetSpriteDrawToBackground(int n, int on) {
    SetShownFlag(n, kSpriteToBackground, on);
}
int GetSpriteDrawToBackground(int n) {
    return FlagBit(n, kSpriteToBackground);
}
void SetSpriteRemap(int n, int on) {
    SetShownFlag(n, kSpriteRemap, on);
}
int GetSpriteRemap(int n) {
    return FlagBit(n, kSpriteRemap);
}
void SetSpriteActive(int n, int on) {
    SetFlag(Checked(n), kSpriteActive, on);
}
int GetSpriteActive(int n) {
    return FlagBit(n, kSpriteActive);
}
void SetSpriteAnimate(int n, int on) {
    SetFlag(Checked(n), kSpriteAnimate, on);
}
int32_t GetSpriteAnimate(int n) {
    // Answers the masked bit itself rather than 0 or 1, unlike the FlagBit getters.
    return static_cast<int32_t>(Checked(n).flags & kSpriteAnimate);
}
void SetSpriteUpdateMode(int n, int on) {
    // Both bits are set or cleared together, but the getter reads only kSpriteUpdateOnChange.
    SetFlag(Checked(n), kSpriteUpdateOnChange | kSpriteOwnEraseRect, on);
}
int GetSpriteUpdateMode(int n) {
    return FlagBit(n, kSpriteUpdateOnChange);
}
void SetSpriteErase(int n, int on) {
    // Stored inverted as kSpriteNoErase, so erase on clears the bit and the getter answers 1 minus
    // it.
    SetFlag(Checked(n), kSpriteNoErase, !on);
}
int GetSpriteErase(int n) {
    return 1 - FlagBit(n, kSpriteNoErase);
}

// Scale and angle switch their drawing on for good: setting them back to
// 256 or 0 leaves it on.
void SetSpriteScale(int n, int32_t scale) {
    SpriteRecord& s = Checked(n);
    // The flag is set before the equality check, so even an unchanged scale switches scaled
    // drawing on.
    s.flags |= kSpriteScaled;
    const auto v = static_cast<int16_t>(scale);
    if (s.scale == v) return;
    if (s.image != 0) RequestSpriteRedraw(s);
    s.scale = v;
}
int GetSpriteScale(int n) {
    return Checked(n).scale;
}
void SetSpriteAngle(int n, int32_t angle) {
    SpriteRecord& s = Checked(n);
    s.flags |= kSpriteRotated;
    const auto v = static_cast<int16_t>(angle);
    if (s.angle == v) return;
    if (s.image != 0) RequestSpriteRedraw(s);
    s.angle = v;
}

void SetSpriteState(int n, int32_t state) {
    SpriteRecord& s = Checked(n);
    // A sprite without an image keeps its state untouched.
    if (s.image == 0) return;
    // Held inside the image's states; a count below 1 (a loaded game's)
    // leaves state 0.
    state = std::max(std::min<int32_t>(state, s.stateCount - 1), 0);
    SetWithRedraw(s, s.state, state);
}
int GetSpriteState(int n) {
    return Checked(n).state;
}
int GetSpriteStateCount(int n) {
    return Checked(n).stateCount;
}
void SetSpriteAnimSpeed(int n, int32_t delay) {
    SpriteRecord& s = Checked(n);
    s.animDelay = static_cast<int16_t>(delay);
    // The counter restarts at the new delay.
    s.animCounter = static_cast<int16_t>(delay);
}
int GetSpriteAnimSpeed(int n) {
    return Checked(n).animDelay;
}
int GetSpriteImage(int n) {
    return Checked(n).image;
}
int32_t GetSpriteWidth(int n) {
    const SpriteRecord& s = Checked(n);
    // Without an image the width is 0 and no image is queried.
    return s.image == 0 ? 0 : GetWizWidth(s.image, s.state);
}
int32_t GetSpriteHeight(int n) {
    const SpriteRecord& s = Checked(n);
    return s.image == 0 ? 0 : GetWizHeight(s.image, s.state);
}
// Checks the sprite and answers 0 whatever the second argument.
int32_t GetSpriteInfoStub(int n, int32_t) {
    CheckSprite(n);
    return 0;
}
