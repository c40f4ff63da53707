/*
 * Sets and reads sprite group records and applies operations to a group's sprites. Group settings
 * change the record in g_sprites.groups and then flag for redraw only those members that appear in
 * the active list. Member operations instead walk the whole sprite table from the highest number
 * down to 1 and pass each member to the matching per-sprite function. Scale ratios are kept as
 * numerator and denominator, and the float scales and the scaling switch are recomputed from all
 * four parts on each change. Each entry point checks the group number before it touches any
 * record.
 */
#include "gfx/sprite_groups.h"

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/sprite_internal.h"
#include "script/arrays.h"
#include "core/wrap_math.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

// CheckSpriteGroup runs before the index, so a group outside 1..groupCount - 1 is reported before
// the table is read.
SpriteGroup& Checked(int g) {
    CheckSpriteGroup(g);
    return g_sprites.groups[g];
}

// Calls f with the record of every listed member of group g.
template <typename F>
void ForListedMembers(int g, F f) {
    // Only the active list is walked, so members of the group that are not listed this frame are
    // skipped.
    for (int i = 0; i < g_sprites.activeCount; ++i) {
        SpriteRecord& s = g_sprites.sprites[g_sprites.active[i]];
        if (s.group == g) f(s);
    }
}

// A redraw request for every listed member.
void RedrawListedMembers(int g) {
    ForListedMembers(g, [](SpriteRecord& s) { RequestSpriteRedraw(s); });
}

// Calls f with the number and record of every sprite of group g, from the
// highest number down.
template <typename F>
void ForAllMembers(int g, F f) {
    // Stops at 1, so record 0 is never visited; the first record visited is spriteCount - 1.
    for (int n = g_sprites.spriteCount - 1; n >= 1; --n) {
        SpriteRecord& s = g_sprites.sprites[n];
        if (s.group == g) f(n, s);
    }
}

// A field of the group set to v, the listed members redrawn when it changed.
void SetWithRedraw(int g, int32_t SpriteGroup::*field, int32_t v) {
    SpriteGroup& group = Checked(g);
    // An unchanged value returns here, so setting the same value again causes no redraw.
    if (group.*field == v) return;
    group.*field = v;
    RedrawListedMembers(g);
}

// One ratio's part set to v; the scales and the scaling switch follow it.
// Builds without group scales keep every group at 1:1.
void SetRatioPart(int g, int32_t SpriteGroup::*field, int32_t v) {
    SpriteGroup& group = Checked(g);
    // In builds without group scales the setter does nothing and the ratio keeps its current
    // parts; an unchanged part also returns without recomputing.
    if (!Build().hasSpriteGroupScales || group.*field == v) return;
    group.*field = v;
    // Both scales are recomputed from both parts in double before narrowing to float, e.g. xNum 3
    // over xDen 2 gives scaleX 1.5.
    group.scaleX = static_cast<float>(static_cast<double>(group.xNum) / group.xDen);
    group.scaleY = static_cast<float>(static_cast<double>(group.yNum) / group.yDen);
    // Parts are compared, not quotients: 2/2 keeps scaling 0, while 4/2 or 1/2 on either axis sets
    // it to 1.
    group.scaling = group.xNum != group.xDen || group.yNum != group.yDen ? 1 : 0;
    RedrawListedMembers(g);
}

void CheckDivisor(int32_t v) {
    // Runs before SetRatioPart, so the division there never receives a 0 denominator from these
    // setters.
    if (v == 0) DRISKERROR("Divisor must not be 0");
}

}  // namespace

SpriteGroup& SpriteGroupAt(int g) {
    return Checked(g);
}

// Starts from a value-initialised record, so clip, priority, flags, offset, image and scaling are
// all 0.
SpriteGroup NeutralSpriteGroup() {
    SpriteGroup group{};
    group.scaleX = 1.0f;
    group.scaleY = 1.0f;
    group.xNum = group.xDen = group.yNum = group.yDen = 1;
    return group;
}

void SetSpriteGroupPriority(int g, int32_t p) {
    SetWithRedraw(g, &SpriteGroup::priority, p);
}
int32_t GetSpriteGroupPriority(int g) {
    return Checked(g).priority;
}

void SetSpriteGroupOffset(int g, int32_t x, int32_t y) {
    SpriteGroup& group = Checked(g);
    // Both coordinates unchanged means no redraw.
    if (group.offsetX == x && group.offsetY == y) return;
    group.offsetX = x;
    group.offsetY = y;
    RedrawListedMembers(g);
}
Point GetSpriteGroupOffset(int g) {
    const SpriteGroup& group = Checked(g);
    return {group.offsetX, group.offsetY};
}
void MoveSpriteGroupOffset(int g, int32_t dx, int32_t dy) {
    SpriteGroup& group = Checked(g);
    // A zero move returns before any redraw; otherwise both offsets are advanced through
    // core_op::Add.
    if (dx == 0 && dy == 0) return;
    group.offsetX = core_op::Add(group.offsetX, dx);
    group.offsetY = core_op::Add(group.offsetY, dy);
    RedrawListedMembers(g);
}

void SetSpriteGroupImage(int g, int32_t image) {
    SetWithRedraw(g, &SpriteGroup::image, image);
}
int32_t GetSpriteGroupImage(int g) {
    return Checked(g).image;
}

void SetSpriteGroupClipRect(int g, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    SpriteGroup& group = Checked(g);
    // Switching the clip on always redraws the listed members, even for the same rectangle.
    group.flags |= kSpriteGroupClipOn;
    group.clip = {left, top, right, bottom};
    RedrawListedMembers(g);
}
void ClearSpriteGroupClipRect(int g) {
    Checked(g).flags &= ~kSpriteGroupClipOn;
    RedrawListedMembers(g);
}

