#include "gfx/sprites.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error_report.h"
#include "gfx/polygons.h"
#include "gfx/rle_row_walk.h"
#include "gfx/rle_rows.h"
#include "gfx/sprite_frame.h"
#include "gfx/sprite_internal.h"
#include "gfx/wiz_image.h"
#include "gfx/wiz_queries.h"
#include "core/wrap_math.h"
#include "script/system_vars.h"
#include "script/variables.h"
#include "store/globs.h"

namespace {

constexpr int32_t kFirstClass = 1;
constexpr int32_t kLastClass = 32;
constexpr int32_t kWholeClassWord = -1;
constexpr int32_t kClassBits = 0x7F;
constexpr int32_t kClassWanted = 0x80;
constexpr int kUnitScale = 256;
constexpr int kFullTurn = 360;
// The overlap test compares at most this many columns of a row.
constexpr int kOverlapRowWidth = 640;

uint32_t ClassBit(int32_t cls) {
    CheckRange("class %d out of range in statement", cls, kFirstClass, kLastClass);
    return 1u << (cls - 1);
}

bool ClassesMatch(const SpriteRecord& s, int count, const int32_t* conditions) {
    for (int i = count - 1; i >= 0; --i) {
        const bool has = (s.classBits & ClassBit(conditions[i] & kClassBits)) != 0;
        const bool wanted = (conditions[i] & kClassWanted) != 0;
        if (has != wanted) return false;
    }
    return true;
}

bool Contains(const Rect& r, int32_t x, int32_t y) {
    return !IsRectEmpty(r) && PointInRect(r, {x, y});
}

int32_t Held(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Whether (x, y) hits an opaque pixel of a drawn sprite.
bool HitsPixels(const SpriteRecord& s, int32_t x, int32_t y) {
    int image = s.drawnImage;
    int state = s.drawnState;
    int64_t px = int64_t{x} - s.drawnX;
    int64_t py = int64_t{y} - s.drawnY;
    if (s.hitTestImage != 0) {
        // The hit-test image stands in for the drawn one, hot spots lined up.
        image = s.hitTestImage;
        state = s.drawnState % GetWizStateCount(kGlobImages, image);
        const Point hitSpot = GetWizSpot(kGlobImages, image, state);
        const Point drawnSpot = GetWizSpot(kGlobImages, s.drawnImage, state);
        px += int64_t{hitSpot.x} - drawnSpot.x;
        py += int64_t{hitSpot.y} - drawnSpot.y;
    } else if (!Contains(s.drawnRect, x, y)) {
        return false;
    }
    const bool scaled = (s.flags & kSpriteScaled) != 0;
    const bool rotated = (s.flags & kSpriteRotated) != 0;
    if (scaled) {
        if (s.drawnScale < 1) return false;
        px = px * kUnitScale / s.drawnScale;
        py = py * kUnitScale / s.drawnScale;
    }
    Point point{Held(px), Held(py)};
    if (scaled || rotated) {
        // Such sprites are centred on their draw position: the point is
        // turned back about the centre, then counted from the top-left.
        if (rotated) RotatePoints(&point, 1, (kFullTurn - s.drawnAngle) % kFullTurn);
        const WizHeader h = RequireWizHeader(kGlobImages, image, state);
        point = {Held(int64_t{point.x} + h.width / 2), Held(int64_t{point.y} + h.height / 2)};
    }
    return WizHitTest(image, state, point.x, point.y, static_cast<int32_t>(s.drawFlags)) != 0;
}

// One sprite's side of the overlap test: its current state placed at its
// draw position, and the rows of it that the common rectangle needs, found
// in one pass down the state's rows.
struct OverlapSide {
    int64_t x = 0;  // draw position
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    bool rle = false;
    // Raw rows firstRow.. (rawRows of them, width bytes each, from raw);
    // run-length rows firstRow.. (as many as the data holds): codes and end.
    // They lie in the image, or in bytes when the side keeps its own copy.
    const uint8_t* raw = nullptr;
    int64_t firstRow = 0;
    int64_t rawRows = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<const uint8_t*, const uint8_t*>> rows;

    // The screen rows this side can put pixels on.
    int64_t TopRow() const { return mirrorY ? y + height - 1 - LastRow() : y + firstRow; }
    int64_t BottomRow() const { return mirrorY ? y + height - 1 - firstRow : y + LastRow(); }
    int64_t LastRow() const { return firstRow + (rle ? static_cast<int64_t>(rows.size()) : rawRows) - 1; }

    int64_t ImageRow(int64_t r) const { return mirrorY ? y + height - 1 - r : r - y; }
    // Whether screen row r is wholly transparent: outside the rows the side
    // has, or a run-length row without codes.
    bool RowIsEmpty(int64_t r) const {
        const int64_t imageRow = ImageRow(r);
        if (imageRow < firstRow || imageRow > LastRow()) return true;
        if (!rle) return false;
        const auto& [codes, end] = rows[static_cast<size_t>(imageRow - firstRow)];
        return codes == end;
    }

    // Writes the side's pixels of screen row r, columns left..right, to out
    // (out[0] is column left); the rest of out is left alone.
    void DecodeRow(int64_t r, int64_t left, int64_t right, uint8_t* out) const {
        const int64_t imageRow = ImageRow(r);
        if (imageRow < firstRow || imageRow > LastRow()) return;
        const int64_t cl = std::max(left, x);
        const int64_t cr = std::min(right, x + width - 1);
        if (cl > cr) return;
        const auto count = static_cast<int32_t>(cr - cl + 1);
        if (rle) {
            const auto& [codes, end] = rows[static_cast<size_t>(imageRow - firstRow)];
            if (mirrorX)
                DecodeWizRleRowMirrored(out + (cr - left), codes, end,
                                        static_cast<int32_t>(x + width - 1 - cr), count);
            else
                DecodeWizRleRow(out + (cl - left), codes, end, static_cast<int32_t>(cl - x), count);
            return;
        }
        const uint8_t* row = raw + (imageRow - firstRow) * width;
        if (mirrorX) {
            for (int32_t k = 0; k < count; ++k) out[cl - left + k] = row[x + width - 1 - (cl + k)];
        } else {
            std::memcpy(out + (cl - left), row + (cl - x), static_cast<size_t>(count));
        }
    }
};

// Sets up the side of sprite n, moved by (dx, dy), for the screen rows
// top..bottom. A side set up before the other one keeps its own copy of its
// rows: reading the other sprite's image may load it, and so move or purge
// this one.
OverlapSide PrepareSide(int n, int32_t dx, int32_t dy, int64_t top, int64_t bottom, bool ownCopy) {
    const SpriteRecord& s = SpriteAt(n);
    const char* name = GlobTypeName(kGlobImages);
    WizHeader h;
    if (!ReadWizHeader(kGlobImages, s.image, s.state, h))
        DRISKERROR("%s %d state %d missing header", name, s.image, s.state);
    const uint8_t* data = GetWizData(kGlobImages, s.image, s.state);
    if (!data) DRISKERROR("%s %d state %d missing data", name, s.image, s.state);
    if (h.compression != kWizRaw && h.compression != kWizRle)
        DRISKERROR("%s %d has invalid compression type %d", name, s.image, h.compression);

    OverlapSide side;
    const Point p = SpriteDrawPosition(n, true);
    side.x = int64_t{p.x} + dx;
    side.y = int64_t{p.y} + dy;
    side.width = std::max(h.width, 0);
    side.height = std::max(h.height, 0);
    side.mirrorX = (s.flags & kSpriteFlipX) != 0;
    side.mirrorY = (s.flags & kSpriteFlipY) != 0;
    side.rle = h.compression == kWizRle;

    // The image rows under screen rows top..bottom.
    int64_t first = side.mirrorY ? side.y + side.height - 1 - bottom : top - side.y;
    int64_t last = side.mirrorY ? side.y + side.height - 1 - top : bottom - side.y;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, side.height - 1);
    side.firstRow = first;
    if (!side.rle) {
        // Raw pixels are width x height bytes; less is no data, as when drawn.
        const uint8_t* raw = GetWizRawPixels(kGlobImages, s.image, s.state);
        if (!raw) DRISKERROR("%s %d state %d missing data", name, s.image, s.state);
        if (first > last) return side;
        side.rawRows = last - first + 1;
        side.raw = raw + first * side.width;
        if (ownCopy) {
            side.bytes.assign(side.raw, side.raw + side.rawRows * side.width);
            side.raw = side.bytes.data();
        }
        return side;
    }
    if (first > last) return side;
    const RleCodes codes = GetWizRleCodes(data);
    const uint8_t* at = SkipRleRows(codes, static_cast<int32_t>(first));
    if (!at) return side;
    for (int64_t r = first; r <= last; ++r) {
        const uint8_t* rowCodes;
        const uint8_t* rowEnd;
        if (!NextRleRow(at, codes.end, rowCodes, rowEnd)) break;
        side.rows.emplace_back(rowCodes, rowEnd);
    }
    if (!ownCopy || side.rows.empty()) return side;
    // The rows follow each other in the data: one copy holds them all.
    const uint8_t* base = side.rows.front().first;
    side.bytes.assign(base, side.rows.back().second);
    for (auto& [rowCodes, rowEnd] : side.rows) {
        rowCodes = side.bytes.data() + (rowCodes - base);
        rowEnd = side.bytes.data() + (rowEnd - base);
    }
    return side;
}

Rect Moved(const Rect& r, int32_t dx, int32_t dy) {
    return {core_op::Add(r.left, dx), core_op::Add(r.top, dy), core_op::Add(r.right, dx),
            core_op::Add(r.bottom, dy)};
}

}  // namespace

