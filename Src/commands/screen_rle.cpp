#include "commands/screen_rle.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/error_report.h"
#include "gfx/virtual_screens.h"
#include "script/arrays.h"
#include "script/variables.h"
#include "store/globs.h"

namespace {

constexpr int32_t kMaxGroup = 128;
// The largest code length a byte array's index range can hold (0..length).
constexpr int64_t kMaxCodeBytes = INT32_MAX - 1;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Screen 0's pixels are buffer glob 1, its background buffer glob 5.
constexpr int kScreenZeroPixels = 1;
constexpr int kScreenZeroBackground = 5;

struct ScreenRleState {
    RLEDecoderState decoder{};
};

ScreenRleState g_rle;

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The lowest zero byte of v marked by its top bit (higher marks may be
// false ones; only the lowest is used).
uint64_t ZeroBytes(uint64_t v) {
    return (v - kOnes) & ~v & kHighs;
}

int64_t LowestMarkedByte(uint64_t marks) {
    return std::countr_zero(marks) / 8;
}

// A row held in memory. The encoder asks it for spans: where a repeat of v
// ends, and where the next three equal bytes start, 16 bytes at a time
// where the processor compares 16 at once, else eight.
struct PlainRow {
    const uint8_t* p;
    int64_t n;

    int64_t Size() const { return n; }
    uint8_t Byte(int64_t i) const { return p[i]; }
    // The first i in [from, limit) with a byte other than v, else limit.
    int64_t RunEnd(int64_t from, uint8_t v, int64_t limit) const {
        const uint64_t pattern = kOnes * v;
        int64_t i = from;
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(v));
        auto equal = [&](int64_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), wanted);
        };
        // Long runs a row of the room is made of: 64 bytes a step.
        for (; i + 64 <= limit; i += 64) {
            const __m128i all = _mm_and_si128(_mm_and_si128(equal(i), equal(i + 16)),
                                              _mm_and_si128(equal(i + 32), equal(i + 48)));
            if (_mm_movemask_epi8(all) != 0xFFFF) break;
        }
        auto firstOther = [&](int64_t at) {
            return ~static_cast<unsigned>(_mm_movemask_epi8(equal(at))) & 0xFFFFu;
        };
        for (; i + 16 <= limit; i += 16)
            if (const unsigned other = firstOther(i)) return i + std::countr_zero(other);
        // The last bytes in one step that overlaps bytes already found equal.
        if (i < limit && limit - from >= 16) {
            const unsigned other = firstOther(limit - 16);
            return other != 0 ? limit - 16 + std::countr_zero(other) : limit;
        }
#endif
        for (; i + 8 <= limit; i += 8) {
            const uint64_t diff = Load64(p + i) ^ pattern;
            if (diff != 0) return i + std::countr_zero(diff) / 8;
        }
        while (i < limit && p[i] == v) ++i;
        return i;
    }
    // The first t >= from with three equal bytes at t, t + 1, t + 2, all
    // below limit; limit when there is none.
    int64_t FindTriple(int64_t from, int64_t limit) const {
        int64_t t = from;
#if defined(__SSE2__)
        auto triplesAt = [&](int64_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 2));
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
        };
        for (; t + 18 <= limit; t += 16)
            if (const unsigned triples = triplesAt(t)) return t + std::countr_zero(triples);
        // The last starts in one step that overlaps starts already searched.
        if (t + 2 < limit && limit - from >= 18) {
            const unsigned triples = triplesAt(limit - 18);
            return triples != 0 ? limit - 18 + std::countr_zero(triples) : limit;
        }
