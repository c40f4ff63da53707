#include "gfx/seed_fill.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gfx/buffer_draw.h"
#include "gfx/virtual_screens.h"
#include "script/variables.h"
#include "system/tracked_memory.h"

namespace {

// A run of columns left .. right on row whose neighbour row + direction is
// still to be scanned.
struct Span {
    int32_t row;
    int32_t left;
    int32_t right;
    int32_t direction;
};

// The fill's state ("Flood state 1"); the span stack ("Flood state 2") is a
// tracked block of its own that is replaced by one twice the size when full.
struct FillState {
    BitmapRef ref;
    Rect clip;
    uint8_t seed;
    uint8_t fill;
    bool filled;
    bool refused;  // a growth of the stack was refused: a run was dropped
    Rect box;
    Span* stack;
    int32_t capacity;
    int32_t depth;
};

constexpr const char* kStateLabel = "Flood state 1";
constexpr const char* kStackLabel = "Flood state 2";

// Whether (x, y) lies inside the bitmap and holds the seed colour.
bool IsSeed(const FillState& s, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < s.ref.width && y < s.ref.height &&
           s.ref.pixels[y * s.ref.width + x] == s.seed;
}

// Columns left .. right of row y, all seed pixels, take the fill value.
void FillRun(FillState& s, int32_t y, int32_t left, int32_t right) {
    if (left > right) return;
    std::memset(s.ref.pixels + int64_t{y} * s.ref.width + left, s.fill,
                static_cast<size_t>(right - left + 1));
    if (!s.filled) {
        s.box = Rect{left, y, right, y};
        s.filled = true;
        return;
    }
    s.box.left = std::min(s.box.left, left);
    s.box.top = std::min(s.box.top, y);
    s.box.right = std::max(s.box.right, right);
    s.box.bottom = std::max(s.box.bottom, y);
}

bool GrowStack(FillState& s) {
    if (s.capacity > INT32_MAX / 2) return false;
    const int32_t capacity = s.capacity * 2;
    auto* stack = static_cast<Span*>(PM_malloc(sizeof(Span) * static_cast<size_t>(capacity), kStackLabel));
    if (!stack) return false;
    std::memcpy(stack, s.stack, sizeof(Span) * static_cast<size_t>(s.depth));
    PM_free(s.stack);
    s.stack = stack;
    s.capacity = capacity;
    return true;
}

// Pushes a span whose next row lies within the clip's rows; a full stack
// grows, and only a refused growth drops the span.
void Push(FillState& s, int32_t row, int32_t left, int32_t right, int32_t direction) {
    const int64_t next = int64_t{row} + direction;
    if (next < s.clip.top || next > s.clip.bottom) return;
    if (s.depth == s.capacity && !GrowStack(s)) {
        s.refused = true;
        return;
    }
    s.stack[s.depth++] = Span{row, left, right, direction};
}

// The span-stack scan-line seed fill from (x, y).
void SeedFill(FillState& s, int32_t x, int32_t y) {
    Push(s, y, x, x, 1);
    if (y < INT32_MAX) Push(s, y + 1, x, x, -1);
    while (s.depth > 0) {
        const Span span = s.stack[--s.depth];
        const int32_t d = span.direction;
        const int32_t row = span.row + d;
        const int32_t x1 = span.left, x2 = span.right;
        // Left from x1, filling as far as the run goes.
        int64_t cx = x1;
        while (cx >= s.clip.left && IsSeed(s, cx, row)) --cx;
        int64_t l = cx + 1;
        FillRun(s, row, static_cast<int32_t>(l), x1);
        bool scanRight = cx < x1;
        if (scanRight) {
            if (l < x1) Push(s, row, static_cast<int32_t>(l), x1 - 1, -d);
            cx = int64_t{x1} + 1;
        } else {
            cx = x1;
        }
        for (;;) {
            if (scanRight) {
                const int64_t start = cx;
                while (cx <= s.clip.right && IsSeed(s, cx, row)) ++cx;
                FillRun(s, row, static_cast<int32_t>(start), static_cast<int32_t>(cx - 1));
                Push(s, row, static_cast<int32_t>(l), static_cast<int32_t>(cx - 1), d);
                if (cx > int64_t{x2} + 1) Push(s, row, x2 + 1, static_cast<int32_t>(cx - 1), -d);
            }
            // Past the columns up to x2 that hold no seed pixel.
            for (++cx; cx <= x2 && !IsSeed(s, cx, row); ++cx) {
            }
            l = cx;
            if (cx > x2) break;
            scanRight = true;
        }
    }
}

}  // namespace

int32_t FloodFillBitmap(const BitmapRef& ref, int32_t x, int32_t y, int32_t colour, const Rect* clip,
                        Rect* bounds) {
    auto* state = static_cast<FillState*>(PM_malloc(sizeof(FillState), kStateLabel));
    // Two entries a row, as many as a region without holes needs; it grows
    // for the others.
    const int32_t capacity = std::max(2 * std::max(ref.height, 0), 2);
    auto* stack = static_cast<Span*>(PM_malloc(sizeof(Span) * static_cast<size_t>(capacity), kStackLabel));
    if (!state || !stack) {
        if (state) PM_free(state);
        if (stack) PM_free(stack);
        return 0;
    }
    FillState& s = *new (state) FillState{};
    s.ref = ref;
    s.clip = clip ? *clip : Rect{0, 0, ref.width - 1, ref.height - 1};
    s.fill = static_cast<uint8_t>(colour & 0xFF);
    s.stack = stack;
    s.capacity = capacity;
    const bool inside = ref.pixels && x >= 0 && y >= 0 && x < ref.width && y < ref.height;
    s.seed = inside ? ref.pixels[int64_t{y} * ref.width + x] : s.fill;
    if (s.seed != s.fill) SeedFill(s, x, y);
    if (s.filled && bounds) *bounds = s.box;
    const bool refused = s.refused;
    PM_free(s.stack);
    PM_free(state);
    return refused ? 0 : 1;
}

void FloodFill(int32_t x, int32_t y, int32_t colour, const Rect* clip) {
    const bool onBackground = (colour & kColourAlsoBackground) != 0;
    BitmapRef ref;
    GetScreenBitmap(ref, onBackground);
    const Rect band{0, 0, ref.width - 1, ref.height - 1};
    Rect box{0, 0, -1, -1};
    SetFailureFlagVariable(FloodFillBitmap(ref, x, y, colour, clip ? clip : &band, &box));
    if (IsRectEmpty(box)) return;
    if (onBackground)
        RestoreBackgroundRect(box.left, box.top, box.right, box.bottom);
    else
        MarkDirtyRect(0, box.left, box.right, box.top, box.bottom + 1, 0);
}
