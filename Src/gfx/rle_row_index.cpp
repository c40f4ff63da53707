#include "gfx/rle_row_index.h"

#include <immintrin.h>

#include <climits>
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

// The rows of the sixteen from r on (bit k for row r + k) whose count word no
// longer spans the distance to the next start. Every row but row 0 starts at
// least two bytes in, so the four bytes that end with its count word lie
// inside the rows, and their top half is the count word.
[[gnu::target("avx512f"), gnu::always_inline]] inline uint32_t GroupChanged(const uint8_t* begin,
                                                                            const uint32_t* start, uint32_t r) {
    const __m512i two = _mm512_set1_epi32(2);
    const __m512i at = _mm512_loadu_si512(start + r);
    const __m512i next = _mm512_loadu_si512(start + r + 1);
    const __m512i words =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, _mm512_sub_epi32(at, two), begin, 1);
    const __m512i spans = _mm512_add_epi32(_mm512_maskz_srli_epi32(0xFFFF, words, 16), two);
    return _mm512_cmpneq_epi32_mask(spans, _mm512_sub_epi32(next, at));
}

// The gathered check up to the first sixteen-row group that holds a changed
// row, which is left to the row-by-row check; answers the first row it has
// not passed. Row 0 is checked on its own. Four groups go together so that
// their gathers overlap.
[[gnu::target("avx512f")]] uint32_t FirstChangedRleRowGathered(const uint8_t* begin, const uint32_t* start,
                                                                 uint32_t limit) {
    if (limit == 0 || ReadLE16(begin) + 2u != start[1] - start[0]) return 0;
    uint32_t r = 1;
    for (; r + 64 <= limit; r += 64)
        if (GroupChanged(begin, start, r) | GroupChanged(begin, start, r + 16) |
            GroupChanged(begin, start, r + 32) | GroupChanged(begin, start, r + 48))
            break;
    for (; r + 16 <= limit; r += 16)
        if (GroupChanged(begin, start, r)) break;
    return r;
}

}  // namespace

uint32_t FirstChangedRleRow(RleRowCheck check, const uint8_t* begin, const uint32_t* start, uint32_t limit) {
    // Eight rows are checked together, so their loads overlap; a group with
    // a mismatch is looked at row by row. The gathered check passes the rows
    // before its first changed group of sixteen, sixteen loads at a time
    // (on a 480-row picture whose rows are each a line apart, a pixel read
    // takes a fifth less time), and leaves
    // that group to the row-by-row check.
    uint32_t r = 0;
    if (check == RleRowCheck::kGather16) {
        r = FirstChangedRleRowGathered(begin, start, limit);
    } else {
        for (; r + 8 <= limit; r += 8) {
            uint32_t changed = 0;
            for (uint32_t k = r; k < r + 8; ++k)
                changed |= (ReadLE16(begin + start[k]) + 2u) ^ (start[k + 1] - start[k]);
            if (changed) break;
        }
    }
    for (; r < limit; ++r)
        if (ReadLE16(begin + start[r]) + 2u != start[r + 1] - start[r]) break;
    return r;
}

bool IsRleRowCheckAvailable(RleRowCheck check) {
    if (check == RleRowCheck::kPlain) return true;
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

namespace {

// The gathered check where the processor has it: its offsets are signed
// 32-bit numbers, so it takes rows of less than 2 GB.
RleRowCheck CheckFor(RleCodes codes) {
    static const RleRowCheck best =
        IsRleRowCheckAvailable(RleRowCheck::kGather16) ? RleRowCheck::kGather16 : RleRowCheck::kPlain;
    return codes.end - codes.begin < ptrdiff_t{INT32_MAX} ? best : RleRowCheck::kPlain;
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
    const uint32_t holds = FirstChangedRleRow(CheckFor(codes), codes.begin, e.start, checked);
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