#endif
        for (; t + 10 <= limit; t += 8) {
            const uint64_t next = Load64(p + t + 1);
            const uint64_t unequal = (Load64(p + t) ^ next) | (next ^ Load64(p + t + 2));
            const uint64_t marks = ZeroBytes(unequal);
            if (marks != 0) return t + LowestMarkedByte(marks);
        }
        for (; t + 2 < limit; ++t)
            if (p[t] == p[t + 1] && p[t + 1] == p[t + 2]) return t;
        return limit;
    }
    int32_t PutLiterals(uint8_t* out, int64_t from, int32_t count) const {
        return RLEPutLiterals(out, p + from, count);
    }
};

// A row of the rectangle that reaches outside screen 0's buffers: lead
// bytes of 0, then the bytes inside, then 0 to the end. Rows can be long
// here (a script's rectangle is not bounded), so the zeros are skipped
// rather than scanned.
struct PaddedRow {
    int64_t lead;
    const uint8_t* data;
    int64_t dataBytes;
    int64_t n;

    int64_t Size() const { return n; }
    bool InData(int64_t i) const { return i >= lead && i < lead + dataBytes; }
    uint8_t Byte(int64_t i) const { return InData(i) ? data[i - lead] : 0; }
    int64_t RunEnd(int64_t from, uint8_t v, int64_t limit) const {
        int64_t i = from;
        while (i < limit) {
            if (InData(i)) {
                if (data[i - lead] != v) return i;
                ++i;
            } else {
                if (v != 0) return i;
                i = std::min(i < lead ? lead : n, limit);
            }
        }
        return limit;
    }
    // A search spans at most one group (128 bytes), and three zeros end it
    // at once.
    int64_t FindTriple(int64_t from, int64_t limit) const {
        for (int64_t t = from; t + 2 < limit; ++t)
            if (Byte(t) == Byte(t + 1) && Byte(t + 1) == Byte(t + 2)) return t;
        return limit;
    }
    int32_t PutLiterals(uint8_t* out, int64_t from, int32_t count) const {
        uint8_t bytes[kMaxGroup];
        for (int32_t i = 0; i < count; ++i) bytes[i] = Byte(from + i);
        return RLEPutLiterals(out, bytes, count);
    }
};

// The row's codes, span by span. A repeat starts where the pending group
// begins with two equal bytes, or where three equal bytes follow literal
// bytes; a full group of 128 is written as it stands and the next group
// starts afresh with the byte after it.
template <class Row>
int64_t EncodeRow(uint8_t* out, const Row& row) {
    const int64_t n = row.Size();
    int64_t written = 0;
    int64_t pos = 0;
    while (pos < n) {
        const int64_t start = pos;
        const int64_t limit = std::min(n, start + kMaxGroup);
        const uint8_t v = row.Byte(start);
        uint8_t* at = out ? out + written : nullptr;
        if (start + 1 < n && row.Byte(start + 1) == v) {
            pos = row.RunEnd(start + 2, v, limit);
            written += RLEPutRun(at, static_cast<int32_t>(pos - start), v);
        } else {
            pos = row.FindTriple(start + 1, limit);
            written += row.PutLiterals(at, start, static_cast<int32_t>(pos - start));
        }
    }
    return written;
}

// Where row y of the rectangle lies in screen 0's buffers: the columns
// x1..x2 of that row that a buffer holds, from the byte at offset.
struct RowSpan {
    int64_t lead;       // columns before the first one held
    int64_t held;       // columns held
    int64_t offset;     // buffer offset of the first held column
};

// Screen 0's geometry, read once per command.
struct ScreenZeroView {
    int64_t top;
    int64_t height;
    int64_t width;
    int64_t xOffset;
    int64_t bufferBytes;  // the bytes every buffer used holds
};

ScreenZeroView ViewOfScreenZero(bool needPixels) {
    const VirtualScreen& vs = GetVirtualScreen(0);
    ScreenZeroView v{vs.top, vs.height, vs.width, vs.xOffset, 0};
    if (vs.height == 0 || !vs.hasBackground) {
        v.height = 0;
        return v;
    }
    int64_t bytes = GetGlobHeapSize(kGlobBuffer, kScreenZeroBackground);
    if (needPixels) bytes = std::min<int64_t>(bytes, GetGlobHeapSize(kGlobBuffer, kScreenZeroPixels));
    v.bufferBytes = std::max<int64_t>(bytes, 0);
    return v;
}

