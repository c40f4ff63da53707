#include "commands/ops_sprite.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "core/build_profile.h"
#include "core/error_report.h"
#include "gfx/sprite_groups.h"
#include "gfx/sprite_tables.h"
#include "gfx/sprites.h"
#include "script/script_fetch.h"
#include "script/variables.h"

namespace {

// The range of sprites the sprite command applies its settings to, and the
// group the group command works on (0: none). Both live on between opcodes
// until a script sets them again; they are not saved with a game.
struct SpriteOpcodeState {
    int32_t first;
    int32_t last;
    int32_t group;
};

SpriteOpcodeState g_spriteOps;

// Class values one opcode may list.
constexpr int kMaxClassValues = 16;

struct ClassList {
    int32_t values[kMaxClassValues];
    int count;
};

ClassList PopClassList() {
    ClassList list;
    list.count = PopList(list.values, kMaxClassValues);
    return list;
}

// Sub-opcode 125 of the sprite command on one sprite, the values from the
// last to the first: 0 clears every class, a value with bit 7 sets the
// class in its low 7 bits and another clears it.
void ApplyClassValues(int n, const ClassList& list) {
    for (int i = list.count - 1; i >= 0; --i) {
        const int32_t v = list.values[i];
        if (v == 0)
            ClearSpriteClasses(n);
        else
            SetSpriteClass(n, v & 0x7F, (v & 0x80) != 0 ? 1 : 0);
    }
}

// Every sprite of the range but sprite 0. The counter is wider than a sprite
// number, so that a last sprite of 2147483647 ends at the first invalid
// sprite with its report instead of wrapping round.
template <typename F>
void ForEachSpriteInRange(F&& f) {
    for (int64_t s = g_spriteOps.first; s <= g_spriteOps.last; ++s)
        if (s != 0) f(static_cast<int>(s));
}

// The sprite flags that sub-opcode 42 sets and queries by number.
struct SpriteFlagProperty {
    void (*set)(int, int);
    int (*get)(int);
};
constexpr SpriteFlagProperty kFlagProperties[] = {
    {SetSpriteFlipX, GetSpriteFlipX},   {SetSpriteFlipY, GetSpriteFlipY},
    {SetSpriteActive, GetSpriteActive}, {SetSpriteDrawToBackground, GetSpriteDrawToBackground},
    {SetSpriteRemap, GetSpriteRemap},
};
constexpr int kFlagPropertyCount = static_cast<int>(std::size(kFlagProperties));

// The sprite-command settings that take one value and apply it to each
// sprite of the range.
struct OneValueSetting {
    uint8_t sub;
    void (*set)(int, int32_t);
};
constexpr OneValueSetting kOneValueSettings[] = {
    {34, [](int n, int32_t vx) { SetSpriteVelocity(n, vx, GetSpriteVelocity(n).y); }},
    {35, [](int n, int32_t vy) { SetSpriteVelocity(n, GetSpriteVelocity(n).x, vy); }},
    {37, [](int n, int32_t g) { SetSpriteGroup(n, g); }},
    {43, SetSpritePriority},
    {52, SetSpriteState},
    {53, SetSpriteAngle},
    {62, [](int n, int32_t image) { SetSpriteSourceImage(n, image); }},
    {63, SetSpriteImage},
    {68, [](int n, int32_t on) { SetSpriteErase(n, on); }},
    {82, [](int n, int32_t on) { SetSpriteAnimate(n, on); }},
    {86, [](int n, int32_t p) { SetSpritePalette(n, p); }},
    {92, SetSpriteScale},
    {97, SetSpriteAnimSpeed},
    {98, [](int n, int32_t image) { SetSpriteShadowImage(n, image); }},
    {124, [](int n, int32_t on) { SetSpriteUpdateMode(n, on); }},
    {140, [](int n, int32_t image) { SetSpriteHitTestImage(n, image); }},
};

// The sprite queries whose one operand is the sprite.
struct SpriteAnswer {
    uint8_t sub;
    int32_t (*get)(int);
};
constexpr SpriteAnswer kSpriteAnswers[] = {
    {30, [](int n) -> int32_t { return GetSpritePosition(n).x; }},
    {31, [](int n) -> int32_t { return GetSpritePosition(n).y; }},
    {32, GetSpriteWidth},
    {33, GetSpriteHeight},
    {34, [](int n) -> int32_t { return GetSpriteVelocity(n).x; }},
    {35, [](int n) -> int32_t { return GetSpriteVelocity(n).y; }},
    {36, [](int n) -> int32_t { return GetSpriteStateCount(n); }},
    {37, [](int n) -> int32_t { return GetSpriteGroup(n); }},
    {38, GetSpriteDisplayX},
    {39, GetSpriteDisplayY},
    {43, GetSpritePriority},
    {52, [](int n) -> int32_t { return GetSpriteState(n); }},
    {62, [](int n) -> int32_t { return GetSpriteSourceImage(n); }},
    {63, [](int n) -> int32_t { return GetSpriteImage(n); }},
    {68, [](int n) -> int32_t { return GetSpriteErase(n); }},
    {82, GetSpriteAnimate},
    {86, [](int n) -> int32_t { return GetSpritePalette(n); }},
    {92, [](int n) -> int32_t { return GetSpriteScale(n); }},
    {97, [](int n) -> int32_t { return GetSpriteAnimSpeed(n); }},
    {98, [](int n) -> int32_t { return GetSpriteShadowImage(n); }},
    {124, [](int n) -> int32_t { return GetSpriteUpdateMode(n); }},
    {140, [](int n) -> int32_t { return GetSpriteHitTestImage(n); }},
};

template <typename Entry, size_t N>
const Entry* FindEntry(const Entry (&entries)[N], int sub) {
    for (const Entry& e : entries)
        if (e.sub == sub) return &e;
    return nullptr;
}

// What a query answers for sprite 0: the erase and animation-delay queries
// answer 1 (as a sprite that erases and steps every frame), the others 0.
int32_t SpriteZeroAnswer(int sub) {
    return sub == 68 || sub == 97 ? 1 : 0;
}

const SpriteFlagProperty& FlagProperty(int32_t property) {
    if (property < 0 || property >= kFlagPropertyCount) DRISKERROR("Unknown sub-opcode %d", property);
    return kFlagProperties[property];
}

// The group ratio parts that group sub-opcode 42 sets and queries by number:
// x numerator, x denominator, y numerator, y denominator.
struct GroupScalePart {
    void (*set)(int, int32_t);
    int32_t (*get)(int);
};
constexpr GroupScalePart kGroupScaleParts[] = {
    {SetSpriteGroupXScaleNum, GetSpriteGroupXScaleNum},
    {SetSpriteGroupXScaleDen, GetSpriteGroupXScaleDen},
    {SetSpriteGroupYScaleNum, GetSpriteGroupYScaleNum},
    {SetSpriteGroupYScaleDen, GetSpriteGroupYScaleDen},
};
constexpr int kGroupScalePartCount = static_cast<int>(std::size(kGroupScaleParts));

// The member operations of group sub-opcode 37 that take one value, by k.
struct GroupMemberSetting {
    uint8_t k;
    void (*set)(int, int32_t);
};
constexpr GroupMemberSetting kGroupMemberSettings[] = {
    {2, SetSpritesInGroupPriority},
    {3, [](int g, int32_t newGroup) { SetSpritesInGroupGroup(g, newGroup); }},
    {4, [](int g, int32_t on) { SetSpritesInGroupUpdateMode(g, on); }},
    {6, SetSpritesInGroupAnimSpeed},
    {7, [](int g, int32_t on) { SetSpritesInGroupAnimate(g, on); }},
    {8, SetSpritesInGroupShadowImage},
};

// Sub-opcode 37 of the group command: k on top, its operands below it.
// A k without an operation takes only itself off the stack.
void GroupMemberCommand(int g) {
    const int32_t k = PopValue();
    if (k == 1) {
        const int32_t dy = PopValue();
        const int32_t dx = PopValue();
        if (g != 0) MoveSpritesInGroup(g, dx, dy);
    } else if (k == 5) {
        if (g != 0) ResetSpritesInGroup(g);
    } else {
        for (const GroupMemberSetting& e : kGroupMemberSettings) {
            if (e.k != k) continue;
            const int32_t v = PopValue();
            if (g != 0) e.set(g, v);
            return;
        }
    }
}

}  // namespace