void SetSpriteGroupXScaleNum(int g, int32_t v) {
    SetRatioPart(g, &SpriteGroup::xNum, v);
}
int32_t GetSpriteGroupXScaleNum(int g) {
    return Checked(g).xNum;
}
void SetSpriteGroupXScaleDen(int g, int32_t v) {
    CheckDivisor(v);
    SetRatioPart(g, &SpriteGroup::xDen, v);
}
int32_t GetSpriteGroupXScaleDen(int g) {
    return Checked(g).xDen;
}
void SetSpriteGroupYScaleNum(int g, int32_t v) {
    SetRatioPart(g, &SpriteGroup::yNum, v);
}
int32_t GetSpriteGroupYScaleNum(int g) {
    return Checked(g).yNum;
}
void SetSpriteGroupYScaleDen(int g, int32_t v) {
    CheckDivisor(v);
    SetRatioPart(g, &SpriteGroup::yDen, v);
}
int32_t GetSpriteGroupYScaleDen(int g) {
    return Checked(g).yDen;
}

// Each setting that differs from neutral triggers its own redraw, clearing the clip redraws
// unconditionally, and the scale fields are restored after that without a separate redraw.
void ResetSpriteGroup(int g) {
    SpriteGroup& group = Checked(g);
    if (group.priority != 0) {
        group.priority = 0;
        RedrawListedMembers(g);
    }
    if (group.offsetX != 0 || group.offsetY != 0) {
        group.offsetX = 0;
        group.offsetY = 0;
        RedrawListedMembers(g);
    }
    group.flags &= ~kSpriteGroupClipOn;
    RedrawListedMembers(g);
    if (group.image != 0) {
        group.image = 0;
        RedrawListedMembers(g);
    }
    // Copies the neutral ratio directly, so unlike SetRatioPart this also applies in builds
    // without group scales, e.g. xNum/xDen back to 1/1 and scaleX to 1.0.
    const SpriteGroup neutral = NeutralSpriteGroup();
    group.scaling = neutral.scaling;
    group.scaleX = neutral.scaleX;
    group.scaleY = neutral.scaleY;
    group.xNum = neutral.xNum;
    group.xDen = neutral.xDen;
    group.yNum = neutral.yNum;
    group.yDen = neutral.yDen;
}

// Only listed members receive the bits, and no redraw is requested here.
void MarkSpriteGroupSprites(int g, uint32_t bits) {
    CheckSpriteGroup(g);
    ForListedMembers(g, [bits](SpriteRecord& s) { s.flags |= bits; });
}

// Checks the group and answers 0 whatever the second argument.
int32_t GetSpriteGroupInfoStub(int g, int32_t) {
    CheckSpriteGroup(g);
    return 0;
}

void MoveSpritesInGroup(int g, int32_t dx, int32_t dy) {
    CheckSpriteGroup(g);
    ForAllMembers(g, [dx, dy](int n, SpriteRecord&) { MoveSprite(n, dx, dy); });
}

void SetSpritesInGroupPriority(int g, int32_t p) {
    CheckSpriteGroup(g);
    // Writes each member's priority directly, with no redraw request.
    ForAllMembers(g, [p](int, SpriteRecord& s) { s.priority = p; });
}

void SetSpritesInGroupGroup(int g, int newGroup) {
    CheckSpriteGroup(g);
    // A target of 0 takes the sprites out of any group, so only a non-zero target is checked.
    if (newGroup != 0) CheckSpriteGroup(newGroup);
    ForAllMembers(g, [newGroup](int n, SpriteRecord&) { SetSpriteGroup(n, newGroup); });
}

void SetSpritesInGroupUpdateMode(int g, int on) {
    CheckSpriteGroup(g);
    ForAllMembers(g, [on](int n, SpriteRecord&) { SetSpriteUpdateMode(n, on); });
}

void ResetSpritesInGroup(int g) {
    CheckSpriteGroup(g);
    ForAllMembers(g, [](int n, SpriteRecord&) { ResetSprite(n); });
}

void SetSpritesInGroupAnimSpeed(int g, int32_t delay) {
    CheckSpriteGroup(g);
    ForAllMembers(g, [delay](int n, SpriteRecord&) { SetSpriteAnimSpeed(n, delay); });
}

void SetSpritesInGroupAnimate(int g, int on) {
    CheckSpriteGroup(g);
    ForAllMembers(g, [on](int n, SpriteRecord&) { SetSpriteAnimate(n, on); });
}

void SetSpritesInGroupShadowImage(int g, int32_t image) {
    CheckSpriteGroup(g);
    ForAllMembers(g, [image](int n, SpriteRecord&) { SetSpriteShadowImage(n, image); });
}

int32_t GetSpritesInGroup(int g) {
    CheckSpriteGroup(g);
    int count = 0;
    // A first pass counts the members so the array can be sized before it is filled.
    ForAllMembers(g, [&count](int, SpriteRecord&) { ++count; });
    // An empty group answers 0 without building an array and leaves variable 0 as it was.
    if (count == 0) return 0;
    // Variable 0 is emptied first so that the array it held is not freed.
    SetGlobalVar(kVarScratchArray, 0);
    DimArray(kVarScratchArray, kArrayLong, 0, 0, 0, count);
    WriteArray(kVarScratchArray, 0, 0, count);
    // The sprite tables are not globs: the array's allocation leaves them
    // where they are.
    int element = 0;
    // Fills elements 1..count in the walk's order, after element 0 got the count, e.g. members 9
    // and 4 give {2, 9, 4}.
    ForAllMembers(g, [&element](int n, SpriteRecord&) { WriteArray(kVarScratchArray, 0, ++element, n); });
    return GetGlobalVar(kVarScratchArray);
}