RowSpan SpanOfRow(const ScreenZeroView& v, int64_t y, int64_t x1, int64_t x2) {
    const int64_t row = y - v.top;
    if (row < 0 || row >= v.height) return {x2 - x1 + 1, 0, 0};
    const int64_t rowStart = v.xOffset + kBufferPitch * row;
    const int64_t first = std::max<int64_t>(x1, 0);
    const int64_t last = std::min({x2, v.width - 1, v.bufferBytes - 1 - rowStart});
    if (last < first) return {x2 - x1 + 1, 0, 0};
    return {first - x1, last - first + 1, rowStart + first};
}

// Encodes (or counts) row y of the rectangle from the background.
int64_t EncodeScreenRow(uint8_t* out, const ScreenZeroView& v, const uint8_t* background, int64_t y,
                        int64_t x1, int64_t x2) {
    const RowSpan span = SpanOfRow(v, y, x1, x2);
    const int64_t width = x2 - x1 + 1;
    const uint8_t* data = span.held > 0 ? background + span.offset : nullptr;
    if (span.held == width) return EncodeRow(out, PlainRow{data, width});
    return EncodeRow(out, PaddedRow{span.lead, data, span.held, width});
}

[[noreturn]] void TooLarge(int64_t bytes) {
    DRISKERROR("Screen run-length array of %" PRId64 " bytes too large", bytes);
}

}  // namespace

int32_t RLEPutLiterals(uint8_t* out, const uint8_t* bytes, int32_t count) {
    if (out) {
        out[0] = static_cast<uint8_t>(2 * count - 2);
        std::memcpy(out + 1, bytes, static_cast<size_t>(count));
    }
    return count + 1;
}

int32_t RLEPutRun(uint8_t* out, int32_t count, uint8_t value) {
    if (out) {
        out[0] = static_cast<uint8_t>(2 * count - 1);
        out[1] = value;
    }
    return 2;
}

int32_t RLEEncodeRow(uint8_t* out, const uint8_t* row, int32_t n) {
    if (n <= 0) return 0;
    return static_cast<int32_t>(EncodeRow(out, PlainRow{row, n}));
}

int32_t ScreenRectToRLEArray(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    constexpr int kResultVar = 0;
    WriteVariable(kResultVar, 0);
    const bool hasRows = y2 >= y1 && x2 >= x1;
    const int64_t width = int64_t{x2} - x1 + 1;
    const int64_t rows = hasRows ? int64_t{y2} - y1 + 1 : 0;
    // Every code covers at most 128 bytes in 2 or more: a rectangle whose
    // codes cannot fit an array is refused before any row is read.
    const int64_t leastCodes = rows * 2 * ((width + kMaxGroup - 1) / kMaxGroup);
    if (leastCodes > kMaxCodeBytes) TooLarge(leastCodes);

    ScreenZeroView view = ViewOfScreenZero(false);
    int64_t total = 0;
    if (hasRows) {
        const uint8_t* background = view.height > 0 ? ScreenBackground(0) : nullptr;
        for (int64_t y = y1; y <= y2; ++y) {
            total += EncodeScreenRow(nullptr, view, background, y, x1, x2);
            if (total > kMaxCodeBytes) TooLarge(total);
        }
    }

    const int32_t handle = DimArray(kResultVar, kArrayByte, 0, 0, 0, static_cast<int32_t>(total));
    if (hasRows) {
        // DimArray may have moved every glob: fetch the buffers and the array
        // again.
        view = ViewOfScreenZero(false);
        const uint8_t* background = view.height > 0 ? ScreenBackground(0) : nullptr;
        int64_t size = 0;
        uint8_t* out = ArrayElementBytes(handle, &size);
        int64_t written = 0;
        for (int64_t y = y1; y <= y2; ++y)
            written += EncodeScreenRow(out + written, view, background, y, x1, x2);
    }
    return handle;
}