void SetSpriteClass(int n, int32_t cls, int on) {
    SpriteRecord& s = SpriteAt(n);
    const uint32_t bit = ClassBit(cls);
    if (on)
        s.classBits |= bit;
    else
        s.classBits &= ~bit;
}

int32_t GetSpriteClass(int n, int32_t cls) {
    const SpriteRecord& s = SpriteAt(n);
    if (cls == kWholeClassWord) return static_cast<int32_t>(s.classBits);
    return (s.classBits & ClassBit(cls)) != 0 ? 1 : 0;
}

void ClearSpriteClasses(int n) {
    SpriteAt(n).classBits = 0;
}

int32_t SpriteClassesMatch(int n, int count, const int32_t* conditions) {
    return ClassesMatch(SpriteAt(n), count, conditions) ? 1 : 0;
}

Rect GetSpriteBounds(int n) {
    return CalcSpriteBounds(n, true);
}

Rect GetSpriteBoundsNoGroup(int n) {
    return CalcSpriteBounds(n, false);
}

int FindSpriteAtPoint(int32_t x, int32_t y, int group, int boundingBoxOnly, int count,
                      const int32_t* conditions) {
    for (int i = g_sprites.activeCount - 1; i >= 0; --i) {
        const int n = g_sprites.active[i];
        const SpriteRecord& s = g_sprites.sprites[n];
        if (s.drawnImage == 0) continue;
        if (group != 0 && s.group != group) continue;
        if (!ClassesMatch(s, count, conditions)) continue;
        if (boundingBoxOnly ? Contains(s.drawnRect, x, y) : HitsPixels(s, x, y)) return n;
    }
    return 0;
}