// Sub-opcode byte, then its operands (see the table of each case). Every
// setting but the range, the full reset and 255 runs over the range, sprite 0
// left out. Operands are taken off the stack whatever the range holds.
void OpSpriteCommand() {
    SpriteOpcodeState& st = g_spriteOps;
    const int sub = FetchScriptByte();
    switch (sub) {
        case 57: {  // first, last: the range, in ascending order
            st.last = PopValue();
            st.first = PopValue();
            if (st.first > st.last) std::swap(st.first, st.last);
            return;
        }
        case 77: {  // vx, vy
            const int32_t vy = PopValue();
            const int32_t vx = PopValue();
            ForEachSpriteInRange([&](int s) { SetSpriteVelocity(s, vx, vy); });
            return;
        }
        case 42: {  // value, property: one of the flags; another does nothing
            const int32_t property = PopValue();
            const int32_t value = PopValue();
            if (property < 0 || property >= kFlagPropertyCount) return;
            ForEachSpriteInRange([&](int s) { kFlagProperties[property].set(s, value); });
            return;
        }
        case 44:    // dx, dy
        case 65: {  // x, y
            const int32_t y = PopValue();
            const int32_t x = PopValue();
            ForEachSpriteInRange(
                [&](int s) { sub == 44 ? MoveSprite(s, x, y) : SetSpritePosition(s, x, y); });
            return;
        }
        case 198: {  // index, value
            const int32_t value = PopValue();
            const int32_t index = PopValue();
            ForEachSpriteInRange([&](int s) { SetSpriteUserValue(s, index, value); });
            return;
        }
        case 125: {  // counted list of class values; nothing for a range from 0
            const ClassList list = PopClassList();
            if (st.first == 0 || list.count == 0) return;
            ForEachSpriteInRange([&](int s) { ApplyClassValues(s, list); });
            return;
        }
        case 217:
            ForEachSpriteInRange(ResetSprite);
            return;
        case 158:
            ResetAllSprites(1);
            return;
        case 255:
            return;
        default:
            break;
    }
    const OneValueSetting* setting = FindEntry(kOneValueSettings, sub);
    if (setting == nullptr) DRISKERROR("Unknown sub-opcode %d", sub);
    const int32_t value = PopValue();
    ForEachSpriteInRange([&](int s) { setting->set(s, value); });
}

