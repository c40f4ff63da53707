// The math opcodes wrap the integer helpers; the rounding of every result is
// the helpers' own.
#include "commands/ops_math.h"

#include <cstdint>

#include "commands/math_helpers.h"
#include "core/error_report.h"
#include "core/rect.h"
#include "gfx/polygons.h"
#include "gfx/sprites.h"
#include "script/random_range.h"
#include "script/script_fetch.h"
#include "script/system_vars.h"
#include "script/variables.h"

namespace {

// Sub-opcode bytes that OpDistance reads from the script to choose the two-point or three-point
// form; any other byte reports an error.
constexpr int kDistance2D = 28;
constexpr int kDistance3D = 29;
// Values per list of the overlap opcode.
constexpr int kOverlapListCapacity = 32;

// Chosen by the value popped below both lists in OpOverlap; each case decides how the values of
// lists a and b are read.
enum OverlapType : int32_t {
    kPointInRect = 1,
    kPointInCircle = 2,
    kRectInRect = 3,
    kCircleInCircle = 4,
    kPointInPolygon = 5,
    kSpriteInSprite = 6,
    kSpriteInRect = 7,
    kGroupSpriteInSprite = 8,
    kGroupSpriteInRect = 9,
    kSpritePixels = 10,
};

// count is what PopList reports for the list, at most the capacity; OpOverlap and the helpers also
// read v past count.
struct OverlapList {
    int32_t v[kOverlapListCapacity];
    int count;
};

Rect RectOf(const int32_t* v) {
    return {v[0], v[1], v[2], v[3]};
}

int32_t RectsOverlap(const Rect& a, const Rect& b) {
    const int32_t ra[4] = {a.left, a.top, a.right, a.bottom};
    const int32_t rb[4] = {b.left, b.top, b.right, b.bottom};
    // Rectangles, polygons and sprites are the drawing layer's.
    return OverlapRects(ra, rb);
}

// A sprite operand: the sprite in the first value and, when the list holds
// exactly three values, the offset by which to move it.
struct SpriteOperand {
    int sprite;
    int32_t dx;
    int32_t dy;
};

// Only a count of exactly three carries an offset: {12, 5, -3} moves sprite 12 by 5, -3, while
// {12, 5} or {12, 5, -3, 0} give no offset.
SpriteOperand SpriteOf(const OverlapList& list) {
    if (list.count == 3) return {list.v[0], list.v[1], list.v[2]};
    return {list.v[0], 0, 0};
}

// Adds through uint32_t so that a sum past the int32_t range wraps modulo 2^32 instead of
// overflowing; for example, right 2147483647 plus dx 1 gives -2147483648.
Rect Moved(Rect r, int32_t dx, int32_t dy) {
    const auto add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    return {add(r.left, dx), add(r.top, dy), add(r.right, dx), add(r.bottom, dy)};
}

Rect SpriteRect(const SpriteOperand& s, bool withGroup) {
    // A sprite's bounds are the sprite module's.
    const Rect r = withGroup ? GetSpriteBounds(s.sprite) : GetSpriteBoundsNoGroup(s.sprite);
    return Moved(r, s.dx, s.dy);
}

// Sprite A against sprite B, or against the rectangle that B holds.
int32_t SpriteOverlap(const OverlapList& a, const OverlapList& b, bool withGroup, bool againstRect) {
    const Rect ra = SpriteRect(SpriteOf(a), withGroup);
    // Empty bounds for sprite A end the test with 0 before B is looked at.
    if (IsRectEmpty(ra)) return 0;
    // Against a rectangle, B's first four values are used whatever its count.
    const Rect rb = againstRect ? RectOf(b.v) : SpriteRect(SpriteOf(b), withGroup);
    return RectsOverlap(ra, rb);
}

int32_t PointInPolygonList(const OverlapList& a, const OverlapList& b) {
    // B holds x, y pairs, and an odd last value is dropped: a count of 7 gives 3 points, and fewer
    // than 2 values give 0 without a test. The point is a's first two values.
    const int points = b.count / 2;
    if (points == 0) return 0;
    Point outline[kOverlapListCapacity / 2];
    for (int i = 0; i < points; ++i) outline[i] = {b.v[2 * i], b.v[2 * i + 1]};
    // The polygon test is the drawing layer's.
    return PointInPolygon(outline, points, a.v[0], a.v[1]);
}

}  // namespace

void OpMin() {
    // The second operand is on top of the stack, so it pops first; every opcode here pops in this
    // reverse order.
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    PushValue(a < b ? a : b);
}

void OpMax() {
    const int32_t b = PopValue();
    const int32_t a = PopValue();
    PushValue(a > b ? a : b);
}

void OpSin() {
    PushValue(IntSin(PopValue()));
}
void OpCos() {
    PushValue(IntCos(PopValue()));
}
void OpSqrt() {
    PushValue(IntSqrt(PopValue()));
}

// y is on top and pops first, while the helper takes x before y.
void OpAtan2() {
    const int32_t y = PopValue();
    const int32_t x = PopValue();
    PushValue(IntAtan2Degrees(x, y));
}