int32_t SpritesOverlapPixels(int a, int32_t aDx, int32_t aDy, int b, int32_t bDx, int32_t bDy) {
    const Rect boundsA = CalcSpriteBounds(a, true);
    const Rect boundsB = CalcSpriteBounds(b, true);
    if (IsRectEmpty(boundsA) || IsRectEmpty(boundsB)) return 0;
    Rect common = Moved(boundsA, aDx, aDy);
    if (!ClipRect(common, Moved(boundsB, bDx, bDy))) return 0;
    const int64_t left = common.left;
    const int64_t right = std::min<int64_t>(common.right, left + kOverlapRowWidth - 1);
    const auto transparent = static_cast<uint8_t>(GetGlobalVar(kVarTransparentColour));

    const OverlapSide sideA = PrepareSide(a, aDx, aDy, common.top, common.bottom, true);
    const OverlapSide sideB = PrepareSide(b, bDx, bDy, common.top, common.bottom, false);
    // Rows where either side has nothing cannot overlap.
    const int64_t top = std::max({int64_t{common.top}, sideA.TopRow(), sideB.TopRow()});
    const int64_t bottom = std::min({int64_t{common.bottom}, sideA.BottomRow(), sideB.BottomRow()});
    const auto width = static_cast<size_t>(right - left + 1);
    uint8_t rowA[kOverlapRowWidth];
    uint8_t rowB[kOverlapRowWidth];
    for (int64_t r = top; r <= bottom; ++r) {
        // A row that one side leaves empty has nothing in common.
        if (sideA.RowIsEmpty(r) || sideB.RowIsEmpty(r)) continue;
        std::memset(rowA, transparent, width);
        std::memset(rowB, transparent, width);
        sideA.DecodeRow(r, left, right, rowA);
        sideB.DecodeRow(r, left, right, rowB);
        // Whole row at once, so that the comparison runs without branches.
        uint8_t both = 0;
        for (size_t c = 0; c < width; ++c)
            both |= static_cast<uint8_t>((rowA[c] != transparent) & (rowB[c] != transparent));
        if (both) return 1;
    }
    return 0;
}