void RLEArrayToScreenRect(int32_t array, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    RLEDecoderState& d = g_rle.decoder;
    d = RLEDecoderState{};
    int64_t size = 0;
    const uint8_t* bytes = ArrayElementBytes(array, &size);
    if (!bytes || x2 < x1 || y2 < y1) return;
    // The buffers are resident with the band: fetching them allocates
    // nothing, so the array's address holds.
    const ScreenZeroView view = ViewOfScreenZero(true);
    uint8_t* pixels = view.height > 0 ? ScreenPixels(0) : nullptr;
    uint8_t* background = view.height > 0 ? ScreenBackground(0) : nullptr;

    bool ended = false;
    for (int64_t y = y1; y <= y2 && !ended; ++y) {
        const RowSpan span = SpanOfRow(view, y, x1, x2);
        // The columns x1 + from .. x1 + to - 1 are stored.
        const int64_t from = span.lead;
        const int64_t to = span.lead + span.held;
        const int64_t width = int64_t{x2} - x1 + 1;
        int64_t x = 0;
        while (x < width) {
            if (d.remaining == 0) {
                if (d.position >= size) {
                    ended = true;
                    break;
                }
                const uint8_t code = bytes[d.position++];
                if (code & 1) {
                    if (d.position >= size) {
                        ended = true;
                        break;
                    }
                    d.value = bytes[d.position++];
                    d.mode = RLEDecodeMode::kRepeat;
                } else {
                    d.mode = RLEDecodeMode::kLiteral;
                }
                d.remaining = code / 2 + 1;
            }
            int64_t take = std::min<int64_t>(d.remaining, width - x);
            if (d.mode == RLEDecodeMode::kLiteral) take = std::min(take, size - d.position);
            if (take == 0) {
                ended = true;
                break;
            }
            const int64_t storeFrom = std::max(x, from);
            const int64_t storeTo = std::min(x + take, to);
            if (storeFrom < storeTo) {
                const int64_t at = span.offset + (storeFrom - from);
                const auto count = static_cast<size_t>(storeTo - storeFrom);
                if (d.mode == RLEDecodeMode::kRepeat)
                    std::memset(pixels + at, d.value, count);
                else
                    std::memcpy(pixels + at, bytes + d.position + (storeFrom - x), count);
            }
            if (d.mode == RLEDecodeMode::kLiteral) d.position += take;
            d.remaining -= static_cast<int32_t>(take);
            if (d.remaining == 0) d.mode = RLEDecodeMode::kNone;
            x += take;
        }
        // The row's pixels drawn go to the background in one copy.
        const int64_t drawnTo = std::min(x, to);
        if (drawnTo > from)
            std::memcpy(background + span.offset, pixels + span.offset, static_cast<size_t>(drawnTo - from));
    }

    // The dirty mark, clipped to the band: its rows are band-relative and
    // its bottom is one past the last row.
    const VirtualScreen& vs = GetVirtualScreen(0);
    const int64_t left = std::max<int64_t>(x1, 0);
    const int64_t right = std::min<int64_t>(x2, int64_t{vs.width} - 1);
    const int64_t top = std::max<int64_t>(int64_t{y1} - vs.top, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y2} - vs.top + 1, vs.height);
    if (left <= right && top < bottom)
        MarkDirtyRect(0, static_cast<int>(left), static_cast<int>(right), static_cast<int>(top),
                      static_cast<int>(bottom), uint64_t{1} << kObjectDrawnBit);
}

const RLEDecoderState& GetRLEDecoderState() {
    return g_rle.decoder;
}

void ResetScreenRLE() {
    g_rle = ScreenRleState{};
}