// Sub-opcode byte; the sprite is the first operand and the answer is pushed.
// Sprite 0 is answered without looking at it (and before the property of 42
// is checked). 45, the sprite under a point, takes no sprite.
void OpSpriteQuery() {
    const int sub = FetchScriptByte();
    switch (sub) {
        case 42: {  // sprite, property
            const int32_t property = PopValue();
            const int32_t n = PopValue();
            PushValue(n == 0 ? SpriteZeroAnswer(sub) : FlagProperty(property).get(n));
            return;
        }
        case 139:    // sprite, value
        case 198: {  // sprite, index
            const int32_t value = PopValue();
            const int32_t n = PopValue();
            if (n == 0) {
                PushValue(SpriteZeroAnswer(sub));
                return;
            }
            PushValue(sub == 139 ? GetSpriteInfoStub(n, value) : GetSpriteUserValue(n, value));
            return;
        }
        case 125: {  // sprite, counted list of class conditions
            const ClassList list = PopClassList();
            const int32_t n = PopValue();
            if (n == 0)
                PushValue(SpriteZeroAnswer(sub));
            else if (list.count == 0)
                PushValue(GetSpriteClass(n, -1));  // the whole class word
            else
                PushValue(SpriteClassesMatch(n, list.count, list.values));
            return;
        }
        case 45: {  // x, y, group, bounding box only, counted list of class conditions
            const ClassList list = PopClassList();
            const int32_t boundsOnly = PopValue();
            const int32_t group = PopValue();
            const int32_t y = PopValue();
            const int32_t x = PopValue();
            PushValue(FindSpriteAtPoint(x, y, group, boundsOnly, list.count, list.values));
            return;
        }
        default:
            break;
    }
    const SpriteAnswer* answer = FindEntry(kSpriteAnswers, sub);
    if (answer == nullptr) DRISKERROR("Unknown sub-opcode %d", sub);
    const int32_t n = PopValue();
    PushValue(n == 0 ? SpriteZeroAnswer(sub) : answer->get(n));
}

