#include "gfx/rle_row_index.h"

#include <cstddef>

#include "core/byte_order.h"
#include "gfx/rle_row_walk.h"

namespace {

// Images remembered, and rows per image: a taller image has its first
// kIndexedRows row starts remembered and the rest walked.
constexpr int kIndexedImages = 4;
constexpr uint32_t kIndexedRows = 2048;

struct IndexedImage {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    // start[r] is the offset of row r's count word from begin, for r <= known.
    uint32_t known = 0;
    uint32_t start[kIndexedRows + 1] = {};
};

struct RowIndexState {
    IndexedImage images[kIndexedImages];
    int next = 0;  // the entry the next new image takes
};

RowIndexState g_rowIndex;

// The first row below limit whose count word no longer spans the distance to
// the next recorded start, or limit when none. Eight rows are checked
// together, so their loads overlap; a group with a mismatch is looked at row
// by row.
uint32_t FirstChangedRow(const uint8_t* begin, const uint32_t* start, uint32_t limit) {
    uint32_t r = 0;
    for (; r + 8 <= limit; r += 8) {
        uint32_t changed = 0;
        for (uint32_t k = r; k < r + 8; ++k)
            changed |= (ReadLE16(begin + start[k]) + 2u) ^ (start[k + 1] - start[k]);
        if (changed) break;
    }
    for (; r < limit; ++r)
        if (ReadLE16(begin + start[r]) + 2u != start[r + 1] - start[r]) break;
    return r;
}

IndexedImage& EntryFor(RleCodes codes) {
    RowIndexState& s = g_rowIndex;
    for (IndexedImage& e : s.images)
        if (e.begin == codes.begin && e.end == codes.end) return e;
    IndexedImage& e = s.images[s.next];
    s.next = (s.next + 1) % kIndexedImages;
    e.begin = codes.begin;
    e.end = codes.end;
    e.known = 0;
    return e;
}

}  // namespace

const uint8_t* FindRleRow(RleCodes codes, int32_t row) {
    if (row <= 0 || codes.end - codes.begin > ptrdiff_t{UINT32_MAX}) return SkipRleRows(codes, row);
    IndexedImage& e = EntryFor(codes);
    const auto wanted = static_cast<uint32_t>(row);
    const uint32_t checked = wanted < e.known ? wanted : e.known;
    // A changed row makes the starts below it unknown; its own start holds.
    const uint32_t holds = FirstChangedRow(codes.begin, e.start, checked);
    if (holds < checked) e.known = holds;
    // Walk on from the last start that holds, recording what is found.
    uint32_t r = holds;
    const uint8_t* p = codes.begin + e.start[r];
    for (; r < wanted; ++r) {
        if (codes.end - p < 2) return nullptr;
        const uint16_t length = ReadLE16(p);
        if (codes.end - p - 2 < length) return nullptr;
        p += 2 + length;
        if (r < kIndexedRows) {
            e.start[r + 1] = static_cast<uint32_t>(p - codes.begin);
            e.known = r + 1;
        }
    }
    return p;
}

void ResetRleRowIndex() {
    g_rowIndex = RowIndexState{};
}