void OpAngleBetween() {
    const int32_t y2 = PopValue();
    const int32_t x2 = PopValue();
    const int32_t y1 = PopValue();
    const int32_t x1 = PopValue();
    PushValue(IntAngleBetween(x1, y1, x2, y2));
}

void OpDistance() {
    // The sub-opcode comes from the script stream, not the stack; the last coordinate of the
    // second point is on top.
    const int subop = FetchScriptByte();
    switch (subop) {
        case kDistance2D: {
            const int32_t y2 = PopValue();
            const int32_t x2 = PopValue();
            const int32_t y1 = PopValue();
            const int32_t x1 = PopValue();
            PushValue(IntDistance(x1, y1, x2, y2));
            break;
        }
        case kDistance3D: {
            const int32_t z2 = PopValue();
            const int32_t y2 = PopValue();
            const int32_t x2 = PopValue();
            const int32_t z1 = PopValue();
            const int32_t y1 = PopValue();
            const int32_t x1 = PopValue();
            PushValue(IntDistance3(x1, y1, z1, x2, y2, z2));
            break;
        }
        default:
            // No value is pushed on this path.
            DRISKERROR("Unknown subopcode = %d", subop);
    }
}

void OpAbs() {
    // The most negative value stays itself, as in 32-bit wrap-around.
    const uint32_t v = static_cast<uint32_t>(PopValue());
    // The negation is done in uint32_t: -5 becomes 0xFFFFFFFB, and 0 minus that gives 5.
    PushValue(static_cast<int32_t>(static_cast<int32_t>(v) < 0 ? 0u - v : v));
}

void OpRandom() {
    const int32_t n = PopValue();
    const int32_t r = RandomRange(0, n);
    SetGlobalVar(kVarLastRandom, r);
    PushValue(r);
}

void OpRandomRange() {
    const int32_t hi = PopValue();
    const int32_t lo = PopValue();
    // lo equal to hi is allowed; a reversed range pushes 0 and leaves the last-random global as it
    // was, while a valid one stores its result there before pushing it.
    if (hi < lo) {
        DRISKWARNING("Illegal random range");
        PushValue(0);
        return;
    }
    const int32_t r = RandomRange(lo, hi);
    SetGlobalVar(kVarLastRandom, r);
    PushValue(r);
}

void OpOverlap() {
    // The stack holds the type, list a and list b with b on top, so b pops first and the type pops
    // last.
    OverlapList b;
    b.count = PopList(b.v, kOverlapListCapacity);
    OverlapList a;
    a.count = PopList(a.v, kOverlapListCapacity);
    const int32_t type = PopValue();
    // Values a list does not hold read as 0 (PopList zero-fills).
    int32_t result = 0;
    switch (type) {
        case kPointInRect:
            result = OverlapPointRect(a.v[0], a.v[1], b.v[0], b.v[1], b.v[2], b.v[3]);
            break;
        case kPointInCircle:
            result = OverlapPointCircle(a.v[0], a.v[1], b.v[0], b.v[1], b.v[2]);
            break;
        case kRectInRect:
            // The overlap test is the drawing layer's.
            result = OverlapRects(a.v, b.v);
            break;
        case kCircleInCircle:
            result = OverlapCircles(a.v[0], a.v[1], a.v[2], b.v[0], b.v[1], b.v[2]);
            break;
        case kPointInPolygon:
            result = PointInPolygonList(a, b);
            break;
        case kSpriteInSprite:
            result = SpriteOverlap(a, b, false, false);
            break;
        case kSpriteInRect:
            result = SpriteOverlap(a, b, false, true);
            break;
        case kGroupSpriteInSprite:
            result = SpriteOverlap(a, b, true, false);
            break;
        case kGroupSpriteInRect:
            result = SpriteOverlap(a, b, true, true);
            break;
        // The pixel test takes both sprites with their offsets and has no group variant.
        case kSpritePixels: {
            const SpriteOperand sa = SpriteOf(a);
            const SpriteOperand sb = SpriteOf(b);
            // The pixel test is the sprite module's.
            result = SpritesOverlapPixels(sa.sprite, sa.dx, sa.dy, sb.sprite, sb.dx, sb.dy);
            break;
        }
        default:
            DRISKERROR("Unknown overlap type %d", type);
    }
    PushValue(result);
}

void OpIntersectSegments() {
    // Two variable references follow in the script before the eight coordinates are popped; the
    // intersection point is written into those variables and the helper's result code is pushed.
    const int xRef = FetchScriptVarRef();
    const int yRef = FetchScriptVarRef();
    const int32_t y4 = PopValue();
    const int32_t x4 = PopValue();
    const int32_t y3 = PopValue();
    const int32_t x3 = PopValue();
    const int32_t y2 = PopValue();
    const int32_t x2 = PopValue();
    const int32_t y1 = PopValue();
    const int32_t x1 = PopValue();
    const SegmentIntersection s = IntersectSegments(x1, y1, x2, y2, x3, y3, x4, y4);
    WriteVariable(xRef, s.x);
    WriteVariable(yRef, s.y);
    PushValue(s.result);
}

void RegisterMathOpcodes(OpcodeHandler* table) {
    static constexpr OpcodeEntry kEntries[] = {BRELT_MATH_OPCODES(BRELT_OPCODE_ENTRY)};
    RegisterOpcodes(table, kEntries);
}