// Sub-opcode byte, then its operands. 57 selects the group; every other
// setting does nothing while the selected group is 0, its operands taken off
// the stack all the same.
void OpSpriteGroupCommand() {
    SpriteOpcodeState& st = g_spriteOps;
    const int sub = FetchScriptByte();
    const int g = st.group;
    switch (sub) {
        case 57:
            st.group = PopValue();
            return;
        case 37:
            GroupMemberCommand(g);
            return;
        case 42: {  // value, k: a part of the scale ratios; another k does nothing
            const int32_t k = PopValue();
            const int32_t value = PopValue();
            if (g != 0 && k >= 0 && k < kGroupScalePartCount) kGroupScaleParts[k].set(g, value);
            return;
        }
        case 43:
        case 63: {
            const int32_t value = PopValue();
            if (g == 0) return;
            if (sub == 43)
                SetSpriteGroupPriority(g, value);
            else
                SetSpriteGroupImage(g, value);
            return;
        }
        case 44:    // dx, dy
        case 65: {  // x, y
            const int32_t y = PopValue();
            const int32_t x = PopValue();
            if (g == 0) return;
            if (sub == 44)
                MoveSpriteGroupOffset(g, x, y);
            else
                SetSpriteGroupOffset(g, x, y);
            return;
        }
        case 67: {  // left, top, right, bottom
            const int32_t bottom = PopValue();
            const int32_t right = PopValue();
            const int32_t top = PopValue();
            const int32_t left = PopValue();
            if (g != 0) SetSpriteGroupClipRect(g, left, top, right, bottom);
            return;
        }
        case 93:
            if (g != 0) ClearSpriteGroupClipRect(g);
            return;
        case 217:
            if (g != 0) ResetSpriteGroup(g);
            return;
        case 255:
            return;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
}

// Sub-opcode byte; the group is the first operand and the answer is pushed.
// Group 0 answers 0.
void OpSpriteGroupQuery() {
    const int sub = FetchScriptByte();
    switch (sub) {
        case 42: {  // group, k: a part of the scale ratios; another k answers 0
            const int32_t k = PopValue();
            const int32_t g = PopValue();
            PushValue(g != 0 && k >= 0 && k < kGroupScalePartCount ? kGroupScaleParts[k].get(g) : 0);
            return;
        }
        case 139: {  // group, value
            const int32_t value = PopValue();
            const int32_t g = PopValue();
            PushValue(g == 0 ? 0 : GetSpriteGroupInfoStub(g, value));
            return;
        }
        case 8:
        case 30:
        case 31:
        case 43:
        case 63:
            break;
        default:
            DRISKERROR("Unknown sub-opcode %d", sub);
    }
    const int32_t g = PopValue();
    if (g == 0) {
        PushValue(0);
        return;
    }
    switch (sub) {
        case 8:  // a new array of the members (may move globs)
            PushValue(GetSpritesInGroup(g));
            return;
        case 30:
            PushValue(GetSpriteGroupOffset(g).x);
            return;
        case 31:
            PushValue(GetSpriteGroupOffset(g).y);
            return;
        case 43:
            PushValue(GetSpriteGroupPriority(g));
            return;
        default:
            PushValue(GetSpriteGroupImage(g));
            return;
    }
}

int32_t SpriteRangeFirst() {
    return g_spriteOps.first;
}

int32_t SpriteRangeLast() {
    return g_spriteOps.last;
}

int32_t SelectedSpriteGroup() {
    return g_spriteOps.group;
}

void ResetSpriteOpcodes() {
    g_spriteOps = SpriteOpcodeState{};
}

void RegisterSpriteOpcodes(OpcodeHandler* table) {
    if (!Build().hasSprites) return;
    static constexpr OpcodeEntry kEntries[] = {BRELT_SPRITE_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
